/*
 * Builds the ground, bridge, water and sea floor geometry from a grid of tile kinds and vertex
 * heights, then spawns it. Chunk building selects tiles of one kind and appends each as a quad to
 * a MeshLists, which is finally moved into an engine mesh. The append helpers number their
 * vertices from the current length of the lists, so many shapes can share one set. Positions are
 * already in world coordinates, which is why the spawned entities keep a default transform.
 */
#include "client/world/terrain.hpp"

#include "client/core/bounds.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "client/world/scene.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/render/components.hpp"

namespace client {
namespace {

using quorvel::TileKind;

constexpr float THIRD = 0.33333334f;
constexpr float TWO_THIRDS = 0.6666667f;
constexpr float SEVENTH = 0.14285715f;
constexpr float POST_HALF = 0.04f;
constexpr float RAIL_TOP_ABOVE_DECK = 0.52f;
constexpr float RAIL_HEIGHT = 0.1f;
constexpr float RAIL_HALF_THICKNESS = 0.035f;
// Ground below this height gets water above it.
constexpr float WATER_NEAR = 0.02f;
// Lies below the water sheet, which is drawn at height 0.
constexpr float SEA_FLOOR_Y = -0.85f;
// The water and the sea floor reach this far beyond the map on every side.
constexpr int MARGIN = WORLD_MARGIN;
constexpr int WATER_CELL = 2;

// Corner offsets in x and z. push_quad_indices relies on this order: origin, +x, +x+z, +z.
constexpr std::array<glm::vec2, 4> CORNERS = {glm::vec2{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Expects four vertices starting at index b in the order of CORNERS. For b = 8 the triangles are
// 8, 10, 9 and 8, 11, 10, both sharing the diagonal from 8 to 10.
void push_quad_indices(std::vector<std::uint32_t>& indices, std::uint32_t b) {
  // Counter-clockwise from above, so the front faces point up.
  indices.insert(indices.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
}

// A paved tile counts as Path and as no other kind, whatever the map says, so a tile still lands
// in exactly one mesh when the paving changes.
bool is_kind(const IslandView& map, std::int32_t x, std::int32_t z, TileKind kind,
             const TileSet& paved) {
  if (!paved.empty() && paved.count({x, z}) != 0) return kind == TileKind::Path;
  return map.tile_kind(x, z) == kind;
}

// Puts two posts and a level rail along one edge of a bridge tile. The rail height comes from the
// higher end: with ends at 0.2 and 0.5 the top is 0.5 + 0.52 = 1.02. The posts start 0.04 below
// the deck at their own place on the slope, here 0.26 and 0.36, so no gap shows underneath.
void push_posts_and_rail(const IslandView& map, MeshLists& m, glm::ivec2 from_tile,
                         glm::ivec2 to_tile) {
  const float h0 = map.vertex_height(from_tile.x, from_tile.y);
  const float h1 = map.vertex_height(to_tile.x, to_tile.y);
  const glm::vec2 from(from_tile), to(to_tile);
  const float top = std::max(h0, h1) + RAIL_TOP_ABOVE_DECK;
  for (const float t : {THIRD, TWO_THIRDS}) {
    const float px = from.x + t * (to.x - from.x);
    const float ph = h0 + t * (h1 - h0);
    const float pz = from.y + t * (to.y - from.y);
    push_cuboid(m.positions, m.normals, m.uvs, m.indices,
                {px - POST_HALF, ph - POST_HALF, pz - POST_HALF},
                {px + POST_HALF, top, pz + POST_HALF});
  }
  glm::vec3 lo{std::min(from.x, to.x), top - RAIL_HEIGHT, std::min(from.y, to.y)};
  glm::vec3 hi{std::max(from.x, to.x), top, std::max(from.y, to.y)};
  // The edge runs along x or z, so the box has no extent on the other axis until it is widened
  // here by 0.035 to each side.
  if (from.x == to.x) lo.x -= RAIL_HALF_THICKNESS, hi.x += RAIL_HALF_THICKNESS;
  if (from.y == to.y) lo.z -= RAIL_HALF_THICKNESS, hi.z += RAIL_HALF_THICKNESS;
  push_cuboid(m.positions, m.normals, m.uvs, m.indices, lo, hi);
}

// Appends one tile as four vertices of its own and two triangles; bridge tiles may add railings
// after that. Vertices are not shared with neighbouring tiles, since normals and texture
// coordinates differ from tile to tile.
void push_tile(const IslandView& map, MeshLists& m, std::int32_t x, std::int32_t z, TileKind kind) {
  const float h00 = map.vertex_height(x, z);
  const float h10 = map.vertex_height(x + 1, z);
  const float h11 = map.vertex_height(x + 1, z + 1);
  const float h01 = map.vertex_height(x, z + 1);
  // Must be read before the positions are appended, because it is the index of this tile's first
  // vertex.
  const auto b = static_cast<std::uint32_t>(m.positions.size());
  const float fx = static_cast<float>(x);
  const float fz = static_cast<float>(z);
  const std::array<glm::vec3, 4> p = {
      glm::vec3{fx, h00, fz}, {fx + 1, h10, fz}, {fx + 1, h11, fz + 1}, {fx, h01, fz + 1}};
  m.positions.insert(m.positions.end(), p.begin(), p.end());

  // The slopes along x and z are taken from the differences of opposite edges. A tile rising by 1
  // along x has h10 = h11 = 1 and the others 0, giving (-2, 2, 0), which leans back against the
  // rise. All four vertices get this one normal, so each tile is shaded flat.
  glm::vec3 n{h00 + h01 - h10 - h11, 2.0f, h00 + h10 - h01 - h11};
  const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // The y part is 2, so the length can only fail the test when a height is not finite; the normal
  // then points straight up.
  n = (len > 0.0f && std::isfinite(len)) ? n / len : glm::vec3{0, 1, 0};
  m.normals.insert(m.normals.end(), 4, n);

  if (kind == TileKind::Wood) {
    // The grain runs along the bridge: it turns where the deck continues along z.
    const bool along_z =
        map.tile_kind(x, z - 1) == TileKind::Wood || map.tile_kind(x, z + 1) == TileKind::Wood;
    // Dividing the world position by three stretches the texture over three tiles and lets it run
    // on from one deck tile to the next. This needs a repeating sampler.
    for (const glm::vec3& v : p)
      m.uvs.push_back(along_z ? glm::vec2{v.z / 3, v.x / 3} : glm::vec2{v.x / 3, v.z / 3});
  } else {
    // Quarter turns by position, so the repeat of a whole-tile texture does not show.
    const auto r = static_cast<std::uint32_t>((x ^ (3 * z)) & 3);
    // For x = 5 and z = 2, 5 ^ 6 is 3, so the first vertex takes CORNERS[3] and the rest follow in
    // a circle. The coordinates stay within 0 to 1, so these textures need no repeat.
    for (std::uint32_t k = 0; k < 4; ++k) m.uvs.push_back(CORNERS[(r + k) % 4]);
  }
  push_quad_indices(m.indices, b);

  if (kind != TileKind::Wood) return;
  // One edge of the tile, given by its two grid vertices, and the tile that lies across it.
  struct Side {
    glm::ivec2 from, to, neighbour;
  };
  // Railings stand only where the deck borders water. Edges towards more deck or towards land stay
  // open, so the way across is not blocked.
  const std::array<Side, 4> sides = {
      Side{{x, z}, {x + 1, z}, {x, z - 1}}, Side{{x + 1, z}, {x + 1, z + 1}, {x + 1, z}},
      Side{{x, z + 1}, {x + 1, z + 1}, {x, z + 1}}, Side{{x, z}, {x, z + 1}, {x - 1, z}}};
  for (const Side& s : sides)
    if (map.tile_kind(s.neighbour.x, s.neighbour.y) == TileKind::Water)
      push_posts_and_rail(map, m, s.from, s.to);
}

template <class C>
void spawn_mesh(engine::Commands& commands, engine::Assets<engine::Mesh>& meshes, engine::Mesh mesh,
                C&& material) {
  commands.spawn(GameEntity{}, engine::Mesh3d{meshes.add(std::move(mesh))},
                 std::forward<C>(material), engine::Transform{});
}

}  // namespace

// Callable only on an expiring object, because the four lists are moved out and the MeshLists is
// spent afterwards.
engine::Mesh MeshLists::into_mesh() && {
  engine::Mesh mesh;
  mesh.set_positions(std::move(positions)).set_normals(std::move(normals)).set_uv0(std::move(uvs));
  mesh.set_indices(std::move(indices));
  return mesh;
}

// Appends a box as 24 vertices and 36 indices. The eight corners are repeated for each face
// because every face needs its own normal and texture coordinates. lo must not exceed hi on any
// axis; one swapped axis would turn the triangles inwards.
void push_cuboid(std::vector<glm::vec3>& positions, std::vector<glm::vec3>& normals,
                 std::vector<glm::vec2>& uvs, std::vector<std::uint32_t>& indices, glm::vec3 lo,
                 glm::vec3 hi) {
  struct Face {
    glm::vec3 normal;
    std::array<glm::vec3, 4> corners;
    int a, b;  // the axes that give the texture coordinates
  };
  const glm::vec3 L = lo, H = hi;
  // The corners of each face run counter-clockwise when seen from outside, which matches the two
  // triangles built from them below.
  const std::array<Face, 6> faces = {
      Face{{0, 1, 0}, {{{L.x, H.y, H.z}, {H.x, H.y, H.z}, {H.x, H.y, L.z}, {L.x, H.y, L.z}}}, 0, 2},
      Face{
          {0, -1, 0}, {{{L.x, L.y, L.z}, {H.x, L.y, L.z}, {H.x, L.y, H.z}, {L.x, L.y, H.z}}}, 0, 2},
      Face{{0, 0, 1}, {{{L.x, L.y, H.z}, {H.x, L.y, H.z}, {H.x, H.y, H.z}, {L.x, H.y, H.z}}}, 0, 1},
      Face{
          {0, 0, -1}, {{{H.x, L.y, L.z}, {L.x, L.y, L.z}, {L.x, H.y, L.z}, {H.x, H.y, L.z}}}, 0, 1},
      Face{{1, 0, 0}, {{{H.x, L.y, H.z}, {H.x, L.y, L.z}, {H.x, H.y, L.z}, {H.x, H.y, H.z}}}, 2, 1},
      Face{
          {-1, 0, 0}, {{{L.x, L.y, L.z}, {L.x, L.y, H.z}, {L.x, H.y, H.z}, {L.x, H.y, L.z}}}, 2, 1},
  };
  for (const Face& f : faces) {
    const auto v = static_cast<std::uint32_t>(positions.size());
    for (const glm::vec3& c : f.corners) {
      positions.push_back(c);
      normals.push_back(f.normal);
      // Texture coordinates come from the world position on the face's two axes, at the same three
      // units per repeat as the bridge deck. A post 0.08 wide therefore shows only about 0.027 of
      // the picture.
      uvs.push_back({c[f.a] * THIRD, c[f.b] * THIRD});
    }
    indices.insert(indices.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
  }
}

IslandView IslandView::baked() {
  const quorvel::BakedMap& b = quorvel::baked_map();
  return {b.tiles, b.vertex_heights, quorvel::MAP_W, quorvel::MAP_H};
}

std::optional<engine::Mesh> build_chunk_mesh(std::int32_t cx, std::int32_t cz, TileKind kind,
                                             const TileSet& paved) {
  return build_chunk_mesh(IslandView::baked(), cx, cz, kind, paved);
}

// Gives no mesh when the chunk has no tile of this kind, so callers can skip the entity. The paved
// set decides which tiles belong, but heights still come from the map.
std::optional<engine::Mesh> build_chunk_mesh(const IslandView& map, std::int32_t cx,
                                             std::int32_t cz, TileKind kind, const TileSet& paved) {
  // Counted first, so the lists grow once (bridges add their rails beyond that).
  std::size_t tiles = 0;
  // The range is half open, so neighbouring chunks share border vertices but never a tile. With
  // CHUNK_TILES at 16, chunk 1 would cover 16 to 31.
  for (std::int32_t z = CHUNK_TILES * cz; z < CHUNK_TILES * cz + CHUNK_TILES; ++z)
    for (std::int32_t x = CHUNK_TILES * cx; x < CHUNK_TILES * cx + CHUNK_TILES; ++x)
      tiles += is_kind(map, x, z, kind, paved);
  if (tiles == 0) return std::nullopt;
  MeshLists m;
  m.positions.reserve(4 * tiles);
  m.normals.reserve(4 * tiles);
  m.uvs.reserve(4 * tiles);
  m.indices.reserve(6 * tiles);
  for (std::int32_t z = CHUNK_TILES * cz; z < CHUNK_TILES * cz + CHUNK_TILES; ++z)
    for (std::int32_t x = CHUNK_TILES * cx; x < CHUNK_TILES * cx + CHUNK_TILES; ++x)
      if (is_kind(map, x, z, kind, paved)) push_tile(map, m, x, z, kind);
  if (m.indices.empty()) return std::nullopt;
  return std::move(m).into_mesh();
}

// Covers the map and its margin with square cells, leaving out those that lie wholly on dry
// ground. It reads heights outside the map, so vertex_height has to answer there too.
engine::Mesh build_water_mesh(const IslandView& map) {
  MeshLists m;
  for (int z0 = -MARGIN; z0 < map.height + MARGIN; z0 += WATER_CELL)
    for (int x0 = -MARGIN; x0 < map.width + MARGIN; x0 += WATER_CELL) {
      // A cell counts as wet as soon as one of its nine grid vertices is below the threshold.
      // Testing only its outer corners would miss a dip in the middle.
      bool wet = false;
      for (int j = 0; j <= WATER_CELL && !wet; ++j)
        for (int i = 0; i <= WATER_CELL && !wet; ++i)
          wet = map.vertex_height(x0 + i, z0 + j) < WATER_NEAR;
      if (!wet) continue;
      const auto b = static_cast<std::uint32_t>(m.positions.size());
      const float fx = static_cast<float>(x0), fz = static_cast<float>(z0);
      for (const glm::vec2 c : CORNERS) {
        const glm::vec3 v{fx + WATER_CELL * c.x, 0.0f, fz + WATER_CELL * c.y};
        m.positions.push_back(v);
        m.normals.push_back({0, 1, 0});
        // Derived from the world position, so the pattern runs on across cells and repeats every
        // seven units, even past cells that were left out.
        m.uvs.push_back({v.x * SEVENTH, v.z * SEVENTH});
      }
      push_quad_indices(m.indices, b);
    }
  return std::move(m).into_mesh();
}

engine::Mesh build_sea_floor_mesh(const IslandView& map) {
  const float lo_x = -MARGIN, lo_z = -MARGIN;
  const auto hi_x = static_cast<float>(map.width + MARGIN),
             hi_z = static_cast<float>(map.height + MARGIN);
  MeshLists m;
  m.positions = {{lo_x, SEA_FLOOR_Y, lo_z},
                 {hi_x, SEA_FLOOR_Y, lo_z},
                 {hi_x, SEA_FLOOR_Y, hi_z},
                 {lo_x, SEA_FLOOR_Y, hi_z}};
  m.normals.assign(4, {0, 1, 0});
  // The sea floor material has no texture, so the coordinates carry nothing.
  m.uvs.assign(4, {0, 0});
  push_quad_indices(m.indices, 0);
  return std::move(m).into_mesh();
}

void spawn_terrain(engine::Commands& commands, engine::Assets<engine::Mesh>& meshes,
                   const WorldAssets& assets) {
  const IslandView map = IslandView::baked();
  const TileSet none;
  // The loop number k serves both as the tile kind and as the index of its material, so the kinds
  // must be numbered from 0 without gaps.
  for (std::int32_t cz = 0; cz < CHUNK_ROWS; ++cz)
    for (std::int32_t cx = 0; cx < CHUNK_COLUMNS; ++cx)
      for (std::size_t k = 0; k < TILE_KIND_COUNT; ++k)
        if (auto mesh = build_chunk_mesh(map, cx, cz, static_cast<TileKind>(k), none))
          commands.spawn(GameEntity{}, TerrainChunk{cx, cz},
                         engine::Mesh3d{meshes.add(std::move(*mesh))},
                         engine::MeshMaterial3d{assets.terrain_materials[k]}, engine::Transform{});

  commands.spawn(GameEntity{}, WaterSurface{}, engine::NotShadowCaster{},
                 engine::NotShadowReceiver{}, engine::Mesh3d{meshes.add(build_water_mesh(map))},
                 engine::CustomMaterial3d{assets.water_material}, engine::Transform{});
  spawn_mesh(commands, meshes, build_sea_floor_mesh(map),
             engine::MeshMaterial3d{assets.sea_floor_material});
}

}  // namespace client
