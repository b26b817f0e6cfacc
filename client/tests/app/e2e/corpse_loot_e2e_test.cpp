// End to end: the player walks up to the skeleton, attacks it until it dies, opens its corpse with
// a click and takes the coins and the item: the server hears the loot requests and the item lands
// in the bag.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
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

// Held A walks left across the screen: towards the skeleton and on to the beach.
constexpr glm::vec2 LEFT{-0.70710678f, 0.70710678f};

// Where a player walking from the spawn along `dir` stops at the water's edge (the server takes no
// step into the water), to within the fine step used here.
glm::vec2 shore(glm::vec2 dir) {
  glm::vec2 p = SPAWN;
  for (int i = 0; i < 4000; ++i) {
    const glm::vec2 next = p + dir * 0.01f;
    if (tile_kind(int(std::floor(next.x)), int(std::floor(next.y))) == TileKind::Water) break;
    p = next;
  }
  return p;
}

// The first digit of the inventory's copper figure: the skeleton's 10 copper turn 45 into 55.
const Box COPPER{238, 318, 14, 24};
// The first free slot of a new character's bag.
constexpr int FREE_SLOT = 3;

std::string corpse_seen(const Image& img) {
  return std::string("corpse window ") + (CORPSE_WINDOW.shown(img) ? "shown" : "not shown") +
         " with " + std::to_string(CORPSE_WINDOW.slots(img).size()) + " slots; " +
         slot_seen(img, inventory_slot(FREE_SLOT));
}

class CorpseLoot : public ItemRoad {
 protected:
  // Right clicks at `at` until the server has logged `heard`.
  ::testing::AssertionResult right_click_until(glm::vec2 at, const std::string& heard) {
    const auto x = std::to_string(int(at.x)), y = std::to_string(int(at.y));
    const bool ok = eventually(
        [&] {
          EXPECT_TRUE(display_->run({"xdotool", "mousemove", x, y, "sleep", "0.1", "mousedown", "3",
                                     "sleep", "0.2", "mouseup", "3"}))
              << display_->last_error();
          return wait_request(heard, 1s);
        },
        40s);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no " << heard << ":\n" << server_log() << client_log();
  }
};

TEST_F(CorpseLoot, TheSkeletonKilledAtTheShoreIsLootedOfCoinsAndItsItem) {
  enter_world("cody", "Cody");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(display_->key("i")) << display_->last_error();
  ASSERT_TRUE(wait_shot(
      "loot-inventory", "the bag's fourth slot empty",
      [&](const Image& img) { return !holds_item(img, inventory_slot(FREE_SLOT)); },
      [&](const Image& img) { return slot_seen(img, inventory_slot(FREE_SLOT)); }));

  // The skeleton stands 6.4 from the spawn, beyond the corpse's reach of 6. Holding A walks past
  // it to the water's edge, 2.2 from it, where the player stops whatever the timing; there the
  // camera comes to rest.
  const glm::vec2 stop = shore(LEFT);
  ASSERT_LT(glm::length(stop - SKELETON), 5.0f);
  ASSERT_TRUE(display_->run({"xdotool", "keydown", "a"})) << display_->last_error();
  ASSERT_TRUE(wait_request(": Move (-0.707107, 0.707107)")) << server_log();
  // Away from the player, the monsters and the water: still once the camera is.
  const Box scenery{1000, 100, 800, 300};
  std::optional<Image> last;
  int alike = 0;
  const auto rested = wait_shot(
      "loot-at-the-shore", "three screenshots in a row alike in " + describe({scenery}),
      [&](const Image& img) {
        alike = last && img.share_changed(*last, scenery, 24) < 0.01 ? alike + 1 : 0;
        last = img;
        return alike >= 2;
      },
      [&](const Image&) { return std::to_string(alike + 1) + " alike"; });
  ASSERT_TRUE(display_->run({"xdotool", "keyup", "a"})) << display_->last_error();
  ASSERT_TRUE(rested);
  ASSERT_TRUE(wait_request(": Move (0, 0)")) << server_log();

  // Right clicks: the first on the skeleton attacks it (it falls to the third blow, a blow a
  // second), the later ones keep the attack going until one lands on its corpse, which opens it.
  const auto at = seen_from(follow_at(stop), ground(SKELETON, 0.9f));
  ASSERT_TRUE(at);
  ASSERT_TRUE(right_click_until(*at, "SetTarget 1 \"1\" true"));
  ASSERT_TRUE(right_click_until(*at, "LootCorpse 1000\n"));
  ASSERT_TRUE(display_->park_pointer()) << display_->last_error();
  const auto loot = wait_shot(
      "loot-open", "the Corpse window with one item",
      [&](const Image& img) {
        const auto slots = CORPSE_WINDOW.slots(img);
        return CORPSE_WINDOW.shown(img) && slots.size() == 1 && holds_item(img, slots[0]);
      },
      corpse_seen);
  ASSERT_TRUE(loot);
  // The coins went to the purse with the opening.
  EXPECT_GT(loot->share_changed(*rested, COPPER, 24), 0.05)
      << "the purse's copper figure did not change at " << describe({COPPER});

  const Pixel item = CORPSE_WINDOW.slots(*loot)[0];
  ASSERT_TRUE(display_->click(item.x, item.y)) << display_->last_error();
  ASSERT_TRUE(display_->park_pointer()) << display_->last_error();
  ASSERT_TRUE(wait_request("LootCorpseItem 1000 0\n")) << server_log() << client_log();
  EXPECT_TRUE(wait_shot(
      "loot-taken", "the item in the bag's fourth slot and none left on the corpse",
      [&](const Image& img) {
        return holds_item(img, inventory_slot(FREE_SLOT)) && CORPSE_WINDOW.slots(img).empty() &&
               CORPSE_WINDOW.shown(img);
      },
      corpse_seen));
  EXPECT_EQ(count(server_log(), "LootCorpse 1000\n"), 1u) << server_log();
}

}  // namespace
}  // namespace quorvel::standin
