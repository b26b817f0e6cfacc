// Paths under and around houses: which tiles are paved and which terrain chunks are rebuilt.

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <vector>

#include "client/world/paving.hpp"
#include "client/world/scene.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "quorvel/island.hpp"
#include "support/fake_assets.hpp"

namespace client {
namespace {

using quorvel::HouseFacing;
using quorvel::HouseKind;
using quorvel::HouseSnapshot;
using quorvel::TileKind;

HouseSnapshot house(std::int32_t tx, std::int32_t ty, HouseKind kind = HouseKind::House,
                    HouseFacing facing = HouseFacing::South) {
  return HouseSnapshot{tx, ty, kind, facing, "", ""};
}

// Both ends are included: rect(1, 4, 1, 5) is 4 by 5, 20 tiles.
std::set<Tile> rect(std::int32_t x0, std::int32_t x1, std::int32_t z0, std::int32_t z1) {
  std::set<Tile> out;
  for (std::int32_t x = x0; x <= x1; ++x)
    for (std::int32_t z = z0; z <= z1; ++z) out.emplace(x, z);
  return out;
}

// A 20 by 20 island of grass whose column x = 10 is water.
struct SmallIsland {
  SmallIsland() {
    // Tiles are stored row by row, at z * 20 + x. The vectors declared below already have their
    // sizes here, because default member initialisers run before the constructor's body.
    for (std::int32_t z = 0; z < 20; ++z)
      for (std::int32_t x = 0; x < 20; ++x)
        tiles[static_cast<std::size_t>(z * 20 + x)] = x == 10 ? TileKind::Water : TileKind::Grass;
  }
  std::vector<TileKind> tiles = std::vector<TileKind>(400);
  // One height per tile corner: 20 by 20 tiles have 21 by 21 = 441 corners.
  std::vector<float> heights = std::vector<float>(441, 1.0f);
  IslandView view() const { return IslandView{tiles, heights, 20, 20}; }
};

TEST(Paving, HousesPaveTheirGrownFootprintOnLandOnly) {
  const SmallIsland island;
  std::set<Tile> two_overlapping = rect(1, 4, 1, 5);
  for (const Tile& t : rect(3, 6, 1, 5)) two_overlapping.insert(t);
  struct Case {
    const char* what;
    std::vector<HouseSnapshot> houses;
    std::set<Tile> paved;
  };
  const std::vector<Case> cases{
      {"house facing south", {house(2, 2)}, rect(1, 4, 1, 5)},
      {"house facing east", {house(2, 2, HouseKind::House, HouseFacing::East)}, rect(1, 5, 1, 4)},
      {"two houses share tiles once", {house(2, 2), house(4, 2)}, two_overlapping},
      {"the ring stops at the map's edge", {house(0, 0)}, rect(0, 2, 0, 3)},
      {"water in the ring stays water", {house(8, 2)}, rect(7, 9, 1, 5)},
      {"off the map", {house(-40, 5), house(INT_MAX, INT_MAX, HouseKind::Tavern)}, {}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(paved_tiles(c.houses, island.view()), c.paved) << c.what;
}

TEST(Paving, TheBakedIslandLeavesItsWaterUnpaved) {
  // Without a view argument the baked island is read. The water in the ring decides the result, so
  // the check below runs both ways: land is paved, water is not.
  const auto paved = paved_tiles(std::vector{house(164, 498)});
  for (const Tile& t : rect(163, 166, 497, 501))
    EXPECT_EQ(paved.count(t) == 1, quorvel::tile_kind(t.first, t.second) != TileKind::Water);
}

TEST(Paving, OnlyChunksOfChangedTilesAreRebuilt) {
  struct Case {
    const char* what;
    std::set<Tile> before, after;
    std::set<Tile> chunks;
  };
  // Chunks are 64 tiles wide. x 62..65 spans chunks 0 and 1, z 127..128 spans 1 and 2, hence four
  // chunks. The division rounds down: -1 falls in chunk -1 and -65 in -2, where truncation would
  // give 0 and -1. Only tiles in one set but not the other count.
  const std::vector<Case> cases{
      {"same set", rect(10, 12, 10, 12), rect(10, 12, 10, 12), {}},
      {"a tile still paved by another house costs nothing",
       rect(10, 12, 10, 12),
       rect(10, 12, 10, 13),
       {{0, 0}}},
      {"straddling a border", {}, rect(62, 65, 127, 128), {{0, 1}, {0, 2}, {1, 1}, {1, 2}}},
      {"last house gone", rect(200, 201, 300, 301), {}, {{3, 4}}},
      {"negative tiles fall into negative chunks", {}, {{-1, -65}}, {{-1, -2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(chunks_to_rebuild(c.before, c.after), c.chunks) << c.what;
}

// rebake_house_paths in a bare app over the baked island, with two chunks drawn.
struct PavingApp {
  PavingApp() {
    WorldAssets assets;
    // path_vertices recognises the path mesh by its material handle, so the path's handle must
    // differ from the others.
    for (auto& m : assets.terrain_materials) m = testing::fake_handle<engine::StandardMaterial>();
    // Read before the assets are moved into the app.
    path_material = assets.terrain_materials[static_cast<std::size_t>(TileKind::Path)];
    app.insert_resource(std::move(assets));
    app.init_resource<engine::Assets<engine::Mesh>>().init_resource<WorldState>();
    app.init_resource<PavedTiles>();
    app.add_systems(engine::Update, engine::system(rebake_house_paths));
    // The house used below at (164, 498) lies in chunk 164 / 64 = 2, 498 / 64 = 7; chunk (0, 0) is
    // the one that must stay. Both start as bare entities without a mesh.
    for (const TerrainChunk c : {TerrainChunk{2, 7}, TerrainChunk{0, 0}})
      app.world().spawn(GameEntity{}, c, engine::Transform{});
  }
  std::map<std::pair<std::int32_t, std::int32_t>, std::vector<engine::Entity>> chunks() {
    // A rebuilt chunk is spread over several entities, one for each kind of tile drawn, so one key
    // can hold more than one.
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<engine::Entity>> out;
    for (auto [e, c] : app.world().query<engine::Entity, const TerrainChunk&>())
      out[{c.cx, c.cz}].push_back(e);
    return out;
  }
  std::size_t path_vertices(std::int32_t cx, std::int32_t cz) {
    const auto& meshes = *app.world().resource<engine::Assets<engine::Mesh>>();
    for (auto [c, mesh, m] :
         app.world()
             .query<const TerrainChunk&, const engine::Mesh3d&, const engine::MeshMaterial3d&>())
      if (c == TerrainChunk{cx, cz} && m.material == path_material)
        return meshes.get(mesh.mesh)->vertex_count();
    return 0;
  }
  void set_houses(std::vector<HouseSnapshot> houses) {
    app.world().resource_mut<WorldState>()->snapshot.houses = std::move(houses);
    app.update();
  }
  engine::App app;
  MaterialHandle path_material;
};

TEST(Paving, PlacingAndDemolishingRebuildsOnlyTheTouchedChunk) {
  PavingApp p;
  p.app.update();
  const auto start = p.chunks();
  EXPECT_TRUE(p.app.world().resource<PavedTiles>()->tiles.empty());

  p.set_houses({house(164, 498)});
  auto placed = p.chunks();
  // Entity ids are compared: the same id means the chunk was not respawned.
  EXPECT_EQ(placed.at({0, 0}), start.at({0, 0}));
  EXPECT_FALSE(p.app.world().alive(start.at({2, 7}).front()));
  // Every kind of the chunk comes back, the path among them.
  EXPECT_GT(placed.at({2, 7}).size(), 1u);
  // The chunk may hold no path of its own; then there is no mesh, which counts as 0 vertices.
  const auto unpaved = build_chunk_mesh(2, 7, TileKind::Path, TileSet{});
  EXPECT_GT(p.path_vertices(2, 7), unpaved ? unpaved->vertex_count() : 0u);
  EXPECT_EQ(p.app.world().resource<PavedTiles>()->tiles, paved_tiles(std::vector{house(164, 498)}));

  // The same list again rebuilds nothing.
  p.set_houses({house(164, 498)});
  EXPECT_EQ(p.chunks(), placed);

  p.set_houses({});
  EXPECT_TRUE(p.app.world().resource<PavedTiles>()->tiles.empty());
  for (const auto e : placed.at({2, 7})) EXPECT_FALSE(p.app.world().alive(e));
  EXPECT_EQ(p.chunks().at({0, 0}), start.at({0, 0}));
}

TEST(Paving, TheSetIsDerivedOnlyWhenTheHousesFootprintsChange) {
  PavingApp p;
  p.set_houses({house(164, 498)});
  const std::set<Tile> paved = p.app.world().resource<PavedTiles>()->tiles;
  // A marker set that only a new derivation would replace.
  const std::set<Tile> marker{{-5, -5}};
  p.app.world().resource_mut<PavedTiles>()->tiles = marker;

  // New snapshots with the same footprints: other names, same kinds and places.
  HouseSnapshot renamed = house(164, 498);
  renamed.owner = renamed.placed_by = "someone else";
  p.set_houses({renamed});
  p.app.update();
  EXPECT_EQ(p.app.world().resource<PavedTiles>()->tiles, marker);

  // Turned to face east: a new footprint.
  p.set_houses({house(164, 498, HouseKind::House, HouseFacing::East)});
  EXPECT_NE(p.app.world().resource<PavedTiles>()->tiles, marker);
  EXPECT_NE(p.app.world().resource<PavedTiles>()->tiles, paved);

  // Leaving the world forgets the houses with the tiles: the next stay derives them again.
  *p.app.world().resource_mut<PavedTiles>() = PavedTiles{};
  // The snapshot's houses are the same as before, so only the reset of what PavedTiles remembers
  // about them can cause a new derivation. Clearing the tiles alone would leave the set empty.
  p.app.update();
  EXPECT_EQ(p.app.world().resource<PavedTiles>()->tiles,
            paved_tiles(std::vector{house(164, 498, HouseKind::House, HouseFacing::East)}));
}

}  // namespace
}  // namespace client
