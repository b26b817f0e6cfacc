#pragma once
// The island's ground, built at run time from the shared map: 5 by 9 chunks of 64 by 64 tiles with
// one mesh per tile kind present, bridge posts and rails, the water surface and the sea floor.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/core/state.hpp"
#include "client/world/world_assets.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/ecs/ecs.hpp"
#include "quorvel/dense_map.hpp"
#include "quorvel/island.hpp"

namespace client {

inline constexpr std::int32_t CHUNK_TILES = 64;
inline constexpr std::int32_t CHUNK_COLUMNS = 5;  // along x
inline constexpr std::int32_t CHUNK_ROWS = 9;     // along z

// One chunk's mesh of one tile kind; a chunk has one entity per kind present.
struct TerrainChunk {
  std::int32_t cx = 0;
  std::int32_t cz = 0;
  bool operator==(const TerrainChunk&) const = default;
};

struct WaterSurface {};

// Keyed per process: the tiles come from the server's houses.
struct TileHash {
  std::size_t operator()(const Tile& t) const noexcept {
    return quorvel::keyed_hash((std::uint64_t(std::uint32_t(t.first)) << 32) |
                               std::uint32_t(t.second));
  }
};
using TileSet = std::unordered_set<Tile, TileHash>;

// The map as the builders read it: tile kinds row by row (z * width + x) and the heights of the
// (width + 1) by (height + 1) grid vertices row by row. Off the map a tile is water and a vertex
// -0.8.
struct IslandView {
  std::span<const quorvel::TileKind> tiles;
  std::span<const float> vertex_heights;
  std::int32_t width = 0;
  std::int32_t height = 0;

  static IslandView baked();

  quorvel::TileKind tile_kind(std::int32_t x, std::int32_t z) const {
    if (x < 0 || z < 0 || x >= width || z >= height) return quorvel::TileKind::Water;
    return tiles[static_cast<std::size_t>(z) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)];
  }
  float vertex_height(std::int32_t x, std::int32_t z) const {
    if (x < 0 || z < 0 || x > width || z > height) return OFF_MAP_HEIGHT;
    return vertex_heights[static_cast<std::size_t>(z) * static_cast<std::size_t>(width + 1) +
                          static_cast<std::size_t>(x)];
  }

  static constexpr float OFF_MAP_HEIGHT = -0.8f;
};

// The four vertex and index lists of a mesh being built.
struct MeshLists {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uvs;
  std::vector<std::uint32_t> indices;

  engine::Mesh into_mesh() &&;
};

// Appends an axis-aligned box from `lo` to `hi`, six faces of four vertices.
void push_cuboid(std::vector<glm::vec3>& positions, std::vector<glm::vec3>& normals,
                 std::vector<glm::vec2>& uvs, std::vector<std::uint32_t>& indices, glm::vec3 lo,
                 glm::vec3 hi);

// The mesh of one tile kind in one chunk; tiles in `paved` count as path. None when no tile of the
// chunk has that kind.
std::optional<engine::Mesh> build_chunk_mesh(std::int32_t cx, std::int32_t cz,
                                             quorvel::TileKind kind, const TileSet& paved);
std::optional<engine::Mesh> build_chunk_mesh(const IslandView& map, std::int32_t cx,
                                             std::int32_t cz, quorvel::TileKind kind,
                                             const TileSet& paved);

// Quads of 2 by 2 tiles at sea level wherever the ground of a cell comes near it, over the map and
// a 12-tile margin.
engine::Mesh build_water_mesh(const IslandView& map = IslandView::baked());
// One quad under the whole water area.
engine::Mesh build_sea_floor_mesh(const IslandView& map = IslandView::baked());

// Spawns every chunk mesh, the water surface and the sea floor as game entities.
void spawn_terrain(engine::Commands& commands, engine::Assets<engine::Mesh>& meshes,
                   const WorldAssets& assets);

}  // namespace client
