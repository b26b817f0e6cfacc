#include "client/world/scene.hpp"

#include <cmath>

#include "client/core/bounds.hpp"
#include "client/core/euler.hpp"
#include "client/world/terrain.hpp"
#include "engine/app/transform.hpp"
#include "engine/render/components.hpp"
#include "quorvel/island.hpp"

namespace client {
namespace {

engine::CascadeShadowConfig sun_cascades() {
  engine::CascadeShadowConfig c;
  c.num_cascades = 1;
  c.minimum_distance = 0.1f;
  c.maximum_distance = 90.0f;
  c.first_cascade_far_bound = 10.0f;
  c.overlap_proportion = 0.2f;
  return c;
}

engine::DirectionalLight directional(engine::Color colour, float lux, bool shadows) {
  engine::DirectionalLight l;
  l.color = colour;
  l.illuminance = lux;
  l.shadows_enabled = shadows;
  l.shadow_depth_bias = 0.02f;
  l.shadow_normal_bias = 1.8f;
  return l;
}

}  // namespace

glm::vec3 tile_to_world(float x, float z) {
  return {x, quorvel::ground_height(x, z), z};
}

std::optional<glm::vec3> server_ground_point(float x, float z) {
  if (!plausible_ground(x, z)) return std::nullopt;
  const glm::vec3 p = tile_to_world(x, z);
  if (!std::isfinite(p.y)) return std::nullopt;
  return p;
}

void setup_game(engine::Commands commands, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
                engine::Res<WorldAssets> assets) {
  commands.spawn(GameEntity{}, directional(engine::Color::srgb(1.0f, 0.87f, 0.7f), 5500.0f, true),
                 sun_cascades(), engine::Transform::from_rotation(quat_yxz(-0.6f, -0.9f, 0.0f)));
  // The renderer draws one directional light with shadows and folds this one into the ambient
  // light.
  commands.spawn(GameEntity{}, directional(engine::Color::srgb(0.55f, 0.63f, 0.8f), 1300.0f, false),
                 engine::Transform::from_rotation(quat_yxz(2.4f, -0.5f, 0.0f)));
  commands.insert_resource(
      engine::AmbientLight{engine::Color::srgb(0.3f, 0.36f, 0.48f), 70.0f, true});
  spawn_terrain(commands, *meshes, *assets);
}

void teardown_game(engine::Commands commands,
                   engine::Query<engine::Entity, engine::With<GameEntity>> scene,
                   engine::ResMut<CameraZoom> zoom, engine::ResMut<MoveInput> move,
                   engine::ResMut<PavedTiles> paved, engine::ResMut<PlacingDeed> placing,
                   std::optional<engine::ResMut<WorldLabels>> labels,
                   std::optional<engine::ResMut<SelectedHouse>> house,
                   std::optional<engine::ResMut<AdminState>> admin,
                   std::optional<engine::ResMut<TextFocus>> focus) {
  for (const engine::Entity e : scene) commands.entity(e).despawn();
  // Every write below marks the resource changed, also where it already held the default.
  zoom->zoom = 1.0f;
  move->direction = {0.0f, 0.0f};
  *paved = PavedTiles{};
  *placing = PlacingDeed{};
  if (labels) **labels = WorldLabels{};
  if (house) (*house)->tile.reset();
  if (admin) (*admin)->built = AdminState::NOTHING_BUILT;
  if (focus) (*focus)->entity.reset();
}

}  // namespace client
