// End to end: the Trade Chest window opens first, the inventory after it and so on top; the chest
// is dragged by its title bar until its stones lie right under the inventory's bread. A click on
// the bread is the inventory's alone: the server hears the bread put back in its own slot and
// nothing for the chest; with the inventory closed, the chest shows where it was dragged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_road.hpp"
#include "support/e2e_windows.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;

// A button's colour while pressed: its base darkened to 70 %.
const Rgb PRESSED = srgb(0.175, 0.196, 0.21);
constexpr GameWindowAt INVENTORY_WINDOW{60, 60, 260};

Box moved(const Box& b, Pixel by) {
  return {b.x + by.x, b.y + by.y, b.w, b.h};
}
Pixel moved(Pixel p, Pixel by) {
  return {p.x + by.x, p.y + by.y};
}

class StackedWindows : public ItemRoad {
 protected:
  // Drags a window by its title bar `bar` (as it lies now) by `by` pixels. Each step waits for
  // the client: the bar pressed, then the bar pressed at its new place under the pointer.
  void drag_window(const std::string& name, const Box& bar, Pixel by) {
    const Box there = moved(bar, by);
    ASSERT_TRUE(display_->run({"xdotool", "mousemove", std::to_string(bar.cx()),
                               std::to_string(bar.cy()), "mousedown", "1"}))
        << display_->last_error();
    ASSERT_TRUE(wait_shot(
        name + "-grabbed", "the title bar pressed at " + describe(bar),
        [&](const Image& img) { return coloured(img, bar, PRESSED); },
        [&](const Image& img) { return describe(img.dominant(bar)); }));
    ASSERT_TRUE(display_->run(
        {"xdotool", "mousemove", std::to_string(there.cx()), std::to_string(there.cy())}))
        << display_->last_error();
    ASSERT_TRUE(wait_shot(
        name + "-dragged", "the title bar moved to " + describe(there),
        [&](const Image& img) { return coloured(img, there, PRESSED); },
        [&](const Image& img) { return describe(img.dominant(there)); }));
    ASSERT_TRUE(display_->run({"xdotool", "mouseup", "1"})) << display_->last_error();
    ASSERT_TRUE(display_->park_pointer()) << display_->last_error();
  }
};

TEST_F(StackedWindows, AClickOnTheInventoryNeverReachesTheChestBeneath) {
  enter_world("nell", "Nell");
  if (HasFatalFailure()) return;

  const std::vector<Pixel> chest = open_plaza_chest("stacked-chest");
  ASSERT_EQ(chest.size(), 15u);
  ASSERT_TRUE(display_->key("i")) << display_->last_error();
  ASSERT_TRUE(wait_shot(
      "stacked-inventory", "the bread in the bag's first slot, the chest still open",
      [&](const Image& img) {
        return holds_item(img, inventory_slot(0)) && TRADE_CHEST_WINDOW.shown(img);
      },
      [&](const Image& img) {
        return slot_seen(img, inventory_slot(0)) + "; " + chest_seen(img);
      }));

  // The inventory goes lower, leaving room above it for the chest's header; then the chest goes
  // under it, its first slot right under the bread.
  const Pixel down{0, 300};
  drag_window("stacked-inventory", INVENTORY_WINDOW.title(), down);
  if (HasFatalFailure()) return;
  const Pixel bread = moved(inventory_slot(0), down);
  const Pixel under{bread.x - chest[0].x, bread.y - chest[0].y};
  drag_window("stacked-chest", TRADE_CHEST_WINDOW.title(), under);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_shot(
      "stacked-over", "the bread on top, where the chest's first slot now lies",
      [&](const Image& img) { return holds_item(img, bread); },
      [&](const Image& img) { return slot_seen(img, bread); }));

  // Press and release on the bread: the inventory picks it up and puts it back.
  ASSERT_TRUE(
      display_->run({"xdotool", "mousemove", std::to_string(bread.x), std::to_string(bread.y),
                     "sleep", "0.5", "mousedown", "1", "sleep", "0.5", "mouseup", "1"}))
      << display_->last_error();
  ASSERT_TRUE(display_->park_pointer()) << display_->last_error();
  ASSERT_TRUE(wait_request("InventoryMove 0 0 5\n")) << server_log() << client_log();
  const std::string log = server_log();
  EXPECT_EQ(log.find("ChestDeposit"), std::string::npos) << log;
  EXPECT_EQ(log.find("ChestWithdraw"), std::string::npos) << log;

  // Closed, the inventory uncovers the chest's stones where the bread was.
  ASSERT_TRUE(display_->key("i")) << display_->last_error();
  const Box chest_bar = moved(TRADE_CHEST_WINDOW.title(), under);
  EXPECT_TRUE(wait_shot(
      "stacked-uncovered", "the chest's title bar and stones moved under where the bread was",
      [&](const Image& img) {
        return coloured(img, chest_bar, BUTTON) && holds_item(img, bread) &&
               !holds_item(img, moved(inventory_slot(1), down));
      },
      [&](const Image& img) {
        return describe(img.dominant(chest_bar)) + "; " + slot_seen(img, bread);
      }));
}

}  // namespace
}  // namespace quorvel::standin
