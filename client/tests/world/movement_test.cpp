// Walking keys become one ground direction, sent only when it changes.

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "client/world/movement.hpp"
#include "engine/app/app.hpp"
#include "engine/input/input.hpp"
#include "support/net_recorder.hpp"

namespace client {
namespace {

using engine::KeyCode;
using quorvel::ClientMessage;
using quorvel::Vec2;

// The float closest to one over the square root of two. Directions are compared exactly, so it has
// to match what move_direction returns.
constexpr float H = 0.70710677f;

TEST(Movement, KeysMapToGroundDirectionsOfTheDefaultCamera) {
  struct Case {
    const char* keys;
    float kx, kz;
    Vec2 want;
  };
  // The default camera looks diagonally across the ground, so a single key gives both components.
  // W+D adds (-H, -H) and (H, -H) to (0, -2H), which is scaled to length 1: (0, -1). Two keys
  // therefore give the same length as one.
  const Case cases[] = {
      {"W", 0, -1, {-H, -H}}, {"S", 0, 1, {H, H}},     {"A", -1, 0, {-H, H}},
      {"D", 1, 0, {H, -H}},   {"W+D", 1, -1, {0, -1}}, {"W+A", -1, -1, {-1, 0}},
      {"S+D", 1, 1, {1, 0}},  {"S+A", -1, 1, {0, 1}},  {"none", 0, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    const Vec2 d = move_direction(c.kx, c.kz, DEFAULT_CAM_OFFSET);
    EXPECT_EQ(d, c.want) << c.keys << ": (" << d.x << ", " << d.y << ")";
  }
  // A camera straight above the player has no ground frame: nothing moves.
  const Vec2 none = move_direction(0, -1, {0.0f, 20.0f, 0.0f});
  EXPECT_EQ(none, (Vec2{0, 0}));
}

// movement_input alone, with keys set by hand between frames and a recording connection.
class MovementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add_plugin(engine::InputPlugin{});
    app.init_resource<NetClient>()
        .init_resource<MoveInput>()
        .init_resource<KeyboardCaptured>()
        .init_resource<CharView>();
    app.add_systems(engine::Update, engine::system(movement_input));
    // The NetClient resource has to exist before the recorder can attach to it.
    recorder.attach(*app.world().resource_mut<NetClient>());
  }
  engine::ButtonInput<KeyCode>& keys() {
    return *app.world().resource_mut<engine::ButtonInput<KeyCode>>();
  }
  void hold(std::initializer_list<KeyCode> ks) {
    for (KeyCode k : ks) keys().press(k);
  }
  void release(std::initializer_list<KeyCode> ks) {
    for (KeyCode k : ks) keys().release(k);
  }
  // Runs one frame and returns what it sent.
  std::vector<ClientMessage> frame() {
    app.update();
    return recorder.take();
  }
  static ClientMessage move(float x, float z) { return ClientMessage::Move{Vec2{x, z}}; }

  engine::App app;
  testing::NetRecorder recorder;
};

// Each frame's direction is compared with the last one sent: W alone is new, adding the arrow
// leaves it the same, adding S makes it zero, and letting everything go keeps it zero.
TEST_F(MovementTest, HoldingAKeySendsOnceAndReleasingStops) {
  hold({KeyCode::KeyW});
  EXPECT_EQ(frame(), std::vector<ClientMessage>{move(-H, -H)});
  EXPECT_TRUE(frame().empty());
  hold({KeyCode::ArrowUp});  // the arrow and the letter count once
  EXPECT_TRUE(frame().empty());
  hold({KeyCode::KeyS});  // opposite keys cancel: a stop
  EXPECT_EQ(frame(), std::vector<ClientMessage>{move(0, 0)});
  release({KeyCode::KeyW, KeyCode::ArrowUp, KeyCode::KeyS});
  EXPECT_TRUE(frame().empty()) << "already stopped";
}

TEST_F(MovementTest, ControlTogglesRunningBeforeTheMoveOfTheSameFrame) {
  // Running starts on, so the first toggle sends false. Two Control keys pressed in one frame make
  // one toggle, not two that cancel out.
  hold({KeyCode::ControlLeft, KeyCode::ControlRight, KeyCode::KeyD});
  EXPECT_EQ(frame(), (std::vector<ClientMessage>{ClientMessage::SetRunning{false}, move(H, -H)}));
  EXPECT_TRUE(frame().empty()) << "held Control is not pressed again";
  release({KeyCode::ControlLeft, KeyCode::ControlRight});
  // Lets a frame pass with Control up, so the next press counts as a new one.
  frame();
  hold({KeyCode::ControlRight});
  EXPECT_EQ(frame(), std::vector<ClientMessage>{ClientMessage::SetRunning{true}});
}

TEST_F(MovementTest, HoldsStopOnceAndResumeWhenTheyEnd) {
  struct Case {
    const char* name;
    void (*set)(engine::World&, bool);
  };
  const Case holds[] = {
      {"text field",
       [](engine::World& w, bool on) { w.resource_mut<KeyboardCaptured>()->captured = on; }},
      {"character view",
       [](engine::World& w, bool on) { w.resource_mut<CharView>()->active = on; }},
  };
  for (const Case& c : holds) {
    hold({KeyCode::KeyA});
    frame();
    c.set(app.world(), true);
    EXPECT_EQ(frame(), std::vector<ClientMessage>{move(0, 0)}) << c.name;
    // The press is dropped, not saved up: running stays true here, and the frame after the hold
    // sends only the move.
    hold({KeyCode::ControlLeft});
    EXPECT_TRUE(frame().empty()) << c.name << ": Control and keys are ignored while held";
    EXPECT_TRUE(app.world().resource<MoveInput>()->running);
    c.set(app.world(), false);
    EXPECT_EQ(frame(), std::vector<ClientMessage>{move(-H, H)})
        << c.name << ": keys still down walk again";
    // Leaves no key down for the next row; the stop this causes is thrown away with the frame's
    // result.
    release({KeyCode::KeyA, KeyCode::ControlLeft});
    frame();
  }
}

}  // namespace
}  // namespace client
