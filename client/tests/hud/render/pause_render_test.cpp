// The pause menu over the world: five buttons in a centred column on a dimmed backdrop, and
// "Settings" leading to the settings screen and back into the world with the menu closed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/display_state.hpp"
#include "client/hud/display.hpp"
#include "client/hud/pause.hpp"
#include "support/client_render_fixture.hpp"

namespace client {
namespace {

using testing::ClientRenderApp;
using testing::Picture;
using testing::Rgb;

constexpr int TOLERANCE = 6;

TEST(PauseRender, FiveButtonsOverADimmedWorldAndSettingsComesBackToIt) {
  ClientRenderApp app(AppState::Game);
  ASSERT_TRUE(app.started()) << app.start_error();
  app.frames(30);
  const Picture world = app.capture();
  ASSERT_FALSE(world.empty());

  app.res<HudFlags>().pause_open = true;
  ASSERT_TRUE(app.settle());
  const Picture paused = app.capture();
  app.save_png(paused, "pause_menu.png");

  const std::vector<std::string> labels = {"Resume", "Characters", "Settings", "Log Out",
                                           "Quit Game"};
  const float s = HUD_UI_SCALE;
  float last_y = 0.0f;
  for (const std::string& label : labels) {
    const auto box = app.box_of(app.button(label));
    EXPECT_NEAR(box.size().x, 220 * s, 1.0f) << label;
    EXPECT_NEAR(box.size().y, 44 * s, 1.0f) << label;
    EXPECT_NEAR(box.center().x, 960.0f, 1.0f) << label;
    EXPECT_GT(box.min.y, last_y) << label;
    last_y = box.max.y;
    const glm::vec2 edge = box.min + glm::vec2(12.0f, box.size().y * 0.5f);
    EXPECT_TRUE(paused.near(edge, Rgb::srgb(0.25, 0.28, 0.30), TOLERANCE))
        << label << " " << paused.at(edge);
  }
  // The column as a whole is centred on the window's height.
  const float top = app.box_of(app.button("Resume")).min.y;
  EXPECT_NEAR((top + last_y) * 0.5f, 540.0f, 2.0f);

  // Away from the buttons the world shows through at half its brightness.
  for (const glm::vec2 p : {glm::vec2(900, 150), glm::vec2(1500, 600), glm::vec2(300, 400)}) {
    const Rgb a = world.at(p), b = paused.at(p);
    EXPECT_NEAR(b.r, a.r / 2, 12) << a << " " << b;
    EXPECT_NEAR(b.g, a.g / 2, 12) << a << " " << b;
    EXPECT_NEAR(b.b, a.b / 2, 12) << a << " " << b;
  }

  app.click(app.button("Settings"));
  ASSERT_TRUE(app.settle());
  ASSERT_EQ(app.state(), AppState::Settings);
  app.click(app.button("Back"));
  ASSERT_TRUE(app.settle());
  EXPECT_EQ(app.state(), AppState::Game);
  EXPECT_FALSE(app.res<HudFlags>().pause_open);
  EXPECT_EQ((app.world().query<engine::Entity, engine::With<PauseRoot>>().count()), 0u);
}

}  // namespace
}  // namespace client
