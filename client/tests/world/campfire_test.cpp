// The campfire: the flame mesh's shape, counts and winding, the light's flicker, the embers' cycle,
// and what entering the world spawns.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <vector>

#include <glm/geometric.hpp>

#include "client/core/state.hpp"
#include "client/world/campfire.hpp"
#include "client/world/scene.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/time/time.hpp"
#include "quorvel/island.hpp"

namespace client {
namespace {

// Checks the campfire from its parts up to the running plug-in. flame_mesh, fire_flicker and
// step_ember are tested as plain functions with hand-worked numbers; FireApp then enters the
// world, advances the clock by hand and queries what was spawned. An ember's life drives its
// height, size and opacity, so the later tests work out the expected pose from the life stored in
// the component. Heights are measured from H, the ground at the fire.
const float H = quorvel::ground_height(CAMPFIRE_X, CAMPFIRE_Z);

TEST(FlameMesh, SevenRingsOfTwelveClosingToAPoint) {
  const engine::Mesh m = flame_mesh(0.34f, 1.15f);
  ASSERT_EQ(m.positions().size(), 84u);
  EXPECT_EQ(m.normals().size(), 84u);
  EXPECT_EQ(m.uv0().size(), 84u);
  // Six bands between seven rings, with twelve segments of two triangles each: 6 * 12 * 2 = 144
  // triangles.
  EXPECT_EQ(m.indices().size(), 144u * 3u);
  EXPECT_TRUE(m.valid_triangles());

  const float ratios[7] = {1.000f, 0.943f, 0.848f, 0.708f, 0.527f, 0.311f, 0.0f};
  for (int r = 0; r < 7; ++r) {
    for (int s = 0; s < 12; ++s) {
      // Vertices are stored ring by ring from the bottom, twelve to a ring, so ring 3 starts at
      // index 36 and stands at 1.15 * 3 / 6 = 0.575.
      const glm::vec3 p = m.positions()[12 * r + s];
      EXPECT_NEAR(std::hypot(p.x, p.z), 0.34f * ratios[r], 0.002f) << "ring " << r;
      EXPECT_NEAR(p.y, 1.15f * r / 6.0f, 1e-5f) << "ring " << r;
      EXPECT_NEAR(m.uv0()[12 * r + s].x, s / 12.0f, 1e-6f);
      EXPECT_NEAR(m.uv0()[12 * r + s].y, r / 6.0f, 1e-6f);
    }
  }
  for (int s = 0; s < 12; ++s) {
    // The tip is still twelve vertices at one point, starting at 6 * 12 = 72, which lets each keep
    // its own u.
    const glm::vec3 tip = m.positions()[72 + s];
    EXPECT_NEAR(tip.x, 0.0f, 1e-6f);
    EXPECT_NEAR(tip.z, 0.0f, 1e-6f);
  }
  // Normals lean up and are left unnormalised.
  const glm::vec3 n0 = m.normals()[0];
  EXPECT_FLOAT_EQ(n0.x, 1.0f);
  EXPECT_FLOAT_EQ(n0.y, 0.4f);
  EXPECT_NEAR(n0.z, 0.0f, 1e-6f);
  // No seam duplicate: the last segment joins vertex 11 back to vertex 0.
  EXPECT_EQ(m.indices()[6 * 11 + 0], 11u);
  EXPECT_EQ(m.indices()[6 * 11 + 1], 0u);
}

TEST(FlameMesh, FrontFacesLookTowardsTheAxis) {
  const engine::Mesh m = flame_mesh(0.2f, 0.65f);
  const auto& p = m.positions();
  const auto& idx = m.indices();
  int checked = 0;
  for (std::size_t i = 0; i < idx.size(); i += 3) {
    const glm::vec3 a = p[idx[i]], b = p[idx[i + 1]], c = p[idx[i + 2]];
    const glm::vec3 n = glm::cross(b - a, c - a);  // counter-clockwise front
    // A triangle without area has no facing, so its normal would say nothing about the winding.
    if (glm::length(n) < 1e-9f) continue;          // the tip's collapsed triangles
    const glm::vec3 centre = (a + b + c) / 3.0f;
    const glm::vec3 outward = glm::vec3(centre.x, 0.0f, centre.z);
    EXPECT_LT(glm::dot(n, outward), 0.0f) << "triangle " << i / 3;
    ++checked;
  }
  // In the top band one of the two triangles per segment has both upper corners at the tip, so 144
  // - 12 = 132 must have been checked. The bound also fails if the loop skips too many.
  EXPECT_GE(checked, 132);
}

TEST(Campfire, FlickerStaysBetweenItsBounds) {
  EXPECT_FLOAT_EQ(fire_flicker(0.0f), 24640.0f);
  float lo = 1e9f, hi = 0.0f;
  // Samples 100 seconds in steps of half a millisecond. The value at time 0 is the middle of the
  // range, and the last two checks make sure the flicker really comes near both ends.
  for (int i = 0; i < 200000; ++i) {
    const float v = fire_flicker(i * 0.0005f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_GE(lo, 21280.0f - 0.5f);
  EXPECT_LE(hi, 28000.0f + 0.5f);
  EXPECT_LT(lo, 21400.0f);
  EXPECT_GT(hi, 27900.0f);
}

TEST(Campfire, EmbersRiseShrinkFadeAndWrapOncePerFrame) {
  struct Case {
    const char* what;
    float life, dt, want_life, want_height, want_scale, want_alpha;
  };
  // Life grows by 0.4 per second before the pose is taken from it. From 0.9, half a second gives
  // 1.1, which wraps to 0.1: height 0.35 + 1.7 * 0.1 = 0.52, scale 1 - 0.07 = 0.93, alpha 0.9 *
  // 0.9 = 0.81. At life 1.5 nothing is clamped, so scale and alpha go below zero.
  const Case cases[] = {
      {"bottom", 0.0f, 0.0f, 0.0f, 0.35f, 1.0f, 0.9f},
      {"exactly one is not wrapped", 1.0f, 0.0f, 1.0f, 2.05f, 0.3f, 0.0f},
      {"past one wraps", 0.9f, 0.5f, 0.1f, 0.35f + 0.17f, 0.93f, 0.81f},
      {"a long frame wraps only once", 0.5f, 5.0f, 1.5f, 0.35f + 2.55f, -0.05f, -0.45f},
      {"half a second", 0.25f, 0.5f, 0.45f, 0.35f + 0.765f, 0.685f, 0.495f},
  };
  for (const auto& c : cases) {
    Ember e{c.life, 0.0f};
    const EmberPose p = step_ember(e, 0.0f, c.dt, H);
    EXPECT_NEAR(e.life, c.want_life, 1e-5f) << c.what;
    EXPECT_NEAR(p.translation.y, H + c.want_height, 1e-4f) << c.what;
    EXPECT_NEAR(p.scale, c.want_scale, 1e-5f) << c.what;
    EXPECT_NEAR(p.base_color_srgb.a, c.want_alpha, 1e-5f) << c.what;
  }
  // At the bottom it stands in the fire's centre, yellow-orange; at the top it is orange.
  Ember bottom{0.0f, 1.0f};
  const EmberPose b = step_ember(bottom, 3.0f, 0.0f, H);
  EXPECT_FLOAT_EQ(b.translation.x, CAMPFIRE_X);
  EXPECT_FLOAT_EQ(b.translation.z, CAMPFIRE_Z);
  EXPECT_FLOAT_EQ(b.base_color_srgb.g, 0.8f);
  // Higher up it drifts sideways with time and its own phase.
  Ember high{0.8f, 2.4f};
  // The sideways reach grows with life: at 0.8 it is 0.1 * 0.8 = 0.08 on x and 0.08 * 0.8 = 0.064
  // on z, while green falls to 0.8 - 0.3 * 0.8 = 0.56.
  const EmberPose d = step_ember(high, 1.0f, 0.0f, H);
  EXPECT_NEAR(d.translation.x, CAMPFIRE_X + 0.08f * std::sin(1.3f + 2.4f), 1e-4f);
  EXPECT_NEAR(d.translation.z, CAMPFIRE_Z + 0.064f * std::cos(1.7f + 1.3f * 2.4f), 1e-4f);
  EXPECT_NEAR(d.base_color_srgb.g, 0.56f, 1e-5f);
}

// The campfire plug-in in an app that enters the world on its first frame; time moves by hand.
struct FireApp {
  // The clock, assets and state are in place before the first update, which enters the world and
  // spawns the fire. No time has passed by then, so the embers keep their starting lives.
  FireApp() {
    app.add_plugin(engine::AssetPlugin{"."});
    app.insert_resource(engine::Time{});
    app.insert_resource(WorldAssets{});
    app.init_state<AppState>(AppState::Game);
    app.add_plugin(CampfirePlugin{});
    app.update();
  }
  void step(double secs) {
    // The clock moves before the update, so the systems see exactly this step in that frame.
    app.world().resource_mut<engine::Time>()->advance_by(std::chrono::duration<double>(secs));
    app.update();
  }
  engine::World& w() { return app.world(); }
  engine::App app;
};

TEST(Campfire, EnteringTheWorldSpawnsModelFlamesLightAndEmbers) {
  FireApp f;
  auto& w = f.w();
  const std::size_t models = w.query<const engine::SceneRoot&, engine::With<GameEntity>>().count();
  EXPECT_EQ(models, 1u);

  std::set<engine::AssetId> flame_materials, flame_meshes;
  std::vector<float> flame_heights;
  for (auto [mesh, mat, t] : w.query<const engine::Mesh3d&, const engine::CustomMaterial3d&,
                                     const engine::Transform&, engine::With<GameEntity>>()) {
    const auto* m = w.resource<engine::Assets<engine::CustomMaterial>>()->get(mat.material);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->source, "shaders/campfire.mat");
    EXPECT_EQ(m->alpha_mode, engine::AlphaMode::blend());
    EXPECT_TRUE(m->uniforms.empty() && m->textures.empty());
    flame_materials.insert(mat.material.id());
    flame_meshes.insert(mesh.mesh.id());
    flame_heights.push_back(t.translation.y - H);
  }
  EXPECT_EQ(flame_materials.size(), 2u);
  EXPECT_EQ(flame_meshes.size(), 2u);
  std::sort(flame_heights.begin(), flame_heights.end());
  ASSERT_EQ(flame_heights.size(), 2u);
  EXPECT_NEAR(flame_heights[0], 0.08f, 1e-4f);
  EXPECT_NEAR(flame_heights[1], 0.1f, 1e-4f);

  auto lights = w.query<const engine::PointLight&, const engine::Transform&,
                        engine::With<FireLight>, engine::With<GameEntity>>();
  ASSERT_EQ(lights.count(), 1u);
  for (auto [light, t] : lights) {
    EXPECT_FLOAT_EQ(light.range, 14.0f);
    EXPECT_FLOAT_EQ(light.radius, 0.4f);
    EXPECT_FALSE(light.shadows_enabled);
    EXPECT_NEAR(t.translation.y, H + 1.1f, 1e-4f);
  }

  std::set<engine::AssetId> ember_materials, ember_meshes;
  std::vector<std::pair<float, float>> ember_starts;
  for (auto [ember, mesh, mat] :
       w.query<const Ember&, const engine::Mesh3d&, const engine::MeshMaterial3d&,
               engine::With<GameEntity>>()) {
    ember_starts.emplace_back(ember.life, ember.drift);
    ember_meshes.insert(mesh.mesh.id());
    ember_materials.insert(mat.material.id());
    const auto* m = w.resource<engine::Assets<engine::StandardMaterial>>()->get(mat.material);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->unlit);
    EXPECT_EQ(m->alpha_mode, engine::AlphaMode::blend());
    EXPECT_EQ(m->emissive, glm::vec4(4.0f, 1.2f, 0.15f, 1.0f));
    const auto box = w.resource<engine::Assets<engine::Mesh>>()->get(mesh.mesh)->compute_aabb();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->max.x - box->min.x, 0.05f, 1e-6f);
  }
  // Each ember has its own material because its opacity is written there; with a shared one, six
  // embers of different ages would show the same alpha.
  EXPECT_EQ(ember_meshes.size(), 6u);
  EXPECT_EQ(ember_materials.size(), 6u);
  std::sort(ember_starts.begin(), ember_starts.end());
  for (int i = 0; i < 6; ++i) {
    // The lives are spread evenly over one cycle, so the embers do not rise together: the fourth
    // starts at 0.5 with a drift of 7.2.
    EXPECT_NEAR(ember_starts[i].first, i / 6.0f, 1e-6f);
    EXPECT_NEAR(ember_starts[i].second, 2.4f * i, 1e-5f);
  }
}

TEST(Campfire, EveryFrameTheLightFlickersAndTheEmbersMove) {
  FireApp f;
  f.step(0.5);
  auto& w = f.w();
  for (auto light : w.query<const engine::PointLight&, engine::With<FireLight>>())
    EXPECT_FLOAT_EQ(light.intensity, fire_flicker(0.5f));
  for (auto [ember, t, mat] :
       w.query<const Ember&, const engine::Transform&, const engine::MeshMaterial3d&>()) {
    EXPECT_NEAR(t.translation.y, H + 0.35f + 1.7f * ember.life, 1e-4f);
    EXPECT_NEAR(t.scale.x, 1.0f - 0.7f * ember.life, 1e-5f);
    const auto* m = w.resource<engine::Assets<engine::StandardMaterial>>()->get(mat.material);
    EXPECT_NEAR(m->base_color.a, 0.9f * (1.0f - ember.life), 1e-5f);
  }
  // An ember whose material is gone keeps moving.
  auto embers = w.query<engine::Entity, const Ember&, const engine::MeshMaterial3d&>();
  auto first = *embers.begin();
  // The id and life are copied out before the next update changes the component.
  const engine::Entity e = std::get<0>(first);
  const float life_before = std::get<1>(first).life;
  w.resource_mut<engine::Assets<engine::StandardMaterial>>()->remove(std::get<2>(first).material);
  f.step(0.25);
  const float life_after = w.get<Ember>(e)->life;
  // A quarter of a second adds 0.25 * 0.4 = 0.1. Adding 1 and taking the remainder allows for a
  // wrap: from 0.95 to 0.05 the difference is -0.9, which becomes 0.1.
  EXPECT_NEAR(std::fmod(life_after - life_before + 1.0f, 1.0f), 0.1f, 1e-5f);
}

TEST(Campfire, NothingAnimatesOutsideTheWorld) {
  FireApp f;
  f.app.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Characters);
  // The requested state takes effect in an update, so this one must run before the lives are
  // recorded.
  f.app.update();
  auto& w = f.w();
  std::vector<float> lives;
  for (auto ember : w.query<const Ember&>()) lives.push_back(ember.life);
  f.step(0.5);
  std::size_t i = 0;
  // Values are matched by query order, so both loops must visit the embers in the same sequence.
  for (auto ember : w.query<const Ember&>()) EXPECT_FLOAT_EQ(ember.life, lives[i++]);
}

}  // namespace
}  // namespace client
