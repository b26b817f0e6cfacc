// End to end: in the world, the key I opens the inventory window's frame at its default place and
// Escape closes it again.

#include <gtest/gtest.h>

#include "support/e2e_road.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

// The inventory window's title bar: the window opens at (60, 60) display units with a 2 unit
// frame, 260 wide, its bar 28 high, all times the display's scale of 1.3; inset from its edges
// and clear of the title text and the close mark.
const Box TITLE_BAR{220, 86, 150, 26};

std::string colour_at(const Image& img) {
  return "dominant colour there " + describe(img.dominant(TITLE_BAR));
}

TEST_F(ClientRoad, KeyIOpensTheInventoryWindowAndEscapeClosesIt) {
  enter_world("iris", "Iris");
  if (HasFatalFailure()) return;
  const auto before = Image::load_png(shots() / "road-in-the-world.png");
  ASSERT_TRUE(before);
  EXPECT_FALSE(coloured(*before, TITLE_BAR, BUTTON)) << "a title bar before any key";

  ASSERT_TRUE(display_->key("i")) << display_->last_error();
  EXPECT_TRUE(wait_shot(
      "inventory-open", "the inventory window's title bar at " + describe(TITLE_BAR),
      [&](const Image& img) { return coloured(img, TITLE_BAR, BUTTON); }, colour_at));

  ASSERT_TRUE(display_->key("Escape")) << display_->last_error();
  EXPECT_TRUE(wait_shot(
      "inventory-closed", "the inventory window gone",
      [&](const Image& img) { return !coloured(img, TITLE_BAR, BUTTON); }, colour_at));
  // Escape closed the window and did not open the pause menu or send anything about a target.
  EXPECT_EQ(server_log().find("SetTarget"), std::string::npos) << server_log();
}

}  // namespace
}  // namespace quorvel::standin
