#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvel {

// The kind of one island tile; the value is its byte.
enum class TileKind : std::uint8_t {
  Water = 0,
  Grass = 1,
  Path = 2,
  Desert = 3,
  Beach = 4,
  Wood = 5,  // bridge decks
  DeadGrass = 6,
  DarkMoss = 7,
  Crag = 8,
  Ash = 9,
  Snow = 10,
  Crypt = 11,
};

// What stands on a tile; `prop_value` reports a tile without prop as 2.
enum class PropKind : std::uint8_t { Tree = 0, Rock = 1 };

inline constexpr std::int32_t MAP_W = 320;  // tiles along x
inline constexpr std::int32_t MAP_H = 576;  // tiles along z
inline constexpr std::int32_t CHEST_TILE_X = 162;
inline constexpr std::int32_t CHEST_TILE_Z = 502;

struct TilePos {
  std::int32_t x = 0;
  std::int32_t z = 0;
  friend bool operator==(const TilePos&, const TilePos&) = default;
};

// The computed map: tiles row by row (tz * 320 + tx), vertices row by row (vz * 321 + vx).
struct BakedMap {
  std::vector<TileKind> tiles;
  std::vector<std::optional<PropKind>> props;
  std::vector<float> tile_heights;
  std::vector<float> vertex_heights;
};

// The one process-wide map, baked on first use (thread-safe) and never changed afterwards.
const BakedMap& baked_map();
// Computes the tables afresh (what the first use of `baked_map` does once).
BakedMap bake_island_map();

bool on_map(std::int32_t tx, std::int32_t tz) noexcept;

TileKind tile_kind(std::int32_t tx, std::int32_t tz);               // Water off the map
float tile_height(std::int32_t tx, std::int32_t tz);                // -0.8 off the map
float vertex_height(std::int32_t vx, std::int32_t vz);              // -0.8 off the grid
std::optional<PropKind> prop_at(std::int32_t tx, std::int32_t tz);  // none off the map
std::uint8_t prop_value(std::optional<PropKind> prop) noexcept;     // 0 tree, 1 rock, 2 none

// Bilinear ground height at a world point on the x-z plane.
float ground_height(float x, float z);

// 576 rows (z) of 320 kinds (x), copied from the baked tiles.
std::vector<std::vector<TileKind>> generate_island();

// A uniformly chosen spawn-plaza tile; advances the wyrand `state` twice (x first, then z).
TilePos random_path_patch_tile(std::uint64_t& state) noexcept;

}  // namespace quorvel
