// The island as the start camera sees it on entering the world.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "client/world/camera.hpp"
#include "client/world/scene.hpp"
#include "client/world/terrain.hpp"
#include "client/world/world_assets.hpp"
#include "engine/asset/server.hpp"
#include "engine/render/components.hpp"
#include "quorvel/island.hpp"
#include "support/client_render_fixture.hpp"

namespace client {
namespace {

using quorvel::TileKind;
using testing::ClientRenderApp;
using testing::Rgb;

// Polled through frames_until before the picture is taken. A handle whose material does not exist
// yet counts as not loaded, just like a texture still on its way, so the wait goes on in both
// cases.
bool textures_loaded(ClientRenderApp& app) {
  const auto& server = app.res<engine::AssetServer>();
  const auto& mats = app.res<engine::Assets<engine::StandardMaterial>>();
  const WorldAssets& assets = app.res<WorldAssets>();
  for (const MaterialHandle& h : assets.terrain_materials) {
    const auto* m = mats.get(h);
    if (m == nullptr || server.load_state(m->base_color_texture) != engine::LoadState::Loaded)
      return false;
  }
  return true;
}

// Tile centres in view whose whole 3 by 3 neighbourhood has one kind, projected to the window.
std::vector<glm::vec2> probes_of(ClientRenderApp& app, TileKind kind, const testing::Picture& pic) {
  engine::CameraView view;
  for (auto [cam, global] : app.world()
                                .query<const engine::Camera3d&, const engine::GlobalTransform&,
                                       engine::With<GameCamera>>())
    view = engine::camera_view(cam, global.matrix, {float(pic.width), float(pic.height)});
  std::vector<glm::vec2> out;
  for (int z = 470; z < 530; ++z)
    for (int x = 130; x < 190; ++x) {
      // The tile's centre is then at least 1.5 units from ground of another kind, so a small error
      // in the projected pixel still lands on the kind being probed.
      bool uniform = true;
      for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx)
          uniform = uniform && quorvel::tile_kind(x + dx, z + dz) == kind;
      if (!uniform) continue;
      const float wx = float(x) + 0.5f, wz = float(z) + 0.5f;
      // Water is probed on its surface at height 0, the other kinds on the ground itself. A point
      // at the wrong height would project to a different pixel.
      const float y = kind == TileKind::Water ? 0.0f : quorvel::ground_height(wx, wz);
      const auto p = engine::world_to_viewport(view, {wx, y, wz});
      // An empty result has no pixel to read, and the 20 pixel margin keeps probes off the
      // picture's border.
      if (p && p->x > 20 && p->y > 20 && p->x < float(pic.width - 20) &&
          p->y < float(pic.height - 20))
        out.push_back(*p);
    }
  return out;
}

// The colour test is a plain function pointer, so the lambdas in the table must not capture
// anything.
struct Family {
  TileKind kind;
  const char* name;
  bool (*fits)(Rgb);
};

TEST(IslandDrawn, StartCameraSeesEachGroundInItsColourAndWaterOverTheSeaFloor) {
  ClientRenderApp app(AppState::Game);
  ASSERT_TRUE(app.started()) << app.start_error();
  ASSERT_TRUE(app.frames_until([&] { return textures_loaded(app); }));
  app.frames(10);
  const auto pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "island_start.png");

  const Family families[] = {
      {TileKind::Grass, "grass", [](Rgb c) { return c.g > c.r + 15 && c.g > c.b + 15; }},
      {TileKind::Path, "path", [](Rgb c) { return c.r > c.g && c.g > c.b && c.r > 90; }},
      {TileKind::Water, "water", [](Rgb c) { return c.b > c.r + 10; }},
  };
  for (const Family& f : families) {
    const auto probes = probes_of(app, f.kind, pic);
    // With no probes the 90 percent check below would pass as 0 >= 0, and front() would have
    // nothing to return.
    ASSERT_GE(probes.size(), 3u) << f.name << " not in view";
    int fitting = 0;
    for (const glm::vec2 p : probes) fitting += f.fits(pic.at(p));
    // Nine tenths in whole numbers: of 30 probes at least 27 must fit, since 270 >= 270.
    EXPECT_GE(fitting * 10, int(probes.size()) * 9)
        << f.name << ", e.g. " << pic.at(probes.front());
  }

  // Neither dark nor blown out.
  int dark = 0, white = 0;
  // The count is used only to visit the pixels: the lambda adds to its own two totals and its
  // false result is ignored.
  pic.count({0, 0}, {float(pic.width), float(pic.height)}, [&](Rgb c) {
    dark += c.r + c.g + c.b < 60;
    white += c.r > 245 && c.g > 245 && c.b > 245;
    return false;
  });
  // At most about 5 percent may be dark and 2 percent white; at 1920 by 1080 the limits are 103680
  // and 41472 pixels.
  EXPECT_LT(dark, pic.width * pic.height / 20);
  EXPECT_LT(white, pic.width * pic.height / 50);

  // Without the water surface the sea floor shows: the water was blended over it, not absent.
  const auto water = probes_of(app, TileKind::Water, pic);
  for (engine::Entity e : app.world().query<engine::Entity, engine::With<WaterSurface>>())
    app.world().despawn(e);
  app.frames(3);
  const auto floor_only = app.capture();
  int changed = 0;
  // The same pixels are compared in both pictures, so a probe counts when removing the surface
  // moved its colour beyond the tolerance of 12.
  for (const glm::vec2 p : water) changed += !pic.at(p).near(floor_only.at(p), 12);
  EXPECT_GE(changed * 10, int(water.size()) * 9)
      << "water at " << pic.at(water.front()) << ", floor alone " << floor_only.at(water.front());
}

}  // namespace
}  // namespace client
