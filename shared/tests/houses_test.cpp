/*
 * Pins down where a house may stand, which tiles it occupies and which tiles count as road. A
 * footprint is a start tile plus a width and a depth, and its ring is the one-tile border around
 * it, corners included. The ring matters twice: it has to reach a road for the spot to be valid,
 * and once a house stands its ring counts as road for its neighbours. Several cases sit at the
 * ends of the 32-bit range, where start plus size no longer fits.
 */
#include "quorvel/houses.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using quorvel::Footprint;
using quorvel::TilePos;

// Copies the walk into a vector so that one comparison checks both the order and the number of
// tiles.
std::vector<TilePos> collect(const quorvel::TileWalk& walk) {
  return {walk.begin(), walk.end()};
}

TEST(HouseSites, SiteTest) {
  // A house at x 150 with width 2 fills 150 and 151, so its ring includes column 152. A neighbour
  // at 153 has its own ring on 152, which serves as the road. A neighbour at 152 puts its ring on
  // 151, inside the first footprint, and the spot is refused.
  struct Case {
    const char* what;
    Footprint fp;
    std::vector<Footprint> houses;
    bool valid;
  } cases[] = {
      {"beside plaza and road", {164, 498, 2, 2}, {}, true},
      {"holds the chest tile", {161, 502, 2, 2}, {}, false},
      {"ring holds the chest tile", {163, 503, 2, 2}, {}, false},
      {"grass far from any path", {150, 400, 2, 3}, {}, false},
      {"ring reaches the road", {100, 498, 2, 3}, {}, true},
      {"overlaps a house and its ring", {100, 498, 2, 3}, {{101, 500, 2, 3}}, false},
      {"zero width", {164, 498, 0, 2}, {}, false},
      {"zero depth", {164, 498, 2, 0}, {}, false},
      {"negative size", {164, 498, -3, 2}, {}, false},
      {"on the road itself", {100, 496, 2, 2}, {}, false},
      {"partly in water", {68, 400, 4, 2}, {}, false},
      {"off the map", {-5, 498, 2, 2}, {}, false},
      // One row of tiles between two houses belongs to both rings; the other house's ring is a
      // road.
      {"beside another house's ring", {150, 400, 2, 3}, {{153, 400, 2, 3}}, true},
      {"touching another house", {150, 400, 2, 3}, {{152, 400, 2, 3}}, false},
      {"ring tile in another footprint", {150, 400, 2, 3}, {{152, 403, 2, 3}}, false},
      {"huge width stops at the map edge",
       {100, 498, std::numeric_limits<std::int32_t>::max(), 3},
       {},
       false},
      {"corner at the top of the range",
       {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), 5, 5},
       {},
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quorvel::house_spot_valid(c.fp, c.houses), c.valid) << c.what;
}

TEST(HouseSites, CoverAndContain) {
  // Fills x 10 to 11 and z 20 to 22. With the ring, the covered area grows to x 9 to 12 and z 19
  // to 23.
  const Footprint fp{10, 20, 2, 3};
  struct Case {
    int x, z;
    bool contains, covers;
  } cases[] = {
      {10, 20, true, true},  {11, 22, true, true},   {12, 22, false, true},  {9, 19, false, true},
      {12, 23, false, true}, {13, 20, false, false}, {10, 24, false, false}, {8, 20, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quorvel::house_footprint_contains(fp, c.x, c.z), c.contains) << c.x << "," << c.z;
    EXPECT_EQ(quorvel::house_covers(fp, c.x, c.z), c.covers) << c.x << "," << c.z;
  }
  // Here x + width would overflow a 32-bit int, so the bounds need wider arithmetic or a
  // subtraction.
  const Footprint edge{std::numeric_limits<std::int32_t>::max(), 0, 1, 1};
  EXPECT_TRUE(quorvel::house_footprint_contains(edge, std::numeric_limits<std::int32_t>::max(), 0));
  EXPECT_TRUE(quorvel::house_covers(edge, std::numeric_limits<std::int32_t>::max() - 1, 0));
}

TEST(HouseSites, FootprintAndRingOrder) {
  const Footprint fp{10, 20, 2, 1};
  EXPECT_EQ(collect(quorvel::house_footprint(fp)), (std::vector<TilePos>{{10, 20}, {11, 20}}));
  // The ring runs column by column with z rising inside each column, and skips the footprint's own
  // tiles.
  const std::vector<TilePos> ring{{9, 19},  {9, 20},  {9, 21},  {10, 19}, {10, 21},
                                  {11, 19}, {11, 21}, {12, 19}, {12, 20}, {12, 21}};
  EXPECT_EQ(collect(quorvel::house_ring(fp)), ring);
  const Footprint big{0, 0, 4, 6};
  // Two sides of 4, two sides of 6 and four corners give 24, which happens to equal the 4 x 6
  // footprint.
  EXPECT_EQ(collect(quorvel::house_ring(big)).size(), 2u * 4 + 2u * 6 + 4);
  EXPECT_EQ(collect(quorvel::house_footprint(big)).size(), 24u);
  EXPECT_TRUE(collect(quorvel::house_footprint({5, 5, 0, 3})).empty());
  // A footprint at the top of the 32-bit range walks only the tiles that exist.
  const Footprint top{std::numeric_limits<std::int32_t>::max() - 1, 0, 5, 1};
  EXPECT_EQ(collect(quorvel::house_footprint(top)).size(), 2u);
}

TEST(HouseSites, Roads) {
  // The ring spans 0 to 3 on both axes, so (0, 0) is its corner and (-1, 0) lies just outside.
  const std::vector<Footprint> one{{1, 1, 2, 2}};
  EXPECT_TRUE(quorvel::is_road_at(0, 0, one));
  EXPECT_FALSE(quorvel::is_road_at(0, 0, {}));
  EXPECT_FALSE(quorvel::is_road_at(1, 1, one));  // inside the footprint, not its ring
  EXPECT_TRUE(quorvel::is_road_at(160, 498, {}));
  EXPECT_TRUE(quorvel::is_road_at(100, 497, {}));
  EXPECT_FALSE(quorvel::is_road_at(100, 400, {}));
  EXPECT_FALSE(quorvel::is_road_at(-1, 498, {}));
  EXPECT_FALSE(quorvel::is_road_at(-1, 0, one));
}

}  // namespace
