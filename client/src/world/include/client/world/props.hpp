#pragma once
// The island's trees and rocks, merged per 32 by 32 tile region and per material into one entity
// each. Regions are baked again only where depleted nodes or house tiles changed.

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/core/state.hpp"
#include "client/world/house_size.hpp"
#include "client/world/world_assets.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/gltf/gltf.hpp"

namespace client {

inline constexpr std::int32_t REGION_TILES = 32;
inline constexpr std::int32_t REGION_COLUMNS = 10;
inline constexpr std::int32_t REGION_ROWS = 18;

// A glTF material, or none.
using PropMaterialKey = std::optional<engine::Handle<engine::StandardMaterial>>;

struct PropBake {
  std::map<PropMaterialKey, MaterialHandle> materials;
  std::set<Tile> depleted;
  std::set<Tile> house_tiles;
  bool baked = false;
  // The houses `house_tiles` was derived from.
  HouseListWatch houses;
};

// The region whose props this entity draws.
struct MergedProps {
  std::int32_t rx = 0;
  std::int32_t rz = 0;
  bool operator==(const MergedProps&) const = default;
};

// One material's merged geometry, in world coordinates.
struct MeshParts {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uvs;
  std::vector<std::uint32_t> indices;

  void push(const engine::Mesh& mesh, const glm::mat4& world);
};

using RegionParts = std::map<PropMaterialKey, MeshParts>;

// The stores a bake reads.
struct PropStores {
  const engine::Assets<engine::GltfNode>& nodes;
  const engine::Assets<engine::GltfMesh>& gltf_meshes;
  const engine::Assets<engine::Mesh>& meshes;
};

// The region of a tile, with floor division.
Tile region_of(Tile tile);

// Every tile of every house's footprint grown by one tile.
std::set<Tile> house_tile_set(const quorvel::WorldSnapshot& snapshot);

// Rotation about y by (x XOR 3z) AND 3 quarter turns, at the tile's centre on the ground.
glm::mat4 prop_placement(std::int32_t x, std::int32_t z);

// Collects the props of region (rx, rz); false when an asset some prop needs is not there yet.
bool bake_region(std::int32_t rx, std::int32_t rz, const engine::Gltf& tree,
                 const engine::Gltf& rock, const std::set<Tile>& depleted,
                 const std::set<Tile>& house_tiles, const PropStores& stores, RegionParts& parts);

// Turns each non-empty accumulator into a mesh and a prop entity; materials are cached in `bake`.
void spawn_region_parts(std::int32_t rx, std::int32_t rz, RegionParts&& parts, PropBake& bake,
                        engine::Commands& commands, engine::Assets<engine::Mesh>& meshes,
                        engine::Assets<engine::StandardMaterial>& materials);

void merge_props(engine::Commands commands, engine::ResMut<PropBake> bake,
                 engine::Res<WorldState> world, std::optional<engine::Res<DepletedNodes>> depleted,
                 engine::Res<WorldAssets> assets,
                 engine::Res<engine::Assets<engine::Gltf>> documents,
                 engine::Res<engine::Assets<engine::GltfNode>> nodes,
                 engine::Res<engine::Assets<engine::GltfMesh>> gltf_meshes,
                 engine::ResMut<engine::Assets<engine::Mesh>> meshes,
                 engine::ResMut<engine::Assets<engine::StandardMaterial>> materials,
                 engine::Query<engine::Entity, const MergedProps&> merged);

}  // namespace client
