// The display drawn over the island, and a game window dragged by its title bar.

#include <gtest/gtest.h>

#include "client/core/display_state.hpp"
#include "client/hud/components.hpp"
#include "client/hud/display.hpp"
#include "client/hud/fx.hpp"
#include "client/hud/windows.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "support/client_render_fixture.hpp"

namespace client {
namespace {

using testing::ClientRenderApp;
using testing::Rgb;

constexpr int TOLERANCE = 6;

engine::Entity parent_of(ClientRenderApp& app, engine::Entity e) {
  const auto* p = app.world().get<engine::Parent>(e);
  return p ? p->value : engine::Entity{};
}

TEST(HudDrawn, PlatesChatAndRoundButtonsLieOverTheIslandWhereTheyBelong) {
  ClientRenderApp app(AppState::Game);
  ASSERT_TRUE(app.started()) << app.start_error();
  app.frames(30);
  const auto pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "hud_over_island.png");
  const float s = HUD_UI_SCALE;

  // The player plate in the top-left corner, its health bar full and red.
  const auto plate = app.box_of(parent_of(app, app.first_with<PlayerPlateText>()));
  EXPECT_NEAR(plate.min.x, 12 * s, 1.0f);
  EXPECT_NEAR(plate.min.y, 12 * s, 1.0f);
  EXPECT_NEAR(plate.size().x, 186.1538f * s, 1.0f);
  const auto hp = app.box_of(app.first_with<PlayerHpBar>());
  EXPECT_TRUE(pic.near(hp.center(), Rgb::srgb(0.75, 0.2, 0.2), TOLERANCE)) << pic.at(hp.center());
  EXPECT_TRUE(
      pic.near(plate.min + glm::vec2(3.0f, plate.size().y - 3.0f), Rgb::of(hud_colour::PANEL), 40))
      << pic.at(plate.min + glm::vec2(3.0f, plate.size().y - 3.0f));

  // The chat panel in the bottom-left corner, its log darker than the sky or grass around it.
  const auto chat = app.box_of(app.first_with<ChatBox>());
  EXPECT_NEAR(chat.min.x, 12 * s, 1.0f);
  EXPECT_NEAR(chat.max.y, 1080.0f - 54 * s, 1.0f);
  const Rgb log = pic.at(chat.center());
  EXPECT_LT(log.r + log.g + log.b, 3 * 150) << log;

  // The two round buttons in the bottom-right corner, in the button colour around their icons.
  int buttons = 0;
  for (auto [e, b] : app.world().query<engine::Entity, const CircleButton&>()) {
    const auto box = app.box_of(e);
    EXPECT_NEAR(box.size().x, 48 * s, 1.0f);
    EXPECT_GT(box.min.x, 1920.0f - 200.0f);
    EXPECT_NEAR(box.max.y, 1080.0f - 16 * s, 1.0f);
    const glm::vec2 ring = box.center() - glm::vec2(0.0f, 17.0f * s);
    EXPECT_TRUE(pic.near(ring, Rgb::of(hud_colour::BUTTON), TOLERANCE)) << pic.at(ring);
    ++buttons;
  }
  EXPECT_EQ(buttons, 2);
}

TEST(HudDrawn, AWindowFollowsThePointerThatDragsItsTitleBar) {
  ClientRenderApp app(AppState::Game);
  ASSERT_TRUE(app.started()) << app.start_error();
  app.res<HudFlags>().inventory_open = true;
  app.frames(30);
  const engine::Entity bar = app.first_with<DragHandle>();
  const auto before = app.box_of(bar);
  EXPECT_NEAR(before.min.x, (60 + 2) * HUD_UI_SCALE, 1.0f);

  const glm::vec2 grab = before.min + glm::vec2(60.0f, before.size().y * 0.5f);
  const glm::vec2 move(400.0f, 250.0f);
  app.pointer(grab);
  app.frames(2);
  app.mouse_left(engine::ButtonState::Pressed);
  app.frames(2);
  app.pointer(grab + move);
  app.frames(3);
  app.mouse_left(engine::ButtonState::Released);
  app.frames(5);

  const auto after = app.box_of(bar);
  EXPECT_NEAR(after.min.x - before.min.x, move.x, 1.5f);
  EXPECT_NEAR(after.min.y - before.min.y, move.y, 1.5f);
  const glm::vec2 kept = app.res<WindowPositions>().positions.at(WindowKind::Inventory);
  EXPECT_NEAR(kept.x, 60.0f + move.x / HUD_UI_SCALE, 0.5f);

  const auto pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "hud_window_dragged.png");
  // The title bar is drawn at its new place, lit as the pointer rests on it; the old place
  // shows the world again.
  const glm::vec2 probe = after.min + glm::vec2(after.size().x * 0.6f, 4.0f);
  EXPECT_TRUE(pic.near(probe, Rgb::of(fx_hover_colour(hud_colour::BUTTON)), TOLERANCE))
      << pic.at(probe);
  const glm::vec2 old_probe = before.min + glm::vec2(before.size().x * 0.6f, 4.0f);
  EXPECT_FALSE(pic.near(old_probe, Rgb::of(hud_colour::BUTTON), TOLERANCE)) << pic.at(old_probe);
}

}  // namespace
}  // namespace client
