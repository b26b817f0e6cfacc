// End to end: a character places a house from its deed, clicks it, and demolishes it through the
// house panel's button and the confirmation dialog; the server hears DemolishHouse for that tile
// and the house goes from the picture.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/e2e_houses.hpp"
#include "support/e2e_road.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

// The panel's button is 170 x 38 display units with a 1 unit frame, the dialog's 220 x 40, at the
// world's display scale of 1.3.
std::vector<Box> panel_buttons(const Image& img) {
  return img.boxes(HUD_BUTTON, TOLERANCE, 218, 47, 4);
}
std::vector<Box> dialog_buttons(const Image& img) {
  return img.boxes(HUD_BUTTON, TOLERANCE, 286, 52, 3);
}

class Demolition : public StillRoad {};

TEST_F(Demolition, AnOwnHouseIsDemolishedThroughItsPanelAndTheDialog) {
  const auto spot = pick_spot();
  ASSERT_TRUE(spot) << "no house spot in view near the spawn";
  enter_world("dora", "Dora");
  if (HasFatalFailure()) return;
  const auto before = Image::load_png(shots() / "road-in-the-world.png");
  ASSERT_TRUE(before);
  const Rgb was = before->at(int(spot->middle.x), int(spot->middle.y));
  auto house_drawn = [&](const Image& img) {
    const Rgb now = img.at(int(spot->middle.x), int(spot->middle.y));
    return std::abs(now.r - was.r) + std::abs(now.g - was.g) > 60;
  };
  auto probe = [&](const Image& img) {
    return "house probe " + describe(img.at(int(spot->middle.x), int(spot->middle.y)));
  };

  // Placed from the deed, as a player does.
  ASSERT_TRUE(carry_deed_to(*display_, spot->cursor));
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(display_->click(int(spot->cursor.x), int(spot->cursor.y))) << display_->last_error();
  const std::string tile = std::to_string(spot->fp.x) + " " + std::to_string(spot->fp.z);
  ASSERT_TRUE(wait_request("PlaceHouse " + tile)) << server_log();
  ASSERT_TRUE(display_->park_pointer()) << display_->last_error();
  ASSERT_TRUE(wait_shot("house-standing", "the house drawn", house_drawn, probe));
  ASSERT_TRUE(display_->key("Escape")) << display_->last_error();  // the inventory window

  // Selected by a click, the house shows its panel at the bottom of the display.
  ASSERT_TRUE(display_->click(int(spot->middle.x), int(spot->middle.y))) << display_->last_error();
  ASSERT_TRUE(display_->park_pointer()) << display_->last_error();
  auto panel = wait_shot(
      "house-panel", "the Demolish button centred near the bottom",
      [](const Image& img) {
        for (const Box& b : panel_buttons(img))
          if (std::abs(b.cx() - SCREEN_W / 2) < 4 && b.y > SCREEN_H - 200) return true;
        return false;
      },
      [](const Image& img) { return "panel buttons " + describe(panel_buttons(img)); });
  ASSERT_TRUE(panel);
  Box button{};
  for (const Box& b : panel_buttons(*panel))
    if (std::abs(b.cx() - SCREEN_W / 2) < 4 && b.y > SCREEN_H - 200) button = b;
  EXPECT_EQ(server_log().find("DemolishHouse"), std::string::npos) << "sent before confirming";

  click(button);
  auto dialog = wait_shot(
      "demolish-dialog", "the dialog's two buttons",
      [](const Image& img) { return dialog_buttons(img).size() == 2; },
      [](const Image& img) { return "dialog buttons " + describe(dialog_buttons(img)); });
  ASSERT_TRUE(dialog);
  click(dialog_buttons(*dialog)[0]);  // "Demolish"
  ASSERT_TRUE(wait_request("DemolishHouse " + tile)) << server_log();
  ASSERT_TRUE(display_->park_pointer()) << display_->last_error();
  EXPECT_TRUE(wait_shot(
      "house-gone", "the house gone and the panel with it",
      [&](const Image& img) { return !house_drawn(img) && panel_buttons(img).empty(); }, probe));
  EXPECT_EQ(count(server_log(), "DemolishHouse"), 1u) << server_log();
  EXPECT_EQ(server_log().find("DemolishHouseFail"), std::string::npos) << server_log();
}

}  // namespace
}  // namespace quorvel::standin
