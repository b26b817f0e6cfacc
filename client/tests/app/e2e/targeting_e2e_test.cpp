// End to end: in the world, a left click on a monster selects it. The server hears a SetTarget for
// that monster and the client draws the red ring on the ground around it.

#include <gtest/gtest.h>

#include <algorithm>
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

// Pixels of `area` drawn in the ring's red.
int reddish_in(const Image& img, const Box& area) {
  int n = 0;
  for (int y = std::max(0, area.y); y < std::min(img.height(), area.y + area.h); ++y)
    for (int x = std::max(0, area.x); x < std::min(img.width(), area.x + area.w); ++x) {
      const Rgb c = img.at(x, y);
      n += c.r > 150 && c.r > c.g + 70 && c.r > c.b + 70;
    }
  return n;
}

class Targeting : public StillRoad {};

TEST_F(Targeting, ALeftClickOnAMonsterSelectsItAndRingsIt) {
  enter_world("tess", "Tess");
  if (HasFatalFailure()) return;

  // The camera looks at the new player from the follow offset; where it shows the skeleton's
  // marker point (0.9 above the ground) is where a click picks it.
  const glm::vec3 player = ground(SPAWN, 0.0f);
  const engine::Transform follow =
      client::follow_pose(player, 1.0f, client::CharView{}, client::DEFAULT_CAM_OFFSET, {});
  const auto at = seen_from(follow, ground(SKELETON, 0.9f));
  ASSERT_TRUE(at);
  ASSERT_TRUE(at->x > 0 && at->y > 0 && at->x < SCREEN_W && at->y < SCREEN_H);

  // The world is drawn once the models have loaded; until then the click may land on nothing, so
  // it is repeated until the server hears of the target.
  const std::string heard = "SetTarget 1 \"1\" false";
  ASSERT_TRUE(eventually(
      [&] {
        EXPECT_TRUE(display_->click(int(at->x), int(at->y))) << display_->last_error();
        return wait_request(heard, 2s);
      },
      60s))
      << "no SetTarget for the skeleton:\n"
      << server_log() << client_log();
  EXPECT_EQ(server_log().find("SetTarget 1 \"1\" true"), std::string::npos)
      << "a left click asked for an attack";

  // The ring: red pixels around the skeleton where there were none before the click. (The box is
  // wide, as the camera may still be easing towards the player.)
  const Box around{int(at->x) - 90, int(at->y) - 70, 180, 150};
  int red = 0;
  auto ringed = wait_shot(
      "targeting-ring", "the red ring around the skeleton",
      [&](const Image& img) {
        red = reddish_in(img, around);
        return red >= 150;
      },
      [&](const Image&) { return std::to_string(red) + " red pixels in " + describe(around); });
  EXPECT_TRUE(ringed);
  const auto before = Image::load_png(shots() / "road-in-the-world.png");
  ASSERT_TRUE(before);
  EXPECT_LT(reddish_in(*before, around), 30) << "red there before the click";
}

}  // namespace
}  // namespace quorvel::standin
