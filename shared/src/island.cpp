/*
 * Generates the fixed island map from rectangles and arithmetic and answers tile, prop and height
 * queries on it. compute_kind classifies a tile, and from that kind compute_prop and water_height
 * derive the rest. bake_tables runs them over the whole map, then derives corner heights from the
 * finished tile tables. baked_map keeps one such result for the process, and the query functions
 * read from it. Coordinates off the map yield water, no prop and OFF_MAP_HEIGHT.
 */
#include "quorvel/island.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "quorvel/rng.hpp"

namespace quorvel {
namespace {

constexpr float OFF_MAP_HEIGHT = -0.8f;
constexpr std::int32_t GRID_W = MAP_W + 1;
constexpr std::int32_t GRID_H = MAP_H + 1;

// x0, z0, width, depth; covers x0 <= x < x0 + width and z0 <= z < z0 + depth.
struct Rect {
  std::int32_t x0, z0, w, d;
  constexpr bool contains(std::int32_t x, std::int32_t z) const {
    return x >= x0 && x < x0 + w && z >= z0 && z < z0 + d;
  }
  // Chebyshev distance from a tile to the nearest tile of the rectangle (0 inside).
  constexpr std::int32_t distance(std::int32_t x, std::int32_t z) const {
    const std::int32_t x1 = x0 + w - 1, z1 = z0 + d - 1;
    const std::int32_t dx = std::max({x0 - x, x - x1, 0});
    const std::int32_t dz = std::max({z0 - z, z - z1, 0});
    return std::max(dx, dz);
  }
};

// The plaza spans x 156 to 163, and the two roads meet it without a gap at x 155 and 164. Moving
// one rectangle means moving its neighbours and the bridges that continue the roads.
constexpr Rect PLAZA{156, 494, 8, 8};
constexpr Rect ROAD_WEST{72, 496, 84, 2};
constexpr Rect ROAD_EAST{164, 496, 84, 2};
constexpr Rect MAIN_BOX{64, 320, 192, 192};
constexpr Rect SMALL_ISLAND{136, 524, 48, 36};
constexpr std::int32_t ZONE_ROWS = 12;
constexpr std::int32_t ZONE_SIZE = 30;
constexpr std::array<std::int32_t, 2> ZONE_X0{28, 262};

// Row 0 starts at z 482 and row 11 at z 42. Zones are 30 tiles deep, which leaves 10 tiles of gap
// between rows.
constexpr std::int32_t zone_z0(std::int32_t row) {
  return 482 - 40 * row;
}

// Bridges reach two tiles into the zones they join: for i = 0 the span is z 470 to 483, while the
// gap between rows 1 and 0 is only z 472 to 481. The first two continue the roads, the loop links
// neighbouring zone rows on both sides, and the last leads to the small island.
constexpr std::array<Rect, 25> make_bridges() {
  std::array<Rect, 25> r{};
  r[0] = {56, 496, 16, 2};
  r[1] = {248, 496, 16, 2};
  for (std::int32_t i = 0; i <= 10; ++i) {
    r[2 + 2 * i] = {42, 470 - 40 * i, 2, 14};
    r[3 + 2 * i] = {276, 470 - 40 * i, 2, 14};
  }
  r[24] = {159, 504, 2, 22};
  return r;
}

// Strips around the bridges, two, three or five tiles wider on either side. They are consulted
// only for tiles already classed as water, so overlapping land has no effect.
constexpr std::array<Rect, 25> make_shallows() {
  std::array<Rect, 25> r{};
  r[0] = {56, 494, 16, 6};
  r[1] = {248, 494, 16, 6};
  for (std::int32_t i = 0; i <= 10; ++i) {
    r[2 + 2 * i] = {39, 471 - 40 * i, 8, 13};
    r[3 + 2 * i] = {273, 471 - 40 * i, 8, 13};
  }
  r[24] = {154, 504, 12, 22};
  return r;
}

constexpr auto BRIDGES = make_bridges();
constexpr auto SHALLOWS = make_shallows();

// Smallest rectangle around them all; in_any uses it to turn away most tiles without testing 25
// rectangles.
constexpr Rect bounding_box(const std::array<Rect, 25>& rects) {
  std::int32_t x0 = rects[0].x0, z0 = rects[0].z0, x1 = x0 + rects[0].w, z1 = z0 + rects[0].d;
  for (const Rect& r : rects) {
    x0 = std::min(x0, r.x0);
    z0 = std::min(z0, r.z0);
    x1 = std::max(x1, r.x0 + r.w);
    z1 = std::max(z1, r.z0 + r.d);
  }
  return {x0, z0, x1 - x0, z1 - z0};
}

constexpr Rect BRIDGES_BOX = bounding_box(BRIDGES);
constexpr Rect SHALLOWS_BOX = bounding_box(SHALLOWS);

bool in_any(const std::array<Rect, 25>& rects, const Rect& box, std::int32_t x, std::int32_t z) {
  if (!box.contains(x, z)) return false;
  return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(x, z); });
}

// The first match wins, so order matters. Roads lie inside the main grass area and bridge ends lie
// on zone beaches; both must be tested before the land beneath them.
TileKind compute_kind(std::int32_t x, std::int32_t z) {
  if (PLAZA.contains(x, z)) return TileKind::Path;
  if (ROAD_WEST.contains(x, z) || ROAD_EAST.contains(x, z)) return TileKind::Path;
  if (in_any(BRIDGES, BRIDGES_BOX, x, z)) return TileKind::Wood;
  if (x >= 28) {
    // Zone rows are 40 tiles apart, so the only candidate row follows from z.
    const std::int32_t from_top = 511 - z;
    // Negative values need their own test, because integer division would round -1 / 40 to 0 and
    // pick row 0 for z = 512.
    const std::int32_t row = from_top >= 0 ? from_top / 40 : -1;
    if (row >= 0 && row < ZONE_ROWS) {
      const std::int32_t z0 = zone_z0(row);
      for (const std::int32_t x0 : ZONE_X0) {
        if (x < x0 || x > x0 + 29 || z < z0 || z > z0 + 29) continue;
        const std::int32_t dx = x - x0, dz = z - z0;
        // Distance to the nearest zone edge, so the outer two tiles become a beach rim.
        const std::int32_t e = std::min({dx, dz, 29 - dx, 29 - dz});
        if (e < 2) return TileKind::Beach;
        if (dx >= 10 && dx <= 19 && dz >= 10 && dz <= 19) return TileKind::Desert;
        // Rows 6 to 11 use the row number itself as the TileKind value. Renumbering that enum
        // changes the terrain of these zones.
        return row < 6 ? TileKind::Grass : static_cast<TileKind>(row);
      }
    }
    if (SMALL_ISLAND.contains(x, z)) {
      const std::int32_t e = std::min({x - 136, z - 524, 183 - x, 559 - z});
      if (e < 2) return TileKind::Beach;
      return (z >= 529 && z <= 532 && x >= 139) ? TileKind::Path : TileKind::Grass;
    }
  }
  // Depth inside the main box, negative outside it. At mid-height, x = 70 gives 6 and is beach, x
  // = 72 gives 8 and is grass, and anything below 6 is water.
  const std::int32_t e = std::min({z - 320, x - 64, 255 - x, 511 - z});
  if (e >= 8) return TileKind::Grass;
  if (e >= 6) return TileKind::Beach;
  return TileKind::Water;
}

std::optional<PropKind> compute_prop(std::int32_t x, std::int32_t z, TileKind kind) {
  if (x == CHEST_TILE_X && z == CHEST_TILE_Z) return std::nullopt;
  // The small island and a margin of one tile around it stay free of props.
  if (z >= 523 && z <= 560 && x >= 135 && x <= 184) return std::nullopt;
  // Wrapping 32-bit hash; the absolute value of the most negative number stays 2^31.
  const std::uint32_t h =
      (static_cast<std::uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<std::uint32_t>(z) * 40503u);
  const std::uint32_t magnitude = (h & 0x80000000u) ? (0u - h) : h;
  // The value depends on the coordinates alone, so every bake places the same props. For (1, 0)
  // the hash is 2654435761, its magnitude 1640531535 and v is 535, which means no prop even on
  // grass.
  const std::uint32_t v = magnitude % 1000u;
  switch (kind) {
    case TileKind::Grass:
      if (v < 14) return PropKind::Tree;
      if (v < 28) return PropKind::Rock;
      return std::nullopt;
    case TileKind::Desert:
    case TileKind::Crag:
    case TileKind::Ash:
    case TileKind::Crypt:
      if (v < 10) return PropKind::Rock;
      return std::nullopt;
    case TileKind::DeadGrass:
    case TileKind::DarkMoss:
      if (v < 6) return PropKind::Tree;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Depth grows with the distance from land in four steps, from -0.2 to -0.8, the last being equal
// to OFF_MAP_HEIGHT. Shallows are a flat -0.25.
float water_height(std::int32_t x, std::int32_t z) {
  if (in_any(SHALLOWS, SHALLOWS_BOX, x, z)) return -0.25f;
  std::int32_t n;
  if (MAIN_BOX.contains(x, z)) {
    // Beach starts at depth 6 inside the box, so this counts tiles to it. The other branch can
    // ignore the main box: its outer six tiles are water, which puts its beach at least 7 tiles
    // away, beyond the clamp at 4.
    n = 6 - std::min({z - 320, x - 64, 255 - x, 511 - z});
  } else {
    n = SMALL_ISLAND.distance(x, z);
    // The nearest zone lies in the row nearest to z or one of its neighbours.
    const std::int32_t near = std::clamp((511 - z) / 40, 0, ZONE_ROWS - 1);
    for (std::int32_t row = std::max(near - 1, 0); row <= std::min(near + 1, ZONE_ROWS - 1); ++row)
      for (const std::int32_t x0 : ZONE_X0)
        n = std::min(n, Rect{x0, zone_z0(row), ZONE_SIZE, ZONE_SIZE}.distance(x, z));
  }
  n = std::clamp(n, 1, 4);
  return (static_cast<float>(n) * -0.25f) * 0.8f;
}

BakedMap bake_tables() {
  BakedMap m;
  const std::size_t tiles = static_cast<std::size_t>(MAP_W) * MAP_H;
  m.tiles.resize(tiles);
  m.props.resize(tiles);
  m.tile_heights.resize(tiles);
  for (std::int32_t z = 0; z < MAP_H; ++z) {
    for (std::int32_t x = 0; x < MAP_W; ++x) {
      const std::size_t i = static_cast<std::size_t>(z) * MAP_W + x;
      const TileKind kind = compute_kind(x, z);
      m.tiles[i] = kind;
      m.props[i] = compute_prop(x, z, kind);
      m.tile_heights[i] = kind == TileKind::Water  ? water_height(x, z)
                          : kind == TileKind::Wood ? 0.2f
                                                   : 0.5f;
    }
  }
  // Vertices are tile corners, hence one more per axis than tiles. This pass reads the tile tables
  // and has to run after they are complete.
  m.vertex_heights.resize(static_cast<std::size_t>(GRID_W) * GRID_H);
  for (std::int32_t vz = 0; vz < GRID_H; ++vz) {
    for (std::int32_t vx = 0; vx < GRID_W; ++vx) {
      // Starts at land height; a corner then takes the lowest of its non-wood tiles, so shores
      // slope down towards the water.
      float lowest = 0.5f;
      int wood = 0;
      const std::array<TilePos, 4> around{{{vx - 1, vz - 1}, {vx, vz - 1}, {vx - 1, vz}, {vx, vz}}};
      for (const TilePos& t : around) {
        if (!on_map(t.x, t.z)) {
          lowest = std::min(lowest, OFF_MAP_HEIGHT);
          continue;
        }
        const std::size_t i = static_cast<std::size_t>(t.z) * MAP_W + t.x;
        if (m.tiles[i] == TileKind::Wood) {
          ++wood;
        } else {
          lowest = std::min(lowest, m.tile_heights[i]);
        }
      }
      float h = lowest;
      // Wood tiles are left out of lowest, so a corner among four of them would otherwise stay at
      // 0.5.
      if (wood == 4) {
        h = 0.2f;
      } else if (wood > 0) {
        // Keeps bridge edges at deck height above water: with shallows at -0.25 the corner is 0.2.
        // Where the bridge meets land at 0.5, the corner stays at 0.5.
        h = std::max(lowest, 0.2f);
      }
      m.vertex_heights[static_cast<std::size_t>(vz) * GRID_W + vx] = h;
    }
  }
  return m;
}

// Vertex lookup over 64-bit coordinates so neighbours of saturated indexes stay off the grid.
float vertex_height_wide(std::int64_t vx, std::int64_t vz) {
  if (vx < 0 || vz < 0 || vx >= GRID_W || vz >= GRID_H) return OFF_MAP_HEIGHT;
  return baked_map()
      .vertex_heights[static_cast<std::size_t>(vz) * GRID_W + static_cast<std::size_t>(vx)];
}

// floor() to a 32-bit integer, saturating at the ends; NaN gives 0.
std::int32_t floor_to_i32(float v) {
  if (std::isnan(v)) return 0;
  const float f = std::floor(v);
  if (f <= static_cast<float>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  // The largest 32-bit integer has no exact float, so the test uses 2^31; any float below it
  // converts without overflow.
  if (f >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(f);
}

std::size_t tile_index(std::int32_t tx, std::int32_t tz) {
  return static_cast<std::size_t>(tz) * MAP_W + static_cast<std::size_t>(tx);
}

}  // namespace

const BakedMap& baked_map() {
  // Baked on the first call and shared from then on. bake_tables must not call queries that come
  // back here, such as tile_kind, because re-entering this initialisation is undefined behaviour.
  static const BakedMap map = bake_tables();
  return map;
}

// Runs the whole bake again and returns an independent copy; use baked_map for ordinary lookups.
BakedMap bake_island_map() {
  return bake_tables();
}

bool on_map(std::int32_t tx, std::int32_t tz) noexcept {
  return tx >= 0 && tz >= 0 && tx < MAP_W && tz < MAP_H;
}

TileKind tile_kind(std::int32_t tx, std::int32_t tz) {
  return on_map(tx, tz) ? baked_map().tiles[tile_index(tx, tz)] : TileKind::Water;
}

float tile_height(std::int32_t tx, std::int32_t tz) {
  return on_map(tx, tz) ? baked_map().tile_heights[tile_index(tx, tz)] : OFF_MAP_HEIGHT;
}

float vertex_height(std::int32_t vx, std::int32_t vz) {
  return vertex_height_wide(vx, vz);
}

std::optional<PropKind> prop_at(std::int32_t tx, std::int32_t tz) {
  return on_map(tx, tz) ? baked_map().props[tile_index(tx, tz)] : std::nullopt;
}

// No prop is encoded as 2, so a PropKind with that value could not be told apart from it.
std::uint8_t prop_value(std::optional<PropKind> prop) noexcept {
  return prop ? static_cast<std::uint8_t>(*prop) : std::uint8_t{2};
}

// Blends the four corners of the cell around the point. At x = 10.25, z = 20.5 the weights are
// 0.375 for h00 and h01 and 0.125 for h10 and h11.
float ground_height(float x, float z) {
  const std::int32_t ix = floor_to_i32(x);
  const std::int32_t iz = floor_to_i32(z);
  // Widened so that adding 1 to a saturated index cannot overflow; such corners read as off the
  // map.
  const std::int64_t wx = ix, wz = iz;
  const std::vector<float>& grid = baked_map().vertex_heights;
  auto at = [&grid](std::int64_t vx, std::int64_t vz) {
    if (vx < 0 || vz < 0 || vx >= GRID_W || vz >= GRID_H) return OFF_MAP_HEIGHT;
    return grid[static_cast<std::size_t>(vz * GRID_W + vx)];
  };
  const float h00 = at(wx, wz);
  const float h10 = at(wx + 1, wz);
  const float h01 = at(wx, wz + 1);
  const float h11 = at(wx + 1, wz + 1);
  const float fx = x - static_cast<float>(ix);
  const float fz = z - static_cast<float>(iz);
  float s = (h00 * (1.0f - fx)) * (1.0f - fz);
  s = (h10 * fx) * (1.0f - fz) + s;
  s = ((1.0f - fx) * h01) * fz + s;
  return (fx * h11) * fz + s;
}

// Copies the tiles into one vector per z, so the result is indexed [z][x].
std::vector<std::vector<TileKind>> generate_island() {
  const BakedMap& m = baked_map();
  std::vector<std::vector<TileKind>> rows;
  rows.reserve(MAP_H);
  for (std::int32_t z = 0; z < MAP_H; ++z) {
    const auto first = m.tiles.begin() + static_cast<std::ptrdiff_t>(tile_index(0, z));
    rows.emplace_back(first, first + MAP_W);
  }
  return rows;
}

// The shift leaves 3 bits, 0 to 7, which matches the 8 by 8 plaza: x 156 to 163, z 494 to 501.
// Resizing PLAZA means changing the shift too. Each call advances state twice, x first.
TilePos random_path_patch_tile(std::uint64_t& state) noexcept {
  const auto a = static_cast<std::int32_t>(static_cast<std::uint32_t>(wyrand_next(state)) >> 29);
  const auto b = static_cast<std::int32_t>(static_cast<std::uint32_t>(wyrand_next(state)) >> 29);
  return {PLAZA.x0 + a, PLAZA.z0 + b};
}

}  // namespace quorvel
