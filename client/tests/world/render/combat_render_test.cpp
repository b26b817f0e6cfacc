// Combat effects as the whole client draws them: a player's blow at a monster shows the swing arc
// in front of the player and the white damage number over the monster, above the display.

#include <gtest/gtest.h>

#include <optional>

#include "client/core/fx_event.hpp"
#include "client/core/state.hpp"
#include "client/world/camera.hpp"
#include "client/world/effects.hpp"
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

constexpr std::uint32_t MONSTER_ID = 3;

// Near white: the number's antialiased glyphs over sand or grass, which are far from blue.
bool whitish(Rgb c) {
  return c.r > 215 && c.g > 210 && c.b > 185;
}

// Pixels inside [min, max) that are near white in `now` and were not in `before`.
int new_white(const Picture& before, const Picture& now, glm::vec2 min, glm::vec2 max) {
  return count_pixels(int(min.x), int(min.y), int(max.x), int(max.y), [&](int x, int y) {
    return whitish(now.at(x, y)) && !whitish(before.at(x, y));
  });
}

// The arc is a pale yellow laid half transparent over the ground: it lifts blue less than red.
int changed_to_yellow(const Picture& before, const Picture& after, glm::vec2 min, glm::vec2 max) {
  return count_pixels(int(min.x), int(min.y), int(max.x), int(max.y), [&](int x, int y) {
    const Rgb p = before.at(x, y), q = after.at(x, y);
    return q.r - p.r > 40 && q.g - p.g > 30 && q.r - p.r > q.b - p.b + 15;
  });
}

TEST(CombatRender, ABlowShowsTheSwingArcAndTheDamageNumberOverTheMonster) {
  ClientRenderApp app(AppState::Game);
  ASSERT_TRUE(app.started()) << app.start_error();
  engine::World& w = app.app.world();

  ASSERT_TRUE(stand_warrior_and_monster(app, MONSTER_ID, quorvel::MobKind::Skeleton))
      << "the actors' models did not load";
  const Picture before = app.capture();
  ASSERT_FALSE(before.empty());

  FxEvent::Attack blow;
  blow.attacker_type = quorvel::TargetType::Player;
  blow.attacker_id = "ann:hero";
  blow.target_type = quorvel::TargetType::Mob;
  blow.attacker_pos = {PLAYER_SPOT.x, PLAYER_SPOT.y};
  blow.target_pos = {MONSTER_SPOT.x, MONSTER_SPOT.y};
  blow.damage = 35;
  w.resource_mut<engine::Messages<FxEvent>>()->write(FxEvent{blow});
  // A tenth of a second in: the arc is still bright and the number has barely risen.
  app.frames(6);
  const Picture hit = app.capture();
  app.save_png(hit, "combat_blow.png");

  const auto arc = on_screen(w, ground(PLAYER_SPOT, 0.9f));
  const auto number = on_screen(w, ground(MONSTER_SPOT, 1.7f));
  ASSERT_TRUE(arc && number);
  // The arc spans 0.7 to 1.6 units around the player: look in a box of about that reach.
  EXPECT_GT(changed_to_yellow(before, hit, *arc - glm::vec2(150.0f), *arc + glm::vec2(150.0f)), 300)
      << "no swing arc around " << arc->x << "," << arc->y;
  // The number's top-left corner sits at the projected point; its 20 px glyphs (at the world's UI
  // scale) lie right of and below it.
  const glm::vec2 min = *number - glm::vec2(10.0f, 20.0f), max = *number + glm::vec2(60.0f, 50.0f);
  const int shown = new_white(before, hit, min, max);
  EXPECT_GT(shown, 40) << "no white damage number at " << number->x << "," << number->y << " ("
                       << shown << " new near-white pixels)";

  // A second later both are gone.
  app.frames(70);
  EXPECT_EQ((w.query<engine::Entity, engine::With<FloatingNumber>>().count()), 0u);
  EXPECT_EQ((w.query<engine::Entity, engine::With<SwordSwing>>().count()), 0u);
  const Picture after = app.capture();
  EXPECT_LT(new_white(before, after, min, max), 10) << "the number stayed";
}

}  // namespace
}  // namespace client
