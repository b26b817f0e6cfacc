// End to end: a click on the smith opens his shop, a click on a stock cell buys the item into the
// inventory window, and dragging it onto the sell area sells it back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/world/camera.hpp"
#include "engine/render/camera_math.hpp"
#include "quorvel/island.hpp"
#include "support/e2e_road.hpp"
#include "support/e2e_view.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

constexpr glm::vec2 SMITH{156.0f, 496.0f};

// Screen boxes at the display's scale of 1.3, from the windows' default places: the Inventory
// window's fourth slot (the first empty one of a new character's bag), the Vendor window's second
// stock cell (Cheese, after Bread), its Sell tab and the first buy-back place of its sell area.
const Box INVENTORY_SLOT_3{261, 130, 52, 52};
const Box BUY_TAB{822, 130, 60, 30};
const Box CHEESE_CELL{878, 168, 52, 52};
const Box SELL_TAB{887, 130, 68, 30};
const Box FIRST_BUYBACK{831, 199, 52, 52};
const Box SELL_AREA_FREE{1100, 260, 40, 40};

Box inner(const Box& b) {
  return {b.x + 6, b.y + 6, b.w - 12, b.h - 12};
}

// A slot with an icon: most of its inside is not the flat slot background.
bool shows_icon(const Image& img, const Box& slot) {
  return img.share_near(inner(slot), srgb(0.08, 0.08, 0.10), 14) < 0.7;
}

class Vendor : public StillRoad {
 protected:
  std::string slot_seen(const Image& img, const Box& b) {
    return describe(b) + " with " +
           std::to_string(img.share_near(inner(b), srgb(0.08, 0.08, 0.10), 14)) +
           " of its inside in the slot background";
  }
};

TEST_F(Vendor, ClickTheSmithBuyIntoTheInventoryAndSellByDroppingOnTheSellArea) {
  enter_world("vera", "Vera");
  if (HasFatalFailure()) return;

  ASSERT_TRUE(display_->key("i"));
  ASSERT_TRUE(wait_shot(
      "vendor-inventory-open", "the inventory window with its fourth slot empty",
      [&](const Image& img) {
        return img.share_near(inner(INVENTORY_SLOT_3), srgb(0.08, 0.08, 0.10), 14) > 0.9;
      },
      [&](const Image& img) { return slot_seen(img, INVENTORY_SLOT_3); }));

  // The smith, where the follow camera shows him; clicked until the server hears of it (the
  // models may still be loading at first).
  const engine::Transform follow = spawn_follow();
  const auto at = seen_from(follow, ground(SMITH, 0.9f));
  ASSERT_TRUE(at);
  ASSERT_TRUE(eventually(
      [&] {
        EXPECT_TRUE(display_->click(int(at->x), int(at->y))) << display_->last_error();
        return wait_request("OpenVendor \"smith\"", 2s);
      },
      60s))
      << "no OpenVendor for the smith:\n"
      << server_log() << client_log();

  // The Buy tab selected (teal), and the cheese in its cell.
  ASSERT_TRUE(wait_shot(
      "vendor-stock", "the vendor window on its Buy tab with the cheese in the second stock cell",
      [&](const Image& img) {
        return img.share_near(BUY_TAB, srgb(0.2, 0.6, 0.7), 24) > 0.5 &&
               shows_icon(img, CHEESE_CELL);
      },
      [&](const Image& img) {
        return std::to_string(img.share_near(BUY_TAB, srgb(0.2, 0.6, 0.7), 24)) +
               " of the Buy tab teal; " + slot_seen(img, CHEESE_CELL);
      }));
  click(CHEESE_CELL);
  ASSERT_TRUE(wait_request("BuyItem \"smith\" \"Cheese\" 1")) << server_log();
  ASSERT_TRUE(wait_shot(
      "vendor-bought", "the cheese in the inventory's fourth slot",
      [&](const Image& img) { return shows_icon(img, INVENTORY_SLOT_3); },
      [&](const Image& img) { return slot_seen(img, INVENTORY_SLOT_3); }));

  // Sell it back: the Sell tab, then the cheese carried from its slot onto the sell area. The
  // pointer rests after the press and before the release, so slow frames see both where they are.
  click(SELL_TAB);
  ASSERT_TRUE(wait_shot(
      "vendor-sell-tab", "the sell area's first place empty",
      [&](const Image& img) { return !shows_icon(img, FIRST_BUYBACK); },
      [&](const Image& img) { return slot_seen(img, FIRST_BUYBACK); }));
  const std::vector<std::string> drag{"xdotool",
                                      "mousemove",
                                      std::to_string(INVENTORY_SLOT_3.cx()),
                                      std::to_string(INVENTORY_SLOT_3.cy()),
                                      "sleep",
                                      "0.3",
                                      "mousedown",
                                      "1",
                                      "sleep",
                                      "1.5",
                                      "mousemove",
                                      std::to_string(SELL_AREA_FREE.cx()),
                                      std::to_string(SELL_AREA_FREE.cy()),
                                      "sleep",
                                      "1.5",
                                      "mouseup",
                                      "1",
                                      "sleep",
                                      "0.2"};
  ASSERT_TRUE(display_->run(drag)) << display_->last_error();
  ASSERT_TRUE(wait_request("SellItem \"smith\" 3")) << server_log() << client_log();
  ASSERT_TRUE(wait_shot(
      "vendor-sold", "the cheese gone from the bag and offered for buy-back",
      [&](const Image& img) {
        return !shows_icon(img, INVENTORY_SLOT_3) && shows_icon(img, FIRST_BUYBACK);
      },
      [&](const Image& img) {
        return slot_seen(img, INVENTORY_SLOT_3) + "; " + slot_seen(img, FIRST_BUYBACK);
      }));
}

}  // namespace
}  // namespace quorvel::standin
