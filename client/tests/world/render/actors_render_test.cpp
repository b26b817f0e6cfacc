// Actors as the whole client draws them: a player and a monster from a world snapshot standing
// near the start camera, and the ring under the monster once it is the target.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "client/core/state.hpp"
#include "client/world/actors.hpp"
#include "client/world/camera.hpp"
#include "engine/render/camera_math.hpp"
#include "engine/render/components.hpp"
#include "quorvel/island.hpp"
#include "support/client_render_fixture.hpp"
#include "support/world_render.hpp"
#include "support/world_view.hpp"

namespace client {
namespace {

using testing::ClientRenderApp;
using testing::count_pixels;
using testing::ground;
using testing::MONSTER_SPOT;
using testing::on_screen;
using testing::Picture;
using testing::PLAYER_SPOT;
using testing::Rgb;
using testing::stand_warrior_and_monster;

// Runs the whole client, places a player and a monster in front of the start camera and judges the
// result from captured pictures. Each step is compared with the one before: the empty scene
// against the actors, then the monster without, with and again without a ring. World positions are
// projected to the screen first, so the pixel checks follow the camera. The order matters, because
// the empty picture has to be taken before the actors appear.
constexpr std::uint32_t MONSTER_ID = 7;

bool reddish(Rgb c) {
  // Red must be strong and lead green and blue by more than 70: (200, 120, 120) passes, while
  // (200, 130, 120) fails.
  return c.r > 150 && c.r > c.g + 70 && c.r > c.b + 70;
}

// Pixels around `at` that differ clearly between two pictures.
int changed_near(const Picture& a, const Picture& b, glm::vec2 at, int half) {
  return count_pixels(int(at.x) - half, int(at.y) - half, int(at.x) + half, int(at.y) + half,
                      [&](int x, int y) {
                        const Rgb p = a.at(x, y), q = b.at(x, y);
                        // The three channel differences are added up, so 20 in each gives 60 and
                        // is ignored, while 21 in each gives 63 and counts. This keeps slight
                        // changes in shading out of the count.
                        return std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60;
                      });
}

// Of 16 points around the monster on the ring's rim, how many are drawn red (within 2 pixels).
int red_rim_points(engine::World& w, const Picture& pic) {
  int hits = 0;
  for (int k = 0; k < 16; ++k) {
    // Sixteen steps of pi / 8 make one full turn.
    const float a = static_cast<float>(k) * std::numbers::pi_v<float> / 8.0f;
    const glm::vec2 rim = MONSTER_SPOT + 0.98f * glm::vec2(std::cos(a), std::sin(a));
    const auto at = on_screen(w, ground(rim, 0.12f));
    // A point that can't be projected counts as not red.
    if (!at) continue;
    bool red = false;
    // Searches a 5 by 5 block and stops at the first red pixel, so a rim point adds at most one
    // hit.
    for (int dy = -2; dy <= 2 && !red; ++dy)
      for (int dx = -2; dx <= 2 && !red; ++dx)
        red = reddish(pic.at(int(at->x) + dx, int(at->y) + dy));
    hits += red;
  }
  return hits;
}

TEST(ActorsRender, PlayerAndMonsterStandInViewAndTheTargetGetsItsRing) {
  ClientRenderApp app(AppState::Game);
  ASSERT_TRUE(app.started()) << app.start_error();
  engine::World& w = app.app.world();
  app.frames(10);
  const Picture empty = app.capture();
  ASSERT_FALSE(empty.empty());

  ASSERT_TRUE(stand_warrior_and_monster(app, MONSTER_ID, quorvel::MobKind::Goblin))
      << "the actors' models did not load";
  const Picture actors = app.capture();
  app.save_png(actors, "actors.png");

  // Aims above the ground, at the body rather than the feet.
  const auto player_at = on_screen(w, ground(PLAYER_SPOT, 0.9f));
  const auto monster_at = on_screen(w, ground(MONSTER_SPOT, 0.6f));
  ASSERT_TRUE(player_at && monster_at);
  for (const auto& [what, at] :
       {std::pair{"player", *player_at}, std::pair{"monster", *monster_at}}) {
    EXPECT_TRUE(at.x > 0 && at.y > 0 && at.x < 1920 && at.y < 1080) << what << " off screen";
    EXPECT_GT(changed_near(empty, actors, at, 20), 200)
        << what << " not drawn at " << at.x << "," << at.y;
  }
  // A few reddish pixels from the scene itself are tolerated, as long as fewer than 4 of the 16
  // points are hit.
  EXPECT_LT(red_rim_points(w, actors), 4) << "no ring without a target";

  // The target carries its id as text, so the numeric 7 becomes "7".
  app.res<CurrentTarget>() = CurrentTarget{quorvel::TargetType::Mob, std::to_string(MONSTER_ID)};
  app.frames(5);
  const Picture ring = app.capture();
  app.save_png(ring, "actors_ring.png");
  // Up to six of the sixteen points may be missed.
  EXPECT_GE(red_rim_points(w, ring), 10) << "the red ring around the monster";

  app.res<CurrentTarget>() = CurrentTarget{};
  app.frames(5);
  EXPECT_LT(red_rim_points(w, app.capture()), 4) << "the ring hides with the target";
}

}  // namespace
}  // namespace client
