/*
 * Turns ground coordinates into world positions, and fills and empties the game scene. Setup
 * spawns two directional lights, sets the ambient light as a resource and hands the rest to the
 * terrain spawner. Teardown finds entities by their GameEntity tag alone, so a root spawned for
 * the game without it would stay behind.
 */
#include "client/world/scene.hpp"

#include <cmath>

#include "client/core/bounds.hpp"
#include "client/world/sun_light.hpp"
#include "client/world/terrain.hpp"
#include "engine/app/transform.hpp"
#include "engine/render/components.hpp"
#include "quorvel/island.hpp"

namespace client {

glm::vec3 tile_to_world(float x, float z) {
  return {x, quorvel::ground_height(x, z), z};
}

std::optional<glm::vec3> server_ground_point(float x, float z) {
  // Tested before the height lookup, so coordinates that plausible_ground refuses never reach
  // ground_height.
  if (!plausible_ground(x, z)) return std::nullopt;
  const glm::vec3 p = tile_to_world(x, z);
  // The height can still come out infinite or NaN; the caller then gets nullopt, not a point that
  // would spoil a transform.
  if (!std::isfinite(p.y)) return std::nullopt;
  return p;
}

void setup_game(engine::Commands commands, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
                engine::Res<WorldAssets> assets) {
  commands.spawn(GameEntity{}, sun_light(), sun_cascades(),
                 engine::Transform::from_rotation(sun_rotation()));
  commands.spawn(GameEntity{}, fill_light(), engine::Transform::from_rotation(fill_rotation()));
  commands.insert_resource(island_ambient());
  spawn_terrain(commands, *meshes, *assets);
}

void teardown_game(engine::Commands commands,
                   engine::Query<engine::Entity, engine::With<GameEntity>> scene,
                   engine::ResMut<CameraZoom> zoom, engine::ResMut<MoveInput> move,
                   engine::ResMut<PavedTiles> paved, engine::ResMut<PlacingDeed> placing,
                   engine::ResMut<PropBake> props,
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
  *props = PropBake{};  // its material copies go with the merged props
  // These four resources may be absent. The first star opens the optional, the second reaches the
  // resource.
  if (labels) **labels = WorldLabels{};
  if (house) (*house)->tile.reset();
  if (admin) (*admin)->built = AdminState::NOTHING_BUILT;
  if (focus) (*focus)->entity.reset();
}

}  // namespace client
