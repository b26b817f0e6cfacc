// End to end: a new character right-clicks the house deed in its inventory, the ghost shows green
// by the player, a left click places the house; the server hears PlaceHouse, and the client draws
// the house standing with path around it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/e2e_houses.hpp"
#include "support/e2e_road.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

class HousePlacement : public StillRoad {};

TEST_F(HousePlacement, ADeedPlacesAHouseThatStandsOnPavedGround) {
  // Chosen before the client starts, so a missing spot ends the test early. Its pixels are probed
  // in every picture below, which only compares like with like while the view stays the same.
  const auto spot = pick_spot();
  ASSERT_TRUE(spot) << "no house spot in view near the spawn";
  enter_world("hana", "Hana");
  if (HasFatalFailure()) return;
  const auto before = Image::load_png(shots() / "road-in-the-world.png");
  ASSERT_TRUE(before);
  const Rgb grass = before->at(int(spot->ring.x), int(spot->ring.y));
  // The path check at the end wants red above green, so ground that passes here cannot pass for
  // path already.
  EXPECT_GT(grass.g, grass.r) << "the ring tile is grass before";

  ASSERT_TRUE(carry_deed_to(*display_, spot->cursor));
  const Rgb under = before->at(int(spot->cursor.x), int(spot->cursor.y));
  ASSERT_TRUE(wait_shot(
      "house-ghost", "a green ghost under the pointer",
      [&](const Image& img) {
        const Rgb c = img.at(int(spot->cursor.x), int(spot->cursor.y));
        // Green's lead over red must grow by more than 30 against the same pixel before, as grass
        // is green by itself: from (90, 120, 60) to (80, 150, 70) the lead goes from 30 to 70, and
        // 40 passes.
        return (c.g - c.r) - (under.g - under.r) > 30;
      },
      [&](const Image& img) {
        return describe(img.at(int(spot->cursor.x), int(spot->cursor.y)));
      }));

  ASSERT_TRUE(display_->click(int(spot->cursor.x), int(spot->cursor.y))) << display_->last_error();
  ASSERT_TRUE(wait_request("PlaceHouse " + std::to_string(spot->fp.x) + " " +
                           std::to_string(spot->fp.z) + " 0 0"))
      << server_log();
  ASSERT_TRUE(display_->park_pointer()) << display_->last_error();

  const Rgb was = before->at(int(spot->middle.x), int(spot->middle.y));
  EXPECT_TRUE(wait_shot(
      "house-standing", "the house drawn and path on its ring",
      [&](const Image& img) {
        const Rgb now = img.at(int(spot->middle.x), int(spot->middle.y));
        const Rgb path = img.at(int(spot->ring.x), int(spot->ring.y));
        // Red and green changes add up whatever their direction, so a lighter or a darker house
        // counts: (90, 120) to (130, 90) gives 40 + 30 = 70.
        const bool house = std::abs(now.r - was.r) + std::abs(now.g - was.g) > 60;
        // House and path must show in the same picture. The floor on red keeps a dark brownish
        // pixel such as (60, 50, 40) from counting as path.
        return house && path.r > path.g && path.g > path.b && path.r > 90;
      },
      [&](const Image& img) {
        return "house probe " + describe(img.at(int(spot->middle.x), int(spot->middle.y))) +
               ", ring " + describe(img.at(int(spot->ring.x), int(spot->ring.y)));
      }));
  // Read after the wait for the picture, so a refusal logged in the meantime is caught too.
  EXPECT_EQ(server_log().find("PlaceHouseFail"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::standin
