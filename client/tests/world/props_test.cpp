// Merging the island's trees and rocks per region and material, and re-baking touched regions.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "client/world/props.hpp"
#include "client/world/scene.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "quorvel/island.hpp"
#include "support/fake_assets.hpp"

namespace client {
namespace {

using engine::Handle;

// Checks how the island's props become merged meshes, from a single mesh up to the merging system.
// MeshParts joins transformed meshes, prop_placement and region_of map tiles to transforms and
// regions, and bake_region gathers one region's props by material. The later tests run merge_props
// in a bare app, change depleted tiles, houses or materials, update once and compare the entities
// or the PropBake resource. Expected counts come from scanning quorvel::prop_at directly, so they
// don't depend on the baking code.
void expect_vec(glm::vec3 got, glm::vec3 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// Each attribute can be left out to test what is filled in for it. The indices run 0, 2, 1, so
// they can be told apart from the plain 0, 1, 2 that a mesh without indices gets.
engine::Mesh triangle(bool normals, bool uvs, bool indices) {
  engine::Mesh m;
  m.set_positions({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
  if (normals) m.set_normals({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}});
  if (uvs) m.set_uv0({{0.25f, 0.5f}, {1, 0}, {0, 1}});
  if (indices) m.set_indices({0, 2, 1});
  return m;
}

TEST(MeshParts, FillsMissingAttributesAndOffsetsIndices) {
  struct Case {
    const char* name;
    bool normals, uvs, indices;
    glm::vec3 normal;
    glm::vec2 uv;
    // The second copy starts at vertex 3, so 0, 2, 1 becomes 3, 5, 4, and a mesh without indices
    // gets 3, 4, 5.
    std::vector<std::uint32_t> second_indices;
  };
  // A quarter turn about y takes the +x normal to -z.
  const Case cases[] = {
      {"complete", true, true, true, {0, 0, -1}, {0.25f, 0.5f}, {3, 5, 4}},
      {"no normals", false, true, true, {0, 1, 0}, {0.25f, 0.5f}, {3, 5, 4}},
      {"no uvs", true, false, true, {0, 0, -1}, {0, 0}, {3, 5, 4}},
      {"no indices", true, true, false, {0, 0, -1}, {0.25f, 0.5f}, {3, 4, 5}},
  };
  // The rotation applies first and the translation second: (1, 0, 0) turns to (0, 0, -1) and then
  // moves to (10, 2, 19).
  const glm::mat4 world =
      glm::rotate(glm::translate(glm::mat4(1.0f), {10, 2, 20}), 1.5707964f, glm::vec3(0, 1, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshParts parts;
    // The first copy is there to make the second one's index offset non-zero. The checks below
    // look at the second copy, from element 3 on.
    parts.push(triangle(c.normals, c.uvs, c.indices), glm::mat4(1.0f));
    parts.push(triangle(c.normals, c.uvs, c.indices), world);
    ASSERT_EQ(parts.positions.size(), 6u);
    ASSERT_EQ(parts.normals.size(), 6u);
    ASSERT_EQ(parts.uvs.size(), 6u);
    expect_vec(parts.positions[4], {10, 2, 19}, "(1,0,0) turned and moved");
    expect_vec(parts.normals[3], c.normal, "normal");
    EXPECT_EQ(parts.uvs[3], c.uv);
    ASSERT_EQ(parts.indices.size(), 6u);
    EXPECT_EQ(std::vector<std::uint32_t>(parts.indices.begin() + 3, parts.indices.end()),
              c.second_indices);
  }
}

TEST(MeshParts, ScaledNormalsStayUnitAndMeshesWithoutPositionsAddNothing) {
  MeshParts parts;
  // Stretching along x changes the length of a normal that points along x, so the unit length
  // holds only if the result is normalised again.
  parts.push(triangle(true, true, true), glm::scale(glm::mat4(1.0f), {4, 1, 1}));
  EXPECT_NEAR(glm::length(parts.normals[0]), 1.0f, 1e-6f);
  parts.push(engine::Mesh{}, glm::mat4(1.0f));
  EXPECT_EQ(parts.positions.size(), 3u);
  EXPECT_EQ(parts.indices.size(), 3u);
}

TEST(PropBaking, PropsTurnByTheirTile) {
  struct Case {
    int x, z, quarter_turns;
  };
  // The turn depends on the tile alone, so a region baked again gets its props back at the same
  // angles.
  for (const Case c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{0, 1, 3}, Case{1, 1, 2}}) {
    const glm::mat4 m = prop_placement(c.x, c.z);
    const float a = c.quarter_turns * 1.5707964f;
    // glm stores columns first: m[0] is the turned x axis, (cos a, 0, -sin a), and m[3] is the
    // translation to the tile's centre at ground height.
    EXPECT_NEAR(m[0][0], std::cos(a), 1e-6f) << c.x << "," << c.z;
    EXPECT_NEAR(m[0][2], -std::sin(a), 1e-6f) << c.x << "," << c.z;
    EXPECT_NEAR(m[3][0], c.x + 0.5f, 1e-6f);
    EXPECT_NEAR(m[3][1], quorvel::ground_height(c.x + 0.5f, c.z + 0.5f), 1e-6f);
  }
}

TEST(PropBaking, RegionsUseFloorDivisionOverTheWholeIntRange) {
  EXPECT_EQ(region_of({0, 0}), Tile(0, 0));
  EXPECT_EQ(region_of({31, 32}), Tile(0, 1));
  // Plain integer division would cut -1 / 32 to 0 and mix the tiles on either side of zero; floor
  // division gives -1. In the same way -33 belongs to region -2.
  EXPECT_EQ(region_of({-1, -32}), Tile(-1, -1));
  EXPECT_EQ(region_of({-33, 319}), Tile(-2, 9));
  // INT_MIN is an exact multiple of 32, so the plain quotient is also the floor. The extremes
  // catch arithmetic that would overflow before dividing.
  EXPECT_EQ(region_of({INT_MIN, INT_MAX}), Tile(INT_MIN / 32, INT_MAX / 32));
}

// Two prop documents in hand-filled stores: a tree of a root node with a turned child holding a
// mesh, and a rock of one node.
struct Props {
  Props() {
    engine::StandardMaterial green;
    green.base_color = engine::Color::srgb(0, 1, 0);
    leaf_material = std_materials.add(green);
    engine::GltfMesh leaf;
    leaf.primitives.push_back({0, meshes.add(triangle(true, true, true)), leaf_material, "leaf"});
    engine::GltfNode child;
    child.mesh = gltf_meshes.add(std::move(leaf));
    // The lift of one unit is the child's whole transform. It shows up later as the extra 1.0 in
    // the height of the first tree's vertex.
    child.transform.translation = {0, 1, 0};
    const auto child_h = nodes.add(std::move(child));
    engine::GltfNode root;
    root.children.push_back(child_h);
    // A baker that took the first listed node for the root, or treated each node as one, would
    // place the leaf wrongly or twice.
    tree.nodes = {child_h, nodes.add(std::move(root))};  // child listed first on purpose

    engine::GltfMesh stone;
    // Without a material the rock's parts are filed under std::nullopt, and without indices its
    // mesh relies on the ones MeshParts fills in.
    stone.primitives.push_back({0, meshes.add(triangle(false, false, false)), std::nullopt, {}});
    engine::GltfNode rock_node;
    rock_node.mesh = gltf_meshes.add(std::move(stone));
    rock.nodes = {nodes.add(std::move(rock_node))};
  }

  // The materials are left out, as baking a region groups by material handle and doesn't need the
  // material itself.
  PropStores stores() const { return {nodes, gltf_meshes, meshes}; }

  engine::Assets<engine::GltfNode> nodes;
  engine::Assets<engine::GltfMesh> gltf_meshes;
  engine::Assets<engine::Mesh> meshes;
  engine::Assets<engine::StandardMaterial> std_materials;
  Handle<engine::StandardMaterial> leaf_material;
  engine::Gltf tree, rock;
};

struct RegionProps {
  int trees = 0, rocks = 0;
  // First in scan order, z outside and x inside. The region test expects this tree's vertices at
  // the front of the baked positions, so the two orders have to agree.
  std::optional<Tile> first_tree;
};

RegionProps count_props(int rx, int rz) {
  RegionProps r;
  // Region r covers the tiles from r * 32 to r * 32 + 31 on each axis.
  for (int z = rz * 32; z < rz * 32 + 32; ++z)
    for (int x = rx * 32; x < rx * 32 + 32; ++x)
      if (auto p = quorvel::prop_at(x, z)) {
        if (*p == quorvel::PropKind::Tree) {
          ++r.trees;
          if (!r.first_tree) r.first_tree = Tile(x, z);
        } else {
          ++r.rocks;
        }
      }
  return r;
}

// A region of the map with at least one tree.
Tile region_with_tree() {
  // The region returned has a tree, which lets callers dereference first_tree without a check.
  for (int rz = 0; rz < REGION_ROWS; ++rz)
    for (int rx = 0; rx < REGION_COLUMNS; ++rx)
      if (count_props(rx, rz).trees > 0) return {rx, rz};
  ADD_FAILURE() << "no tree on the map";
  return {0, 0};
}

TEST(PropBaking, RegionCollectsEveryPropOnceAndSkipsDepletedAndHouseTiles) {
  Props p;
  const Tile region = region_with_tree();
  const RegionProps want = count_props(region.first, region.second);
  const Tile tree_tile = *want.first_tree;

  RegionParts parts;
  ASSERT_TRUE(bake_region(region.first, region.second, p.tree, p.rock, {}, {}, p.stores(), parts));
  ASSERT_EQ(parts.count(p.leaf_material), 1u);
  // The leaf is a single triangle, so each tree adds three vertices.
  EXPECT_EQ(parts[p.leaf_material].positions.size(), 3u * want.trees);
  // The chosen region is only known to hold a tree; it may have no rocks.
  if (want.rocks > 0) {
    EXPECT_EQ(parts[std::nullopt].indices.size(), 3u * want.rocks);
  }

  // The child's mesh sits one unit above the tile's ground (the root adds nothing).
  const glm::vec3 first = parts[p.leaf_material].positions[0];
  const glm::vec3 origin(
      tree_tile.first + 0.5f,
      quorvel::ground_height(tree_tile.first + 0.5f, tree_tile.second + 0.5f) + 1.0f,
      tree_tile.second + 0.5f);
  expect_vec(first, origin, "first tree's first vertex");

  // The same tile is passed once in the depleted set and once in the house set. Either way one
  // tree, three vertices, must disappear.
  for (const char* which : {"depleted", "house"}) {
    SCOPED_TRACE(which);
    const std::set<Tile> gone{tree_tile};
    RegionParts fewer;
    const bool depleted = std::string_view(which) == "depleted";
    ASSERT_TRUE(bake_region(region.first, region.second, p.tree, p.rock,
                            depleted ? gone : std::set<Tile>{}, depleted ? std::set<Tile>{} : gone,
                            p.stores(), fewer));
    EXPECT_EQ(fewer[p.leaf_material].positions.size(), 3u * (want.trees - 1));
  }
}

TEST(PropBaking, MissingAssetsMakeTheRegionIncompleteAndFarRegionsAreEmpty) {
  const Tile region = region_with_tree();
  {
    Props p;
    // The handle has no entry in the store, so baking must report the region as incomplete rather
    // than leave the node out unnoticed.
    p.tree.nodes.push_back(testing::fake_handle<engine::GltfNode>());  // not loaded yet
    RegionParts parts;
    EXPECT_FALSE(
        bake_region(region.first, region.second, p.tree, p.rock, {}, {}, p.stores(), parts));
  }
  {
    Props p;
    // Here the node itself is present but the mesh it names is not, one step further down the
    // chain.
    engine::GltfNode late;
    late.mesh = testing::fake_handle<engine::GltfMesh>();
    p.tree.nodes.push_back(p.nodes.add(std::move(late)));
    RegionParts parts;
    EXPECT_FALSE(
        bake_region(region.first, region.second, p.tree, p.rock, {}, {}, p.stores(), parts));
  }
  Props p;
  // A region off the map is complete and empty, so the result is true. For INT_MAX / 32 the end
  // tile would be 67108863 * 32 + 32 = 2147483648, one more than an int holds, so the bounds need
  // care.
  for (const Tile& far :
       {Tile(-1, -1), Tile(INT_MAX / 32, INT_MAX / 32), Tile(INT_MIN / 32, 3), Tile(10, 0)}) {
    RegionParts parts;
    EXPECT_TRUE(bake_region(far.first, far.second, p.tree, p.rock, {}, {}, p.stores(), parts));
    EXPECT_TRUE(parts.empty()) << far.first << "," << far.second;
  }
}

// merge_props in a bare app, with the two documents in the stores.
struct BakeApp {
  BakeApp() {
    auto& w = app.world();
    // The documents refer to their nodes, meshes and materials by handle. The stores are therefore
    // moved into the app whole, and the handles keep finding their entries there.
    Props p;
    engine::Assets<engine::Gltf> docs;
    WorldAssets assets;
    assets.tree_gltf = docs.add(p.tree);
    assets.rock_gltf = docs.add(p.rock);
    leaf_material = p.leaf_material;
    app.insert_resource(std::move(docs));
    app.insert_resource(std::move(assets));
    app.insert_resource(std::move(p.nodes));
    app.insert_resource(std::move(p.gltf_meshes));
    app.insert_resource(std::move(p.meshes));
    app.insert_resource(std::move(p.std_materials));
    app.init_resource<PropBake>().init_resource<WorldState>().init_resource<DepletedNodes>();
    app.add_systems(engine::Update, engine::system(merge_props));
    (void)w;
  }

  std::map<Tile, std::vector<engine::Entity>> by_region() {
    std::map<Tile, std::vector<engine::Entity>> out;
    for (auto [e, m] : app.world().query<engine::Entity, const MergedProps&>())
      out[{m.rx, m.rz}].push_back(e);
    // Sorted so that two results compare equal whatever order the query visits the entities in.
    for (auto& [r, v] : out) std::sort(v.begin(), v.end());
    return out;
  }

  engine::App app;
  Handle<engine::StandardMaterial> leaf_material;
};

TEST(PropBaking, ChangesRebakeOnlyTheirRegions) {
  BakeApp b;
  b.app.update();
  const auto before = b.by_region();
  ASSERT_FALSE(before.empty());
  EXPECT_TRUE(b.app.world().resource<PropBake>()->baked);

  const Tile region = region_with_tree();
  const Tile tree_tile = *count_props(region.first, region.second).first_tree;
  // Two tiles of one region and one far outside the map change in the same frame.
  auto& depleted = b.app.world().resource_mut<DepletedNodes>()->tiles;
  // The assignment replaces the whole set. The tile (-500, -500) lies in region (-16, -16), since
  // -500 / 32 = -15.6 rounds down, and that region must not gain an entity.
  depleted = {tree_tile, {tree_tile.first + 1, tree_tile.second}, {-500, -500}};
  b.app.update();
  const auto after = b.by_region();
  for (const auto& [r, entities] : before) {
    if (r != region) {
      // The same entity ids mean that the region was left alone; a new bake would have replaced
      // them.
      EXPECT_EQ(after.at(r), entities) << r.first << "," << r.second;
    }
  }
  for (auto e : before.at(region)) {
    EXPECT_FALSE(b.app.world().alive(e));
  }
  EXPECT_FALSE(after.count({-16, -16}));

  // Nothing changed: nothing is baked again.
  b.app.update();
  EXPECT_EQ(b.by_region(), after);
}

TEST(PropBaking, HouseTilesAreDerivedOnlyWhenTheFootprintsChange) {
  BakeApp b;
  // Replaces the snapshot's houses and runs one update, so merge_props has reacted by the time the
  // lambda returns.
  auto set_houses = [&](std::vector<quorvel::HouseSnapshot> houses) {
    b.app.world().resource_mut<WorldState>()->snapshot.houses = std::move(houses);
    b.app.update();
  };
  quorvel::HouseSnapshot house{100,   400,  quorvel::HouseKind::House, quorvel::HouseFacing::South,
                               "ana", "Ana"};
  set_houses({house});
  EXPECT_EQ(b.app.world().resource<PropBake>()->house_tiles,
            house_tile_set(b.app.world().resource<WorldState>()->snapshot));
  // A set the houses could not have produced. If it survives an update, the tiles were not derived
  // again.
  const std::set<Tile> marker{{1, 1}};
  b.app.world().resource_mut<PropBake>()->house_tiles = marker;

  house.owner = "bob";  // a new snapshot, the same footprint
  set_houses({house});
  EXPECT_EQ(b.app.world().resource<PropBake>()->house_tiles, marker);

  // Moving the house one tile changes its footprint, so the planted marker has to be overwritten.
  house.tx += 1;
  set_houses({house});
  EXPECT_NE(b.app.world().resource<PropBake>()->house_tiles, marker);

  // Houses far off the map clear no tile.
  set_houses({house,
              quorvel::HouseSnapshot{INT_MAX, INT_MAX, quorvel::HouseKind::Tavern,
                                     quorvel::HouseFacing::East, "", ""},
              quorvel::HouseSnapshot{-500, 3, quorvel::HouseKind::Chapel,
                                     quorvel::HouseFacing::South, "", ""}});
  for (const Tile& t : b.app.world().resource<PropBake>()->house_tiles) {
    EXPECT_GE(t.first, 0);
    EXPECT_LT(t.first, quorvel::MAP_W);
  }
}

TEST(PropBaking, MaterialMissingAtFirstBakeIsNotRememberedAsTheDefault) {
  BakeApp b;
  auto* materials = b.app.world().resource_mut<engine::Assets<engine::StandardMaterial>>();
  // A copy is taken before the removal, to put back later and to compare with.
  const engine::StandardMaterial leaf = *materials->get(b.leaf_material);
  materials->remove(b.leaf_material);
  b.app.update();
  EXPECT_FALSE(b.app.world().resource<PropBake>()->materials.count(b.leaf_material));

  // The material arrives; the next bake of a region uses it.
  materials->insert(b.leaf_material, leaf);
  const Tile region = region_with_tree();
  // A change to one tile is enough to bake its region again; the region's corner tile will do,
  // whatever stands on it.
  b.app.world().resource_mut<DepletedNodes>()->tiles = {{region.first * 32, region.second * 32}};
  b.app.update();
  const auto cached = b.app.world().resource<PropBake>()->materials.find(b.leaf_material);
  ASSERT_NE(cached, b.app.world().resource<PropBake>()->materials.end());
  // The cache maps the source handle to the handle used for drawing, so the contents are compared
  // and not the handles.
  EXPECT_EQ(*materials->get(cached->second), leaf);
}

TEST(PropBaking, ReenteringTheWorldBakesEverythingAgain) {
  BakeApp b;
  b.app.update();
  const std::size_t regions = b.by_region().size();
  // The entities are collected first because despawning inside the query would change what it is
  // walking over.
  std::vector<engine::Entity> all;
  for (auto [e, m] : b.app.world().query<engine::Entity, const MergedProps&>()) all.push_back(e);
  for (auto e : all) b.app.world().despawn(e);
  // PropBake still says baked from the first update, so the missing entities themselves must lead
  // to a new bake.
  b.app.update();
  EXPECT_EQ(b.by_region().size(), regions);
}

}  // namespace
}  // namespace client
