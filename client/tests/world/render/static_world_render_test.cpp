// Trees and rocks from the start camera, the house ghost in both colours (with the ground showing
// through), and paths around a house.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "client/world/camera.hpp"
#include "client/world/entity_id.hpp"
#include "client/world/paved_tiles.hpp"
#include "client/world/placement.hpp"
#include "client/world/props.hpp"
#include "client/world/scene.hpp"
#include "engine/render/components.hpp"
#include "quorvel/houses.hpp"
#include "quorvel/island.hpp"
#include "support/client_render_fixture.hpp"

namespace client {
namespace {

using testing::ClientRenderApp;
using testing::Picture;
using testing::Rgb;

std::optional<glm::vec2> on_screen(ClientRenderApp& app, const Picture& pic, glm::vec3 p) {
  engine::CameraView view;
  for (auto [cam, global] : app.world()
                                .query<const engine::Camera3d&, const engine::GlobalTransform&,
                                       engine::With<GameCamera>>())
    view = engine::camera_view(cam, global.matrix, {float(pic.width), float(pic.height)});
  const auto at = engine::world_to_viewport(view, p);
  if (!at || at->x < 20 || at->y < 20 || at->x > float(pic.width - 20) ||
      at->y > float(pic.height - 20))
    return std::nullopt;
  return at;
}

std::size_t merged_props(ClientRenderApp& app) {
  std::size_t n = 0;
  for (engine::Entity e : app.world().query<engine::Entity, engine::With<MergedProps>>()) {
    (void)e;
    ++n;
  }
  return n;
}

TEST(StaticWorldDrawn, TreesAndRocksStandAroundThePlaza) {
  ClientRenderApp app(AppState::Game);
  ASSERT_TRUE(app.started()) << app.start_error();
  ASSERT_TRUE(app.frames_until([&] { return merged_props(app) > 0; }));
  app.frames(10);
  const Picture with = app.capture();
  ASSERT_FALSE(with.empty());
  app.save_png(with, "props_start.png");

  // The same view with the merged props hidden: every prop in view changes its pixels.
  for (engine::Entity e : app.world().query<engine::Entity, engine::With<MergedProps>>())
    app.world().insert(e, engine::Visibility::Hidden);
  app.frames(3);
  const Picture without = app.capture();
  app.save_png(without, "props_hidden.png");

  int probes = 0, changed = 0;
  for (int z = 440; z < 560; ++z)
    for (int x = 100; x < 220; ++x) {
      if (!quorvel::prop_at(x, z)) continue;
      const float wx = float(x) + 0.5f, wz = float(z) + 0.5f;
      const auto p = on_screen(app, with, {wx, quorvel::ground_height(wx, wz) + 0.6f, wz});
      if (!p) continue;
      ++probes;
      changed += !with.at(*p).near(without.at(*p), 12);
    }
  ASSERT_GE(probes, 5) << "no tree or rock in view";
  EXPECT_GE(changed * 10, probes * 6) << changed << " of " << probes << " props drawn";
}

// How much the pixels at `points` differ from their mean: the ground's texture gives it a spread.
double spread(const Picture& pic, const std::vector<glm::vec2>& points) {
  double mean = 0.0, dev = 0.0;
  for (glm::vec2 p : points) {
    const Rgb c = pic.at(p);
    mean += c.r + c.g + c.b;
  }
  mean /= double(points.size());
  for (glm::vec2 p : points) {
    const Rgb c = pic.at(p);
    dev += std::abs(c.r + c.g + c.b - mean);
  }
  return dev / double(points.size());
}

// The local player stands by a free house spot; the ghost and the paving are looked at there.
class HouseSpotDrawn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.started()) << app.start_error();
    for (std::int32_t dz = -8; dz <= 8 && !found; ++dz)
      for (std::int32_t dx = -8; dx <= 8 && !found; ++dx)
        if (quorvel::house_spot_valid({156 + dx, 496 + dz, 2, 3}, {})) {
          spot = ghost_spot({156.0f + dx + 1.0f, 496.0f + dz + 1.5f}, quorvel::HouseKind::House,
                            quorvel::HouseFacing::South);
          found = true;
        }
    ASSERT_TRUE(found);
    // Behind the spot as the camera looks, so the player never hides the ghost.
    player = {spot.cx - 4.0f, spot.cz - 4.0f};
    Session& s = app.res<Session>();
    s.account = "Ann";
    s.character = "Hero";
    WorldState& w = app.res<WorldState>();
    quorvel::CharacterSnapshot me;
    me.key = "ann:hero";
    me.name = "Hero";
    me.class_name = "Warrior";
    me.position = {player.x, player.y};
    me.look = quorvel::CharLook{"m", "", "", "", {1, 1, 1}, {1, 1, 1}};
    w.snapshot.characters["ann:hero"] = me;
    w.snapshot.move_run_speed = 8.0f;
    w.snapshot.move_walk_speed = 4.0f;
    w.received = true;
    ASSERT_TRUE(app.frames_until([&] {
      for (auto [id] : app.world().query<const EntityId&>())
        if (id == EntityId{EntityId::Player{"ann:hero"}}) return true;
      return false;
    }));
    app.frames(30);  // the camera settles behind the player
  }
  glm::vec3 ground(float x, float z) { return {x, quorvel::ground_height(x, z), z}; }

  // Screen points over the ghost's plate around (cx, cz), clear of its edges and the door block.
  std::vector<glm::vec2> plate_points(const Picture& pic, float cx, float cz) {
    std::vector<glm::vec2> out;
    for (float dz = -1.1f; dz <= 0.55f; dz += 0.15f)
      for (float dx = -0.75f; dx <= 0.75f; dx += 0.15f)
        if (auto p = on_screen(app, pic, ground(cx + dx, cz + dz) + glm::vec3(0, 0.2f, 0)))
          out.push_back(*p);
    return out;
  }

  ClientRenderApp app{AppState::Game};
  GhostSpot spot;
  glm::vec2 player{0.0f};
  bool found = false;
};

TEST_F(HouseSpotDrawn, TheGhostIsGreenNearThePlayerAndRedTooFarAway) {
  const Picture before = app.capture();
  struct Case {
    const char* name;
    glm::vec2 at;
    bool green;
  };
  const Case cases[] = {
      {"valid spot", {spot.cx, spot.cz}, true},
      {"too far", {player.x - 8.0f, player.y - 8.0f}, false},
  };
  PlacingDeed& placing = app.res<PlacingDeed>();
  placing.active = true;
  placing.just_started = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GhostSpot s = ghost_spot(c.at, quorvel::HouseKind::House, quorvel::HouseFacing::South);
    const auto cursor = on_screen(app, before, {c.at.x, 0.5f, c.at.y});
    ASSERT_TRUE(cursor);
    app.pointer(*cursor);
    app.frames(4);
    const Picture pic = app.capture();
    app.save_png(pic, c.green ? "ghost_green.png" : "ghost_red.png");
    // A little off the middle, away from the door block.
    const auto probe =
        on_screen(app, pic, ground(s.cx - 0.4f, s.cz - 0.6f) + glm::vec3(0, 0.2f, 0));
    ASSERT_TRUE(probe);
    const Rgb was = before.at(*probe), now = pic.at(*probe);
    if (c.green) {
      EXPECT_GT((now.g - now.r) - (was.g - was.r), 30) << was << " -> " << now;
    } else {
      EXPECT_GT(now.r - was.r, 30) << was << " -> " << now;
      EXPECT_LT(now.g, now.r) << was << " -> " << now;
    }
    // A see-through plate scales the ground's pattern by (1 - alpha); a plate that hides the
    // ground, or darkens it with a shadow of its own, flattens it.
    const auto points = plate_points(pic, s.cx, s.cz);
    ASSERT_GE(points.size(), 40u);
    const double ground_spread = spread(before, points), through = spread(pic, points);
    EXPECT_GT(ground_spread, 6.0) << "no pattern on the ground to look for";
    EXPECT_GT(through, ground_spread * 0.4) << ground_spread << " -> " << through;
  }
  EXPECT_TRUE(app.res<PlacingDeed>().active);
}

TEST_F(HouseSpotDrawn, APlacedHousePavesTheGroundAroundIt) {
  // A grass tile of the ring on the camera's side, out of the house's shadow.
  std::optional<Tile> ring;
  const quorvel::Footprint fp{spot.tx, spot.ty, spot.width, spot.depth};
  for (const Tile& t : {Tile{fp.x - 1, fp.z + fp.depth}, Tile{fp.x - 1, fp.z + fp.depth - 1},
                        Tile{fp.x, fp.z + fp.depth}})
    if (!ring && quorvel::tile_kind(t.first, t.second) == quorvel::TileKind::Grass) ring = t;
  ASSERT_TRUE(ring) << "no grass in the ring";
  const glm::vec3 centre = ground(ring->first + 0.5f, ring->second + 0.5f);
  const Picture before = app.capture();
  const auto probe = on_screen(app, before, centre);
  ASSERT_TRUE(probe);
  const Rgb grass = before.at(*probe);
  EXPECT_GT(grass.g, grass.r) << grass;

  app.res<WorldState>().snapshot.houses.push_back(quorvel::HouseSnapshot{
      spot.tx, spot.ty, quorvel::HouseKind::House, quorvel::HouseFacing::South, "Ann", "Hero"});
  ASSERT_TRUE(app.frames_until([&] { return !app.res<PavedTiles>().tiles.empty(); }));
  app.frames(10);
  const Picture pic = app.capture();
  app.save_png(pic, "house_paved.png");
  const Rgb path = pic.at(*probe);
  EXPECT_TRUE(path.r > path.g && path.g > path.b && path.r > 90) << grass << " -> " << path;
}

}  // namespace
}  // namespace client
