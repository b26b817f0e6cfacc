// End to end: the bag's sword is dragged from the inventory window onto the Player window's
// main-hand tile; the server hears the equip request, the tile shows the sword, and the player in
// the world holds it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "support/e2e_road.hpp"
#include "support/e2e_view.hpp"
#include "support/e2e_windows.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

// A new Warrior's sword lies in slot 13; its main hand is free.
constexpr int SWORD_SLOT = 13;

// Below and left of the player's right hand, as the follow camera shows a player who has just
// entered the world (standing with the back to the camera): bare ground until the blade hangs
// there. Clear of the arm, which sways as the player idles.
std::optional<Box> beside_right_hand() {
  const auto at = seen_from(spawn_follow(), ground(SPAWN, 0.9f));
  if (!at) return std::nullopt;
  return Box{int(at->x) - 65, int(at->y) - 20, 40, 40};
}

// Pixels that turned clearly darker: the blade's dark steel over the sand.
int darkened(const Image& before, const Image& now, const Box& area) {
  int n = 0;
  for (int y = std::max(0, area.y); y < std::min(now.height(), area.y + area.h); ++y)
    for (int x = std::max(0, area.x); x < std::min(now.width(), area.x + area.w); ++x) {
      const Rgb a = before.at(x, y), b = now.at(x, y);
      n += (a.r + a.g + a.b) - (b.r + b.g + b.b) > 60;
    }
  return n;
}

class Equip : public ItemRoad {};

TEST_F(Equip, DraggingTheSwordOntoTheMainHandTileEquipsIt) {
  enter_world("edna", "Edna");
  if (HasFatalFailure()) return;

  const Pixel sword = inventory_slot(SWORD_SLOT), hand = main_hand_tile();
  ASSERT_TRUE(display_->key("i")) << display_->last_error();
  ASSERT_TRUE(display_->key("e")) << display_->last_error();
  // Also waits for the camera to settle: the picture beside the hand is compared with this one.
  const auto beside = beside_right_hand();
  ASSERT_TRUE(beside);
  const Box area = *beside;
  std::optional<Image> last;
  double moved = 1.0;
  const auto before = wait_shot(
      "equip-before", "the sword in the bag, the main-hand tile empty and the world still",
      [&](const Image& img) {
        moved = last ? img.share_changed(*last, area, 24) : 1.0;
        last = img;
        return holds_item(img, sword) && !holds_item(img, hand) && moved < 0.01;
      },
      [&](const Image& img) {
        return slot_seen(img, sword) + "; " + slot_seen(img, hand) + "; " + std::to_string(moved) +
               " of " + describe({area}) + " changed";
      });
  ASSERT_TRUE(before);

  drag("equip-drag", sword, hand);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_request("EquipItem 13 \"MainHand\"")) << server_log() << client_log();

  int dark = 0;
  EXPECT_TRUE(wait_shot(
      "equip-after",
      "the sword on the main-hand tile, gone from the bag, and its blade in " + describe({area}),
      [&](const Image& img) {
        dark = darkened(*before, img, area);
        return holds_item(img, hand) && !holds_item(img, sword) && dark >= 30;
      },
      [&](const Image& img) {
        return slot_seen(img, hand) + "; " + slot_seen(img, sword) + "; " + std::to_string(dark) +
               " darkened pixels beside the hand";
      }));
  std::printf("%d darkened pixels beside the hand\n", dark);
  // The drag was the only item request.
  const std::string log = server_log();
  EXPECT_EQ(count(log, "EquipItem"), 1u) << log;
  EXPECT_EQ(log.find("InventoryMove"), std::string::npos) << log;
}

}  // namespace
}  // namespace quorvel::standin
