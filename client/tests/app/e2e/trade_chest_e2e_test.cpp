// End to end: a click on the trade chest on the plaza, within reach of the spawn, opens the Trade
// Chest window; the bread dragged from the inventory onto a chest slot goes in: the server hears
// the deposit and the window shows the bread beside the stones that lay there.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quorvel/island.hpp"
#include "support/e2e_road.hpp"
#include "support/e2e_view.hpp"
#include "support/e2e_windows.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

// The chest stands in the middle of its tile, 3.5 from the spawn.
constexpr glm::vec2 CHEST{CHEST_TILE_X + 0.5f, CHEST_TILE_Z + 0.5f};

std::string chest_seen(const Image& img) {
  const auto slots = TRADE_CHEST_WINDOW.slots(img);
  std::string s = std::to_string(slots.size()) + " chest slots, filled:";
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (holds_item(img, slots[i])) s += " " + std::to_string(i);
  return s + "; title bar " + (TRADE_CHEST_WINDOW.shown(img) ? "shown" : "not shown");
}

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

  // Opening asks the server nothing: the click is repeated (the models may still be loading)
  // until the window shows. The window then covers the chest.
  const auto at = seen_from(spawn_follow(), ground(CHEST, 0.9f));
  ASSERT_TRUE(at);
  const auto open = [&](const Image& img) {
    const auto slots = TRADE_CHEST_WINDOW.slots(img);
    return TRADE_CHEST_WINDOW.shown(img) && slots.size() == 15 && holds_item(img, slots[0]) &&
           std::none_of(slots.begin() + 1, slots.end(),
                        [&](Pixel s) { return holds_item(img, s); });
  };
  std::optional<Image> opened;
  std::string seen = "no screenshot";
  ASSERT_TRUE(eventually(
      [&] {
        EXPECT_TRUE(display_->click(int(at->x), int(at->y))) << display_->last_error();
        EXPECT_TRUE(display_->park_pointer()) << display_->last_error();
        return eventually(
            [&] {
              opened = display_->screenshot(shots() / "chest-open.png");
              seen = opened ? chest_seen(*opened) : display_->last_error();
              return opened && open(*opened);
            },
            3s);
      },
      60s))
      << "expected the Trade Chest window with its stones in the first slot, found " << seen
      << "\nserver log:\n"
      << server_log() << "client log:\n"
      << client_log();
  const std::vector<Pixel> slots = TRADE_CHEST_WINDOW.slots(*opened);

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
