#pragma once
// Paths under and around placed houses: the terrain chunks holding a tile whose paving changed are
// built again from the map with the houses' tiles drawn as path.

#include <set>
#include <span>

#include "client/core/state.hpp"
#include "client/world/paved_tiles.hpp"
#include "client/world/terrain.hpp"
#include "client/world/world_assets.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/ecs/ecs.hpp"
#include "quorvel/snapshot.hpp"

namespace client {

// Every land tile of every house's footprint grown by one tile; water and off-map tiles stay.
std::set<Tile> paved_tiles(std::span<const quorvel::HouseSnapshot> houses);
std::set<Tile> paved_tiles(std::span<const quorvel::HouseSnapshot> houses, const IslandView& map);

// The chunks (cx, cz) holding a tile that is in exactly one of the two sets.
std::set<Tile> chunks_to_rebuild(const std::set<Tile>& before, const std::set<Tile>& after);

void rebake_house_paths(engine::Commands commands, engine::ResMut<PavedTiles> paved,
                        engine::Res<WorldState> world, engine::Res<WorldAssets> assets,
                        engine::Query<engine::Entity, const TerrainChunk&> chunks,
                        engine::ResMut<engine::Assets<engine::Mesh>> meshes);

}  // namespace client
