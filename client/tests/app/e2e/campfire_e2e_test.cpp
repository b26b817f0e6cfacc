// End to end: the campfire burns beside the new player's spawn: its fire shows where the follow
// camera puts it, and the flames move while the ground around them keeps still.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "client/world/camera.hpp"
#include "client/world/campfire.hpp"
#include "engine/render/camera_math.hpp"
#include "quorvel/island.hpp"
#include "support/e2e_road.hpp"
#include "support/e2e_view.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

Box box_around(glm::vec2 at, int half_w, int half_h) {
  return Box{int(at.x) - half_w, int(at.y) - half_h, 2 * half_w, 2 * half_h};
}

// Pixels of `area` in the flames' bright yellows and oranges (the logs and the path are darker).
int fiery_in(const Image& img, const Box& area) {
  int n = 0;
  for (int y = std::max(0, area.y); y < std::min(img.height(), area.y + area.h); ++y)
    for (int x = std::max(0, area.x); x < std::min(img.width(), area.x + area.w); ++x) {
      const Rgb c = img.at(x, y);
      n += c.r > 230 && c.g > 150 && c.b < 160 && c.r > c.b + 70;
    }
  return n;
}

class Campfire : public StillRoad {};

TEST_F(Campfire, BurnsBesideTheSpawnWithMovingFlames) {
  enter_world("cara", "Cara");
  if (HasFatalFailure()) return;

  const engine::Transform follow = spawn_follow();
  const auto fire = seen_from(follow, ground({client::CAMPFIRE_X, client::CAMPFIRE_Z}, 0.45f));
  const auto still =
      seen_from(follow, ground({client::CAMPFIRE_X + 6.0f, client::CAMPFIRE_Z - 4.0f}, 0.0f));
  ASSERT_TRUE(fire && still);
  ASSERT_TRUE(fire->x > 0 && fire->y > 0 && fire->x < SCREEN_W && fire->y < SCREEN_H);
  const Box flames = box_around(*fire, 60, 70);
  const Box ground_patch = box_around(*still, 60, 40);

  int fiery = 0;
  auto burning = wait_shot(
      "campfire", "the flames' colours at " + describe(flames),
      [&](const Image& img) {
        fiery = fiery_in(img, flames);
        return fiery >= 100;
      },
      [&](const Image&) { return std::to_string(fiery) + " flame-coloured pixels"; });
  ASSERT_TRUE(burning);

  // Once the camera has settled the ground keeps still between two pictures while the flames
  // and embers move.
  std::optional<Image> previous = burning;
  double fire_changed = 0, ground_changed = 0;
  auto moving = wait_shot(
      "campfire-moving", "flames that move over still ground",
      [&](const Image& img) {
        fire_changed = img.share_changed(*previous, flames, 30);
        ground_changed = img.share_changed(*previous, ground_patch, 30);
        previous = img;
        return ground_changed == 0.0 && fire_changed > 0.002;
      },
      [&](const Image&) {
        return "fire changed " + std::to_string(fire_changed) + ", ground " +
               std::to_string(ground_changed);
      });
  EXPECT_TRUE(moving);
}

}  // namespace
}  // namespace quorvel::standin
