// End to end: a click on the trade chest on the plaza, within reach of the spawn, opens the Trade
// Chest window; the bread dragged from the inventory onto a chest slot goes in: the server hears
// the deposit and the window shows the bread beside the stones that lay there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_road.hpp"
#include "support/e2e_windows.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

class PlazaChest : public ItemRoad {};

TEST_F(PlazaChest, AClickOpensTheChestAndADraggedStackGoesIn) {
  enter_world("tina", "Tina");
  if (HasFatalFailure()) return;

  const Pixel bread = inventory_slot(0);
  ASSERT_TRUE(display_->key("i")) << display_->last_error();
  ASSERT_TRUE(wait_shot(
      "chest-inventory", "the bread in the bag's first slot",
      [&](const Image& img) { return holds_item(img, bread); },
      [&](const Image& img) { return slot_seen(img, bread); }));

  const std::vector<Pixel> slots = open_plaza_chest("chest-open");
  ASSERT_EQ(slots.size(), 15u);

  drag("chest-drag", bread, slots[1]);
  if (HasFatalFailure()) return;
  // The whole stack from the bag's first slot.
  ASSERT_TRUE(wait_request("ChestDeposit 0 0\n")) << server_log() << client_log();
  EXPECT_TRUE(wait_shot(
      "chest-after", "the bread in the chest's second slot and gone from the bag",
      [&](const Image& img) {
        return holds_item(img, slots[0]) && holds_item(img, slots[1]) &&
               !holds_item(img, slots[2]) && !holds_item(img, bread);
      },
      [&](const Image& img) { return chest_seen(img) + "; " + slot_seen(img, bread); }));
}

}  // namespace
}  // namespace quorvel::standin
