#pragma once
// Building the game scene on entering the world and removing it on leaving.

#include <optional>

#include <glm/vec3.hpp>

#include "client/core/state.hpp"
#include "client/world/camera.hpp"
#include "client/world/movement.hpp"
#include "client/world/paved_tiles.hpp"
#include "client/world/placing_deed.hpp"
#include "client/world/props.hpp"
#include "client/world/world_assets.hpp"
#include "client/world/world_labels.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/ecs/ecs.hpp"

namespace client {

// Every top-level entity of the running game scene; leaving the world despawns them all.
struct GameEntity {};

// The point on the island's ground under (x, z).
glm::vec3 tile_to_world(float x, float z);

// The same for a position from the server, or none where nothing can stand: beyond the plausible
// range of `core/bounds.hpp` (non-finite positions included) or on a ground height that is not a
// number.
std::optional<glm::vec3> server_ground_point(float x, float z);

// Lights, ambient light and the island.
void setup_game(engine::Commands commands, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
                engine::Res<WorldAssets> assets);

// Despawns the scene and resets what one stay in the world set. The display's and the core's
// resources are optional: a scene that was partly built still goes.
void teardown_game(engine::Commands commands,
                   engine::Query<engine::Entity, engine::With<GameEntity>> scene,
                   engine::ResMut<CameraZoom> zoom, engine::ResMut<MoveInput> move,
                   engine::ResMut<PavedTiles> paved, engine::ResMut<PlacingDeed> placing,
                   engine::ResMut<PropBake> props,
                   std::optional<engine::ResMut<WorldLabels>> labels,
                   std::optional<engine::ResMut<SelectedHouse>> house,
                   std::optional<engine::ResMut<AdminState>> admin,
                   std::optional<engine::ResMut<TextFocus>> focus);

}  // namespace client
