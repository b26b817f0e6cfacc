/*
 * Builds the campfire and keeps it alive: the scene model, two nested flame meshes with the fire
 * shader, a point light and a ring of recycled embers. CampfirePlugin spawns them on entering the
 * game state and runs animate_campfire on updates while that state lasts. The flicker is a pure
 * function of the clock, whereas an ember's progress is stored in its Ember component and advanced
 * by the frame time.
 */
#include "client/world/campfire.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "client/core/state.hpp"
#include "client/world/scene.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/gltf/scene.hpp"
#include "quorvel/island.hpp"

namespace client {
namespace {

constexpr int FLAME_RINGS = 7;
constexpr int FLAME_SEGMENTS = 12;
constexpr float FULL_TURN = 6.2831855f;
constexpr float EMBER_HALF_EXTENT = 0.025f;
constexpr float EMBER_RISE_PER_SEC = 0.4f;

// Used both for spawning and on each animation pass, so the embers start from the same ground
// height as the model and flames.
float campfire_ground() {
  return quorvel::ground_height(CAMPFIRE_X, CAMPFIRE_Z);
}

engine::StandardMaterial ember_material() {
  engine::StandardMaterial m;
  // The starting colour is replaced by animate_campfire. Blending has to stay on, since the embers
  // fade through their alpha.
  m.base_color = engine::Color::srgb(1.0f, 0.5f, 0.1f, 0.9f);
  m.emissive = {4.0f, 1.2f, 0.15f, 1.0f};
  m.alpha_mode = engine::AlphaMode::blend();
  m.unlit = true;
  return m;
}

engine::PointLight fire_light() {
  engine::PointLight l;
  l.color = engine::Color::srgb(1.0f, 0.55f, 0.18f);
  l.intensity = FIRE_LIGHT_INTENSITY;
  l.range = 14.0f;
  l.radius = 0.4f;
  l.shadows_enabled = false;
  l.shadow_depth_bias = 0.08f;
  l.shadow_normal_bias = 0.6f;
  l.shadow_map_near_z = 0.1f;
  return l;
}

}  // namespace

engine::CustomMaterial FireMaterial::asset() const {
  engine::CustomMaterial m;
  m.source = std::string(SHADER);
  m.alpha_mode = engine::AlphaMode::blend();
  return m;
}

// Makes an open tube of 7 rings with 12 vertices each, 84 in all, without a cap at the bottom. In
// the texture coordinates, u runs around the flame and v from 0 at the base to 1 at the tip.
engine::Mesh flame_mesh(float radius, float height) {
  std::vector<glm::vec3> positions, normals;
  std::vector<glm::vec2> uvs;
  positions.reserve(FLAME_RINGS * FLAME_SEGMENTS);
  normals.reserve(FLAME_RINGS * FLAME_SEGMENTS);
  uvs.reserve(FLAME_RINGS * FLAME_SEGMENTS);
  for (int r = 0; r < FLAME_RINGS; ++r) {
    const float t = static_cast<float>(r) / static_cast<float>(FLAME_RINGS - 1);
    // Closes to a point at the tip; the sine slows the narrowing in the lower half.
    const float ring = radius * std::pow(1.0f - t, 0.7f) * (1.0f + 0.15f * std::sin(3.0f * t));
    // At the tip the ring radius is 0, so its 12 vertices share one point but keep their own
    // normals and u. Halfway up, the factor is about 0.62 * 1.15 = 0.71, so a radius of 0.34 has
    // become about 0.24.
    for (int s = 0; s < FLAME_SEGMENTS; ++s) {
      const float u = static_cast<float>(s) / static_cast<float>(FLAME_SEGMENTS);
      const float theta = u * FULL_TURN;
      const float c = std::cos(theta), sn = std::sin(theta);
      positions.emplace_back(ring * c, height * t, ring * sn);
      normals.emplace_back(c, 0.4f, sn);  // left unnormalised on purpose: the shader sees the lean
      uvs.emplace_back(u, t);
    }
  }
  std::vector<std::uint32_t> indices;
  indices.reserve((FLAME_RINGS - 1) * FLAME_SEGMENTS * 6);
  for (int r = 0; r < FLAME_RINGS - 1; ++r) {
    for (int s = 0; s < FLAME_SEGMENTS; ++s) {
      const auto a = static_cast<std::uint32_t>(FLAME_SEGMENTS * r + s);
      // The modulo joins the last segment to the first instead of running into the next ring. For
      // ring 0 and segment 11, a is 11 and b is 0, giving the triangles (11, 0, 23) and (0, 12,
      // 23).
      const auto b = static_cast<std::uint32_t>(FLAME_SEGMENTS * r + (s + 1) % FLAME_SEGMENTS);
      const auto up = static_cast<std::uint32_t>(FLAME_SEGMENTS);
      indices.insert(indices.end(), {a, b, a + up, b, b + up, a + up});
    }
  }
  engine::Mesh mesh;
  mesh.set_positions(std::move(positions)).set_normals(std::move(normals)).set_uv0(std::move(uvs));
  mesh.set_indices(std::move(indices));
  return mesh;
}

// The two sines together stay within -1 and 1, so the factor moves between 0.76 and 1 and
// FIRE_LIGHT_INTENSITY is the peak, not the mean. Their unrelated speeds keep the pattern from
// visibly repeating.
float fire_flicker(float t) {
  return FIRE_LIGHT_INTENSITY *
         (0.88f + 0.12f * (0.5f * std::sin(11.0f * t) + 0.5f * std::sin(23.7f * t)));
}

EmberPose step_ember(Ember& ember, float t, float dt, float h) {
  // At 0.4 per second, a full rise takes 2.5 seconds. Subtracting 1 rather than resetting to 0
  // keeps the remainder: 0.98 plus a step of 0.04 continues at 0.02.
  ember.life += EMBER_RISE_PER_SEC * dt;
  // One wrap per frame: a long frame leaves the ember high for that frame and it returns next time.
  if (ember.life > 1.0f) ember.life -= 1.0f;
  const float life = ember.life;
  // Sway, height, size and opacity follow from life, so an ember starts near the middle and
  // spreads as it climbs. At life 0.5 it is 1.2 above the ground, at scale 0.65 and alpha 0.45. At
  // life 1 the alpha is 0, which hides the jump back down.
  EmberPose p;
  p.translation = {CAMPFIRE_X + 0.1f * life * std::sin(1.3f * t + ember.drift),
                   h + 0.35f + 1.7f * life,
                   CAMPFIRE_Z + 0.08f * life * std::cos(1.7f * t + 1.3f * ember.drift)};
  p.scale = 1.0f - 0.7f * life;
  p.base_color_srgb = {1.0f, 0.5f + 0.3f * (1.0f - life), 0.1f, 0.9f * (1.0f - life)};
  return p;
}

void spawn_campfire(engine::Commands commands, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
                    engine::ResMut<engine::Assets<engine::CustomMaterial>> fire_materials,
                    engine::ResMut<engine::Assets<engine::StandardMaterial>> materials,
                    engine::Res<WorldAssets> assets) {
  const float h = campfire_ground();
  commands.spawn(GameEntity{}, engine::SceneRoot{assets->campfire_scene},
                 engine::Transform::from_xyz(CAMPFIRE_X, h, CAMPFIRE_Z),
                 engine::Visibility::Inherited);

  struct Flame {
    float radius, height, lift;
  };
  // The smaller flame stands inside the larger one; both are drawn blended.
  for (const Flame f : {Flame{0.34f, 1.15f, 0.1f}, Flame{0.2f, 0.65f, 0.08f}}) {
    commands.spawn(GameEntity{}, engine::Mesh3d{meshes->add(flame_mesh(f.radius, f.height))},
                   engine::CustomMaterial3d{fire_materials->add(FireMaterial{}.asset())},
                   engine::Transform::from_xyz(CAMPFIRE_X, h + f.lift, CAMPFIRE_Z),
                   engine::Visibility::Inherited);
  }

  // The FireLight marker is what animate_campfire selects by; a light without it would not
  // flicker.
  commands.spawn(GameEntity{}, FireLight{}, fire_light(),
                 engine::Transform::from_xyz(CAMPFIRE_X, h + 1.1f, CAMPFIRE_Z));

  for (int i = 0; i < EMBER_COUNT; ++i) {
    const float fi = static_cast<float>(i);
    const float edge = 2.0f * EMBER_HALF_EXTENT;
    // Starting lives are spaced evenly over the rise, so the embers form a steady stream instead
    // of one burst, and the differing drift keeps their sway out of step. Each gets its own
    // material, because the fade is written into the material and a shared one would give them all
    // the same colour.
    commands.spawn(GameEntity{}, Ember{fi / static_cast<float>(EMBER_COUNT), 2.4f * fi},
                   engine::Mesh3d{meshes->add(engine::Mesh::box(edge, edge, edge))},
                   engine::MeshMaterial3d{materials->add(ember_material())},
                   engine::Transform::from_xyz(CAMPFIRE_X, h, CAMPFIRE_Z),
                   engine::Visibility::Inherited);
  }
}

void animate_campfire(
    engine::Res<engine::Time> time,
    engine::Query<engine::PointLight&, engine::With<FireLight>> lights,
    engine::Query<Ember&, engine::Transform&, const engine::MeshMaterial3d&> embers,
    engine::ResMut<engine::Assets<engine::StandardMaterial>> materials) {
  const float t = time->elapsed_secs();
  // The frame time moves the embers upward; the absolute time above only shapes the sway and the
  // flicker.
  const float dt = time->delta_secs();
  const float intensity = fire_flicker(t);
  for (auto light : lights) light->intensity = intensity;

  const float h = campfire_ground();
  for (auto [ember, transform, material] : embers) {
    const EmberPose pose = step_ember(*ember, t, dt, h);
    transform->translation = pose.translation;
    transform->scale = glm::vec3(pose.scale);
    // If the material is no longer in the store, only the colour update is skipped; the ember has
    // already been moved and scaled.
    if (engine::StandardMaterial* m = materials->get_mut(material.material))
      m->base_color = engine::Color::srgb(pose.base_color_srgb.r, pose.base_color_srgb.g,
                                          pose.base_color_srgb.b, pose.base_color_srgb.a);
  }
}

void CampfirePlugin::build(engine::App& app) {
  app.add_systems(engine::OnEnter(AppState::Game), engine::system(spawn_campfire));
  app.add_systems(engine::Update,
                  engine::system(animate_campfire).run_if(engine::in_state(AppState::Game)));
}

}  // namespace client
