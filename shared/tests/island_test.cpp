/*
 * Checks the fixed world map, the heights derived from it and the random generator used for
 * picking tiles. Tiles are addressed by x and z on a 320 by 576 grid, and heights also exist on
 * the corner grid, which is one larger on each axis. Coordinates outside the map are legal input
 * and read as open water without props. The map is built once and shared, so exact tile counts,
 * prop positions and draw sequences can be compared with constants. A change to generation or to
 * the random sequence shows up here as changed numbers.
 */
#include "quorvel/island.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <thread>
#include <vector>

#include "quorvel/rng.hpp"

namespace {

using quorvel::PropKind;
using quorvel::TileKind;

// Pairs of neighbouring tiles fix the edges: x 69 is water and x 70 is beach on row 400. The
// off-map rows include the first index past each axis, 320 and 576, and both int extremes.
TEST(IslandMap, TileKindsAtLandmarks) {
  struct Case {
    int x, z;
    TileKind kind;
  } cases[] = {
      {160, 498, TileKind::Path},   // plaza
      {170, 496, TileKind::Path},   // main road
      {60, 497, TileKind::Wood},    // bridge to the row-0 zone
      {100, 400, TileKind::Grass},  // main island
      {70, 400, TileKind::Beach},   // main island rim
      {69, 400, TileKind::Water},   // just off the rim
      {40, 495, TileKind::Desert},  // zone centre
      {28, 482, TileKind::Beach},   // zone corner
      {43, 475, TileKind::Wood},    // bridge between zone rows
      {160, 530, TileKind::Path},   // small island path
      {137, 540, TileKind::Beach},  // small island rim
      {32, 250, TileKind::DeadGrass},
      {32, 210, TileKind::DarkMoss},
      {32, 170, TileKind::Crag},
      {32, 130, TileKind::Ash},
      {32, 90, TileKind::Snow},
      {32, 50, TileKind::Crypt},
      {270, 50, TileKind::Crypt},  // the other column
      {10, 480, TileKind::Water},
      {-1, 0, TileKind::Water},  // off the map
      {320, 0, TileKind::Water},
      {0, 576, TileKind::Water},
      {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), TileKind::Water},
  };
  for (const auto& c : cases) EXPECT_EQ(quorvel::tile_kind(c.x, c.z), c.kind) << c.x << "," << c.z;
}

TEST(IslandMap, TileCountsPerKind) {
  std::map<TileKind, int> counts;
  // Kinds enter the map as they are met, so a kind missing from the expected list fails the
  // comparison as well as a wrong count. The expected counts add up to 320 x 576 = 184,320 tiles.
  for (TileKind k : quorvel::baked_map().tiles) ++counts[k];
  const std::map<TileKind, int> expected{
      {TileKind::Water, 128068},   {TileKind::Grass, 38724},   {TileKind::Path, 572},
      {TileKind::Desert, 2400},    {TileKind::Beach, 6920},    {TileKind::Wood, 724},
      {TileKind::DeadGrass, 1152}, {TileKind::DarkMoss, 1152}, {TileKind::Crag, 1152},
      {TileKind::Ash, 1152},       {TileKind::Snow, 1152},     {TileKind::Crypt, 1152},
  };
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(quorvel::baked_map().vertex_heights.size(), 321u * 577u);
}

TEST(IslandMap, PropsCountsAndFirstInRowOrder) {
  std::vector<quorvel::TilePos> trees, rocks;
  // z is the outer loop, so the props are listed row by row from z 0. The first three below depend
  // on this order.
  for (int z = 0; z < quorvel::MAP_H; ++z) {
    for (int x = 0; x < quorvel::MAP_W; ++x) {
      const auto p = quorvel::prop_at(x, z);
      if (p == PropKind::Tree) trees.push_back({x, z});
      if (p == PropKind::Rock) rocks.push_back({x, z});
    }
  }
  // These must stop the test on failure, because the slices below read three elements from each
  // list.
  ASSERT_EQ(trees.size(), 526u);
  ASSERT_EQ(rocks.size(), 556u);
  const std::vector<quorvel::TilePos> first_trees{{38, 222}, {43, 224}, {46, 226}};
  const std::vector<quorvel::TilePos> first_rocks{{41, 46}, {34, 50}, {41, 55}};
  EXPECT_EQ(std::vector(trees.begin(), trees.begin() + 3), first_trees);
  EXPECT_EQ(std::vector(rocks.begin(), rocks.begin() + 3), first_rocks);
}

TEST(IslandMap, NoPropsOnChestPlazaOrSmallIsland) {
  // The tile is grass, yet it must stay free of props, so the ground kind alone does not explain
  // the empty result.
  EXPECT_EQ(quorvel::tile_kind(162, 502), TileKind::Grass);
  EXPECT_FALSE(quorvel::prop_at(162, 502).has_value());
  for (int z = 494; z < 502; ++z)
    for (int x = 156; x < 164; ++x)
      EXPECT_FALSE(quorvel::prop_at(x, z).has_value()) << x << "," << z;
  for (int z = 523; z <= 560; ++z)
    for (int x = 135; x <= 184; ++x)
      EXPECT_FALSE(quorvel::prop_at(x, z).has_value()) << x << "," << z;
  EXPECT_FALSE(quorvel::prop_at(-3, 7).has_value());
  // An absent prop has its own number, 2, rather than 0 or a negative value.
  EXPECT_EQ(quorvel::prop_value(std::nullopt), 2);
  EXPECT_EQ(quorvel::prop_value(PropKind::Rock), 1);
}

TEST(IslandMap, TileAndVertexHeights) {
  // Off the rim the height falls by 0.2 per tile, from -0.2 to -0.4 and so on down to -0.8. Corner
  // (70, 400) lies between water tile 69 and beach tile 70 and takes the water's -0.2, not an
  // average. Products are written out in the order of evaluation so that the float rounding
  // matches the exact comparison.
  struct Case {
    const char* what;
    bool vertex;
    int x, z;
    float h;
  } cases[] = {
      {"land", false, 100, 400, 0.5f},
      {"bridge deck", false, 60, 497, 0.2f},
      {"shallows beside bridge", false, 60, 495, -0.25f},
      {"one step off the rim", false, 69, 400, -0.2f},
      {"two steps off the rim", false, 68, 400, (2.0f * -0.25f) * 0.8f},
      {"open sea", false, 300, 300, -0.8f},
      {"open sea far west", false, 0, 0, -0.8f},
      {"off the map", false, -1, 5, -0.8f},
      {"shore corner", true, 70, 400, -0.2f},
      {"all four bridge", true, 43, 476, 0.2f},
      {"bridge end on land", true, 42, 470, 0.5f},
      {"grid corner", true, 0, 0, -0.8f},
      {"inland corner", true, 100, 400, 0.5f},
      {"last grid corner", true, 320, 576, -0.8f},
      {"off the grid", true, 321, 0, -0.8f},
  };
  for (const auto& c : cases) {
    // The flag selects the corner grid, where 320 and 576 are still valid indexes, or the tile
    // grid, where they are not.
    const float got = c.vertex ? quorvel::vertex_height(c.x, c.z) : quorvel::tile_height(c.x, c.z);
    EXPECT_EQ(got, c.h) << c.what;
  }
}

TEST(IslandMap, WaterDeepensOneStepPerTileFromZones) {
  // West of the row-0 zone (x0 = 28): distance 1, 2, 3, 4, then clamped.
  const float expected[] = {-0.2f, -0.4f, (3.0f * -0.25f) * 0.8f, -0.8f, -0.8f};
  // The array starts at distance 1, hence d - 1. Distances 4 and 5 both expect -0.8, which shows
  // the floor being held.
  for (int d = 1; d <= 5; ++d) EXPECT_EQ(quorvel::tile_height(28 - d, 486), expected[d - 1]) << d;
}

TEST(IslandMap, GroundHeightInterpolates) {
  // NaN, infinities and values beyond the int range have no defined plain conversion to an index.
  // 2147483647.0f rounds up to 2147483648, one past the largest int. Those calls drop their result
  // and only need to return without undefined behaviour.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float x, z, h;
  } cases[] = {
      {160.5f, 498.5f, 0.5f}, {69.5f, 400.0f, -0.3f},  // halfway between -0.2 and -0.4
      {-5.0f, 10.0f, -0.8f},  {320.5f, 576.5f, -0.8f},
      {43.0f, 476.0f, 0.2f},  {70.0f, 400.0f, -0.2f},
  };
  // Corner 69 is -0.4 because it also touches the deeper tile 68, and corner 70 is -0.2, so x 69.5
  // gives -0.3. Interpolation may round, hence the tolerant float comparison.
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(quorvel::ground_height(c.x, c.z), c.h) << c.x << "," << c.z;
  // The saturated index's neighbour must not overflow (the sanitizer build turns that into a
  // failure).
  (void)quorvel::ground_height(-3e9f, -3e9f);
  (void)quorvel::ground_height(2147483647.0f, 2147483647.0f);
  (void)quorvel::ground_height(inf, -inf);
  (void)quorvel::ground_height(nan, nan);
}

TEST(IslandMap, GenerateIslandCopiesTheBakedTiles) {
  const auto rows = quorvel::generate_island();
  // The outer index is z and the inner one x, the reverse of tile_kind(x, z). Sizes are asserted
  // first because the reads below do not check bounds.
  ASSERT_EQ(rows.size(), 576u);
  for (const auto& row : rows) ASSERT_EQ(row.size(), 320u);
  EXPECT_EQ(rows[498][160], TileKind::Path);
  EXPECT_EQ(rows[400][69], TileKind::Water);
  EXPECT_EQ(rows[400][70], TileKind::Beach);
}

TEST(IslandMap, ConcurrentFirstUseSeesOneMap) {
  // Sized before the threads start, so each thread writes its own element and none of them moves.
  // The elements are read after the joins.
  std::vector<const quorvel::BakedMap*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &quorvel::baked_map(); });
  for (auto& t : threads) t.join();
  for (const auto* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(Wyrand, DrawsMatchTheReferenceSequence) {
  struct Case {
    std::uint64_t seed;
    std::array<std::uint64_t, 3> draws;
  } cases[] = {
      {0, {0x9a45cd888d59f0d6ULL, 0x01445b6a189663f5ULL, 0x1842218b97e7a496ULL}},
      {42, {0xca71d87c76983989ULL, 0x7e5ba61552085fc6ULL, 0xcdf101e3bab88b9fULL}},
      {~0ULL, {0x10ba1525e333549eULL, 0x205fb8bd591710a9ULL, 0x9fdaea1b39c149aeULL}},
  };
  for (const auto& c : cases) {
    // wyrand_next advances the state through the reference, so the three draws form one chain and
    // an error in the first shifts the others.
    std::uint64_t state = c.seed;
    for (const auto d : c.draws) EXPECT_EQ(quorvel::wyrand_next(state), d) << c.seed;
  }
}

TEST(Wyrand, BelowUsesMultiplyHighWithRejection) {
  std::uint64_t state = 7;
  // A fixed sequence also fixes how many draws each call uses, since one draw more or less would
  // shift the later values. A bound of 1 leaves 0 as the only result.
  const std::uint32_t expected[] = {2, 1, 2, 3, 5, 1, 0, 3};
  for (const auto e : expected) EXPECT_EQ(quorvel::wyrand_below(state, 6), e);
  std::uint64_t s2 = 1;
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(quorvel::wyrand_below(s2, 1), 0u);
}

TEST(Wyrand, RandomPlazaTileUsesTopThreeBitsOfTwoDraws) {
  std::uint64_t state = 42;
  // The low 32 bits of the first two draws for seed 42 are 0x76983989 and 0x52085fc6, whose top
  // three bits are 3 and 2. Added to the corner (156, 494) they give (159, 496).
  EXPECT_EQ(quorvel::random_path_patch_tile(state), (quorvel::TilePos{159, 496}));
  std::uint64_t after_two = 42;
  quorvel::wyrand_next(after_two);
  quorvel::wyrand_next(after_two);
  // Equal states prove that one call uses exactly two draws, which matters to whoever draws next
  // from the same state.
  EXPECT_EQ(state, after_two);
  for (int i = 0; i < 200; ++i) {
    const auto t = quorvel::random_path_patch_tile(state);
    EXPECT_EQ(quorvel::tile_kind(t.x, t.z), TileKind::Path);
    EXPECT_TRUE(t.x >= 156 && t.x <= 163 && t.z >= 494 && t.z <= 501);
  }
}

}  // namespace
