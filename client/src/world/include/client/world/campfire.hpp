#pragma once
// The island's campfire: its model, two flame cones drawn with the fire shader, a flickering point
// light and six rising embers. Spawned on entering the world, animated while in it.

#include <string_view>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "client/world/world_assets.hpp"
#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"

namespace client {

// The fire's spot on the ground plane (world x, z).
inline constexpr float CAMPFIRE_X = 160.0f;
inline constexpr float CAMPFIRE_Z = 498.0f;
inline constexpr float FIRE_LIGHT_INTENSITY = 28000.0f;
inline constexpr int EMBER_COUNT = 6;

// The flames' material: no parameters of its own, blended; the shader file draws and moves the
// flame from the mesh's positions, normals and texture coordinates.
struct FireMaterial {
  static constexpr std::string_view SHADER = "shaders/campfire.mat";
  engine::CustomMaterial asset() const;
};

// Marker of the campfire's point light.
struct FireLight {};

struct Ember {
  float life = 0.0f;   // 0 at the bottom, wraps after 1
  float drift = 0.0f;  // phase of the sideways drift, radians
};

// A flame's surface of revolution: seven rings of twelve vertices from a base ring of `radius` up
// to a point at `height`; front faces turned towards the axis.
engine::Mesh flame_mesh(float radius, float height);

// The light's intensity at `t` seconds of running time.
float fire_flicker(float t);

// Where one ember is drawn and how it looks after a step.
struct EmberPose {
  glm::vec3 translation;
  float scale;
  glm::vec4 base_color_srgb;  // with alpha
};
// Advances `ember` by `dt` (wrapping once past 1) and places it for time `t` over ground height
// `h`.
EmberPose step_ember(Ember& ember, float t, float dt, float h);

void spawn_campfire(engine::Commands commands, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
                    engine::ResMut<engine::Assets<engine::CustomMaterial>> fire_materials,
                    engine::ResMut<engine::Assets<engine::StandardMaterial>> materials,
                    engine::Res<WorldAssets> assets);

void animate_campfire(
    engine::Res<engine::Time> time,
    engine::Query<engine::PointLight&, engine::With<FireLight>> lights,
    engine::Query<Ember&, engine::Transform&, const engine::MeshMaterial3d&> embers,
    engine::ResMut<engine::Assets<engine::StandardMaterial>> materials);

// Spawns the campfire on entering the world and animates it while there.
class CampfirePlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
