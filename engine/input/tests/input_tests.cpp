/*
 * Checks the input plugin by running whole app frames, and the key types and name tables by direct
 * calls. The fixture installs InputPlugin plus an Update system that copies the state of KeyI and
 * the mouse sums into seen. The copy is needed because the one-frame values are already cleared
 * when app.update() returns. Fixture tests write messages or resources, run a frame and compare
 * seen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input.hpp"

namespace {

using namespace engine;

// The logical key is a fixed "x" whatever the code, which is enough because the keyboard system
// reads only key_code and state.
KeyboardInput key(KeyCode k, ButtonState s, bool repeat = false) {
  return KeyboardInput{k, Key::character("x"), s, repeat};
}

struct InputFixture : ::testing::Test {
  App app;
  // What an Update system saw in the last frame.
  struct Seen {
    bool pressed = false, just_pressed = false, just_released = false;
    glm::vec2 motion{0}, scroll{0};
  } seen;
  void SetUp() override {
    app.add_plugin(InputPlugin{});
    // Runs in Update, after the PreUpdate systems have filled the state and before the Last system
    // clears it.
    app.add_systems(Update, [this](Res<ButtonInput<KeyCode>> k, Res<AccumulatedMouseMotion> m,
                                   Res<AccumulatedMouseScroll> s) {
      seen = {k->pressed(KeyCode::KeyI), k->just_pressed(KeyCode::KeyI),
              k->just_released(KeyCode::KeyI), m->delta, s->delta};
    });
  }
};

TEST_F(InputFixture, KeyMessagesBecomeStateForOneFrame) {
  struct Step {
    std::vector<KeyboardInput> messages;
    bool pressed, just_pressed, just_released;
  };
  // The steps share one app, so each row builds on the key state left by the row before. In the
  // last row the press fills the held and just-pressed sets, then the release empties the held
  // one, leaving pressed false and both "just" flags true.
  const Step steps[] = {
      {{key(KeyCode::KeyI, ButtonState::Pressed)}, true, true, false},
      {{}, true, false, false},
      {{key(KeyCode::KeyI, ButtonState::Pressed, true)}, true, false, false},  // a repeat
      {{key(KeyCode::KeyI, ButtonState::Released)}, false, false, true},
      {{}, false, false, false},
      {{key(KeyCode::KeyI, ButtonState::Pressed), key(KeyCode::KeyI, ButtonState::Released)},
       false,
       true,
       true},
  };
  int i = 0;
  for (auto& s : steps) {
    for (auto& m : s.messages) app.write_message(m);
    app.update();
    EXPECT_EQ(seen.pressed, s.pressed) << "step " << i;
    EXPECT_EQ(seen.just_pressed, s.just_pressed) << "step " << i;
    EXPECT_EQ(seen.just_released, s.just_released) << "step " << i;
    ++i;
  }
}

TEST_F(InputFixture, StateSetByHandIsSeenInThatFrame) {
  app.world().resource_mut<ButtonInput<KeyCode>>()->press(KeyCode::KeyI);
  app.world().resource_mut<AccumulatedMouseMotion>()->delta = {3, 4};
  app.update();
  EXPECT_TRUE(seen.just_pressed);
  EXPECT_EQ(seen.motion, glm::vec2(3, 4));
  // With no new input, only the held state carries over into this frame.
  app.update();
  EXPECT_FALSE(seen.just_pressed);
  EXPECT_TRUE(seen.pressed);
  EXPECT_EQ(seen.motion, glm::vec2(0));
}

TEST_F(InputFixture, MotionAndWheelAccumulatePerFrame) {
  // Sums are per component: (1, 2) + (10, -1) = (11, 1), and the wheel gives 1 + 2 = 3 on y.
  app.write_message(MouseMotion{{1, 2}});
  app.write_message(MouseMotion{{10, -1}});
  app.write_message(MouseWheel{MouseScrollUnit::Line, 0, 1});
  app.write_message(MouseWheel{MouseScrollUnit::Line, 0, 2});
  app.update();
  EXPECT_EQ(seen.motion, glm::vec2(11, 1));
  EXPECT_EQ(seen.scroll, glm::vec2(0, 3));
  app.update();
  EXPECT_EQ(seen.motion, glm::vec2(0));
  EXPECT_EQ(seen.scroll, glm::vec2(0));
}

TEST(ButtonInputState, ReleaseAllAndMouseButtons) {
  App app;
  app.add_plugin(InputPlugin{});
  app.write_message(MouseButtonInput{MouseButton::Right, ButtonState::Pressed});
  app.update();
  auto& b = *app.world().resource<ButtonInput<MouseButton>>();
  EXPECT_TRUE(b.pressed(MouseButton::Right));
  EXPECT_FALSE(b.just_pressed(MouseButton::Right)) << "cleared at the end of the frame";
  // No frame runs from here on, so the "just" flags set by these calls are still there to check.
  // release_all() leaves the just-pressed set alone, which is why ControlLeft still counts.
  auto& k = *app.world().resource_mut<ButtonInput<KeyCode>>();
  k.press(KeyCode::ControlLeft);
  k.press(KeyCode::KeyA);
  k.release_all();
  EXPECT_TRUE(k.get_pressed().empty());
  EXPECT_TRUE(k.just_released(KeyCode::KeyA));
  EXPECT_TRUE(k.any_just_pressed({KeyCode::ControlLeft, KeyCode::ControlRight}));
}

TEST(LogicalKeys, NamedAndCharacterKeysAreDistinct) {
  EXPECT_TRUE(Key::named_key(NamedKey::Backspace).is(NamedKey::Backspace));
  // The named field is Unidentified here as well, but is() also requires the text to be empty.
  EXPECT_FALSE(Key::character("a").is(NamedKey::Unidentified));
  EXPECT_TRUE(Key::character("é").is_character());
  EXPECT_FALSE(Key::named_key(NamedKey::Space).is_character());
}

}  // namespace

namespace {
TEST(KeyNames, RoundTripAndUnknowns) {
  struct Row {
    const char* name;
    std::optional<engine::KeyCode> code;
  };
  // Rows without a code must find nothing, and they skip the reverse lookup.
  const Row rows[] = {{"KeyW", engine::KeyCode::KeyW},
                      {"ArrowUp", engine::KeyCode::ArrowUp},
                      {"ControlLeft", engine::KeyCode::ControlLeft},
                      {"F25", engine::KeyCode::F25},
                      {"keyw", std::nullopt},
                      {"", std::nullopt}};
  for (auto& r : rows) {
    EXPECT_EQ(engine::key_code_from_name(r.name), r.code) << r.name;
    if (r.code) {
      EXPECT_EQ(engine::key_code_name(*r.code), r.name);
    }
  }
  EXPECT_EQ(engine::named_key_from_name("Backspace"), engine::NamedKey::Backspace);
  EXPECT_EQ(engine::named_key_from_name("Space"), engine::NamedKey::Space);
  EXPECT_EQ(engine::named_key_from_name("Meta"), std::nullopt);
  EXPECT_EQ(engine::named_key_name(engine::NamedKey::Escape), "Escape");
}
}  // namespace
