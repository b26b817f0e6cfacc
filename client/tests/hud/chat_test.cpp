/*
 * Runs the chat panel inside the headless app, from key messages to the log nodes, the focus and
 * the message that goes out. The fixture builds the display and enters the game before each test;
 * key presses are then written as messages and take effect in the frame that follows.
 */
#include <gtest/gtest.h>

#include "client/core/text_field.hpp"
#include "client/hud/chat.hpp"
#include "hud_fixture.hpp"
#include "support/net_recorder.hpp"

namespace client {
namespace {

class ChatPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    hud.add_hud();
    hud.go(AppState::Game);
    hud.frame();
  }
  // The physical code is left unidentified, so the chat has to recognise the key by its logical
  // name.
  void press(engine::NamedKey key) {
    hud.app.write_message(engine::KeyboardInput{engine::KeyCode::Unidentified,
                                                engine::Key::named_key(key),
                                                engine::ButtonState::Pressed, false});
    hud.frame();
  }
  // Looks the bar up anew on each call, so no reference is kept across frames. It needs the
  // display tree to exist.
  TextField& bar_field() { return *hud.world().get_mut<TextField>(hud.first_with<ChatBar>()); }
  testing::HudApp hud{AppState::Characters};
};

TEST_F(ChatPanel, LogShowsTheNewestHundredLines) {
  auto& log = hud.res<ChatLog>().entries;
  for (int i = 0; i < 150; ++i) log.push_back({"Ann", std::to_string(i), i});
  hud.frame();
  EXPECT_EQ(hud.count<ChatLine>(), 100u);
}

TEST_F(ChatPanel, EnterOpensSendsAndCloses) {
  press(engine::NamedKey::Enter);
  EXPECT_TRUE(hud.res<HudFlags>().chat_open);
  EXPECT_EQ(hud.res<TextFocus>().entity, hud.first_with<ChatBar>());
  bar_field().value = "hi";
  press(engine::NamedKey::Enter);
  EXPECT_TRUE(bar_field().value.empty());
  EXPECT_TRUE(hud.res<HudFlags>().chat_open);
  press(engine::NamedKey::Enter);
  EXPECT_FALSE(hud.res<HudFlags>().chat_open);
  EXPECT_FALSE(hud.res<TextFocus>().entity);
}

// Types each pressed character into the focused field, as the text-field service does.
void typing_stand_in(engine::MessageReader<engine::KeyboardInput> keys,
                     engine::Res<TextFocus> focus, engine::Query<TextField&> fields) {
  // Without a focused entity the result is empty and typed characters are dropped.
  auto field = focus->entity ? fields.get(*focus->entity) : std::nullopt;
  for (const engine::KeyboardInput& k : keys.read())
    if (field && k.state == engine::ButtonState::Pressed && k.logical_key.is_character())
      (*field)->value += k.logical_key.text;
}

TEST_F(ChatPanel, EnterSendsTheLineAsTypedWithALetterTypedInTheSameFrame) {
  testing::NetRecorder recorder;
  recorder.attach(hud.res<NetClient>());
  // A fatal assertion inside a helper only leaves that helper, so the test has to stop itself.
  if (HasFatalFailure()) return;
  // Typing runs in the Fields set, and the chat must read the field after it: " h" plus the "i" of
  // the same frame is sent as " hi", with the leading space kept.
  hud.app.add_systems(engine::Update, engine::system(typing_stand_in).in_set(TextInputSet::Fields));
  press(engine::NamedKey::Enter);
  bar_field().value = " h";
  hud.app.write_message(engine::KeyboardInput{engine::KeyCode::Unidentified,
                                              engine::Key::character("i"),
                                              engine::ButtonState::Pressed, false});
  press(engine::NamedKey::Enter);
  EXPECT_EQ(recorder.take(),
            std::vector<quorvel::ClientMessage>{quorvel::ClientMessage::Chat{" hi"}});
  EXPECT_TRUE(bar_field().value.empty());
}

}  // namespace
}  // namespace client
