// Terrain chunk meshes, bridge posts and rails, the water lattice and the sea floor.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

#include "client/world/terrain.hpp"
#include "quorvel/island.hpp"

namespace client {
namespace {

using quorvel::TileKind;

// A small map of its own: tiles row by row, flat at height `h` unless set.
struct FakeIsland {
  FakeIsland(int w, int h, TileKind fill, float height = 0.5f)
      : width(w),
        height_(h),
        tiles(std::size_t(w * h), fill),
        heights(std::size_t((w + 1) * (h + 1)), height) {}
  void set(int x, int z, TileKind k) { tiles[std::size_t(z * width + x)] = k; }
  void set_height(int vx, int vz, float v) { heights[std::size_t(vz * (width + 1) + vx)] = v; }
  IslandView view() const { return {tiles, heights, width, height_}; }

  int width, height_;
  std::vector<TileKind> tiles;
  std::vector<float> heights;
};

// Normal of triangle (a, b, c) with the winding as stored.
glm::vec3 face_normal(const engine::Mesh& m, std::size_t first_index) {
  const auto& p = m.positions();
  const auto& i = m.indices();
  return glm::cross(p[i[first_index + 1]] - p[i[first_index]],
                    p[i[first_index + 2]] - p[i[first_index]]);
}

TEST(Terrain, TilesFaceUpWithTheirCornerHeightsAndFlatNormals) {
  FakeIsland map(2, 1, TileKind::Grass, 0.0f);
  map.set_height(1, 0, 1.0f);  // tile (0, 0) rises by 1 along x
  map.set_height(1, 1, 1.0f);
  const auto mesh = build_chunk_mesh(map.view(), 0, 0, TileKind::Grass, {});
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->vertex_count(), 8u);
  EXPECT_EQ(mesh->positions()[0], glm::vec3(0, 0, 0));
  EXPECT_EQ(mesh->positions()[1], glm::vec3(1, 1, 0));
  EXPECT_EQ(mesh->positions()[2], glm::vec3(1, 1, 1));
  EXPECT_EQ(mesh->positions()[3], glm::vec3(0, 0, 1));
  const glm::vec3 slope = glm::normalize(glm::vec3(-2, 2, 0));
  for (int v = 0; v < 4; ++v) {
    EXPECT_NEAR(mesh->normals()[v].x, slope.x, 1e-6f);
    EXPECT_NEAR(mesh->normals()[v].y, slope.y, 1e-6f);
  }
  EXPECT_EQ(mesh->indices(), (std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6}));
  for (std::size_t t = 0; t < mesh->indices().size(); t += 3)
    EXPECT_GT(face_normal(*mesh, t).y, 0.0f) << t;
}

TEST(Terrain, WholeTileTexturesTurnByPosition) {
  FakeIsland map(2, 2, TileKind::Grass);
  const auto mesh = build_chunk_mesh(map.view(), 0, 0, TileKind::Grass, {});
  ASSERT_TRUE(mesh);
  // Rows first: tiles (0, 0), (1, 0), (0, 1), (1, 1).
  const std::array<std::array<glm::vec2, 4>, 4> want = {{
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {{{1, 0}, {1, 1}, {0, 1}, {0, 0}}},
      {{{0, 1}, {0, 0}, {1, 0}, {1, 1}}},
      {{{1, 1}, {0, 1}, {0, 0}, {1, 0}}},
  }};
  for (std::size_t t = 0; t < 4; ++t)
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_EQ(mesh->uv0()[t * 4 + k], want[t][k]) << "tile " << t << " corner " << k;
}

TEST(Terrain, KindsSplitIntoTheirOwnMeshesAndPavingWins) {
  FakeIsland map(3, 1, TileKind::Grass);
  map.set(1, 0, TileKind::Wood);
  EXPECT_FALSE(build_chunk_mesh(map.view(), 0, 0, TileKind::Snow, {}));
  EXPECT_EQ(build_chunk_mesh(map.view(), 0, 0, TileKind::Grass, {})->vertex_count(), 8u);
  // A paved bridge tile is drawn as path: a whole turned texture, no posts or rails.
  const TileSet paved = {{1, 0}};
  EXPECT_FALSE(build_chunk_mesh(map.view(), 0, 0, TileKind::Wood, paved));
  const auto path = build_chunk_mesh(map.view(), 0, 0, TileKind::Path, paved);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->vertex_count(), 4u);
  EXPECT_EQ(path->uv0()[0], glm::vec2(1, 0)) << "tile (1, 0) turns once";
  // Off the map is water; a chunk away from this small map holds nothing else.
  EXPECT_EQ(build_chunk_mesh(map.view(), 1, 1, TileKind::Water, {})->vertex_count(),
            64u * 64u * 4u);
}

TEST(Terrain, BridgesGetPostsAndRailsOnSidesFacingWaterAndGrainAlongTheDeck) {
  // A bridge of two deck tiles running along z over water, with land at both ends.
  FakeIsland map(3, 4, TileKind::Water, 0.0f);
  map.set(1, 0, TileKind::Grass);
  map.set(1, 1, TileKind::Wood);
  map.set(1, 2, TileKind::Wood);
  map.set(1, 3, TileKind::Grass);
  const auto mesh = build_chunk_mesh(map.view(), 0, 0, TileKind::Wood, {});
  ASSERT_TRUE(mesh);
  // Each deck tile: 4 deck vertices and, on its two water sides, two posts and a rail of 24.
  EXPECT_EQ(mesh->vertex_count(), 2u * (4u + 2u * 3u * 24u));
  // The deck continues along z, so the grain turns: (vz / 3, vx / 3).
  EXPECT_EQ(mesh->uv0()[0], glm::vec2(1.0f / 3, 1.0f / 3));
  // The high-x side of tile (1, 1): posts at a third and two thirds, rail up to 0.52 over the deck.
  float top = -1.0f;
  bool post_at_third = false;
  for (const glm::vec3& p : mesh->positions()) {
    top = std::max(top, p.y);
    post_at_third = post_at_third || (std::abs(p.x - 2.04f) < 1e-5f &&
                                      std::abs(p.z - (1.0f + 1.0f / 3 + 0.04f)) < 1e-5f);
  }
  EXPECT_FLOAT_EQ(top, 0.52f);
  EXPECT_TRUE(post_at_third);
}

TEST(Terrain, BridgeAcrossXKeepsItsGrainAndEdgeTilesAreRailed) {
  // One deck tile on the map's corner: every side faces water (off the map counts as water).
  FakeIsland map(1, 1, TileKind::Wood, 0.2f);
  const auto mesh = build_chunk_mesh(map.view(), 0, 0, TileKind::Wood, {});
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->vertex_count(), 4u + 4u * 3u * 24u);
  EXPECT_EQ(mesh->uv0()[1], glm::vec2(1.0f / 3, 0.0f)) << "no wood across z: (vx / 3, vz / 3)";
}

TEST(Terrain, CuboidHasSixOutwardFaces) {
  std::vector<glm::vec3> p, n;
  std::vector<glm::vec2> uv;
  std::vector<std::uint32_t> idx;
  push_cuboid(p, n, uv, idx, {0, 0, 0}, {3, 3, 3});
  ASSERT_EQ(p.size(), 24u);
  ASSERT_EQ(idx.size(), 36u);
  EXPECT_EQ(uv[0], glm::vec2(0, 1));
  EXPECT_NEAR(uv[2].x, 1.0f, 1e-6f);
  for (std::size_t t = 0; t < idx.size(); t += 3) {
    const glm::vec3 face = glm::cross(p[idx[t + 1]] - p[idx[t]], p[idx[t + 2]] - p[idx[t]]);
    EXPECT_GT(glm::dot(face, n[idx[t]]), 0.0f) << "triangle " << t / 3 << " faces inwards";
  }
}

TEST(Terrain, WaterCoversLowCellsAndTheMargin) {
  // A 4 by 4 map, high everywhere but one low vertex.
  FakeIsland map(4, 4, TileKind::Grass, 1.0f);
  map.set_height(3, 3, 0.0f);
  const engine::Mesh water = build_water_mesh(map.view());
  // Cells of 2: 14 by 14 over the map and its margin. Only the four cells whose nine vertices all
  // lie on the grid can be dry, and of them the one from (2, 2) holds the low vertex.
  const std::size_t cells = water.vertex_count() / 4;
  EXPECT_EQ(cells, 14u * 14u - 4u + 1u);
  EXPECT_EQ(water.positions().front(), glm::vec3(-12, 0, -12));
  EXPECT_EQ(water.positions().back(), glm::vec3(4 + 10, 0, 4 + 12));
  EXPECT_NEAR(water.uv0()[1].x, -10.0f / 7.0f, 1e-5f);

  const engine::Mesh floor = build_sea_floor_mesh(map.view());
  EXPECT_EQ(floor.positions()[2], glm::vec3(16, -0.85f, 16));
  EXPECT_GT(face_normal(floor, 0).y, 0.0f);
}

TEST(Terrain, RealIslandChunksStayInsideTheirChunk) {
  const IslandView island = IslandView::baked();
  std::size_t meshes = 0;
  for (int cz = 0; cz < CHUNK_ROWS; ++cz)
    for (int cx = 0; cx < CHUNK_COLUMNS; ++cx) {
      std::size_t kinds = 0;
      for (int k = 0; k < 12; ++k) {
        const auto mesh = build_chunk_mesh(island, cx, cz, TileKind(k), {});
        if (!mesh) continue;
        ++kinds;
        const auto box = mesh->compute_aabb();
        ASSERT_TRUE(box);
        // Rails may stand 0.035 beyond a deck's edge.
        EXPECT_GE(box->min.x, float(64 * cx) - 0.05f);
        EXPECT_LE(box->max.x, float(64 * cx + 64) + 0.05f);
        EXPECT_GE(box->min.z, float(64 * cz) - 0.05f);
        EXPECT_LE(box->max.z, float(64 * cz + 64) + 0.05f);
        EXPECT_TRUE(mesh->valid_triangles());
      }
      EXPECT_GE(kinds, 1u);
      meshes += kinds;
    }
  EXPECT_LE(meshes, 540u);
  const engine::Mesh water = build_water_mesh();
  const auto box = water.compute_aabb();
  EXPECT_EQ(box->min, glm::vec3(-12, 0, -12));
  EXPECT_EQ(box->max, glm::vec3(332, 0, 588)) << "the margin is always water";
}

}  // namespace
}  // namespace client
