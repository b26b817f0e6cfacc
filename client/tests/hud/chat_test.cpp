#include <gtest/gtest.h>

#include "client/hud/chat.hpp"
#include "hud_fixture.hpp"

namespace client {
namespace {

class ChatPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    hud.add_hud();
    hud.go(AppState::Game);
    hud.frame();
  }
  void press(engine::NamedKey key) {
    hud.app.write_message(engine::KeyboardInput{engine::KeyCode::Unidentified,
                                                engine::Key::named_key(key),
                                                engine::ButtonState::Pressed, false});
    hud.frame();
  }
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

}  // namespace
}  // namespace client
