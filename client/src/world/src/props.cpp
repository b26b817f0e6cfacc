/*
 * Merges the island's trees and rocks into one mesh per region and material, so that they are not
 * drawn as one entity per prop. merge_props drives it: it derives the tiles hidden by houses or
 * depletion, bake_region collects world-space geometry per material, and spawn_region_parts turns
 * that into entities tagged MergedProps. PropBake carries the state between runs: the tile sets of
 * the last bake, the house list they came from and the materials already made. The first bake
 * covers the whole map and waits for all assets; later runs rebuild just the regions whose tiles
 * differ.
 */
#include "client/world/props.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "client/world/house_size.hpp"
#include "client/world/scene.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/render/components.hpp"
#include "quorvel/houses.hpp"
#include "quorvel/island.hpp"

namespace client {

namespace {

// Rounds towards negative infinity, where plain division rounds towards zero. With d = 16, v = -1
// gives q = 0 and remainder -1; the signs differ, so the result is -1. Without the step down,
// tiles on both sides of zero would share region 0.
std::int32_t floor_div(std::int32_t v, std::int32_t d) {
  std::int32_t q = v / d;
  if ((v % d != 0) && ((v < 0) != (d < 0))) --q;
  return q;
}

// A tile present in just one of the two sets has gained or lost its prop, so its region is stale.
// The algorithm needs sorted input, which std::set gives, and the target set collapses many
// changed tiles of one region into one rebuild.
void add_symmetric_difference_regions(const std::set<Tile>& a, const std::set<Tile>& b,
                                      std::set<Tile>& regions) {
  std::vector<Tile> diff;
  std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(diff));
  for (const Tile& t : diff) regions.insert(region_of(t));
}

}  // namespace

// Must stay the inverse of the bounds in bake_region, which start a region at its number times
// REGION_TILES; otherwise a change would rebuild the wrong region.
Tile region_of(Tile tile) {
  return {floor_div(tile.first, REGION_TILES), floor_div(tile.second, REGION_TILES)};
}

std::set<Tile> house_tile_set(const quorvel::WorldSnapshot& snapshot) {
  // Off the map no tile holds a prop, so the set keeps the map's tiles only.
  return covered_tiles(snapshot.houses, quorvel::MAP_W, quorvel::MAP_H, [](Tile) { return true; });
}

// The quarter turn depends on the tile alone, so a rebuilt region turns its props as before. Tile
// (2, 1) gives 2 ^ 3 = 1, a turn of 90 degrees; tile (5, 2) gives 5 ^ 6 = 3, a turn of 270.
glm::mat4 prop_placement(std::int32_t x, std::int32_t z) {
  // Wrapping multiply: only the low two bits matter and tiles may be anywhere.
  const std::uint32_t k =
      (static_cast<std::uint32_t>(x) ^ (3u * static_cast<std::uint32_t>(z))) & 3u;
  const float a = static_cast<float>(k) * 1.5707964f;
  const float c = std::cos(a), s = std::sin(a);
  // The half tile puts the prop at the tile's centre, and the ground height is sampled at that
  // same point.
  const float px = static_cast<float>(x) + 0.5f, pz = static_cast<float>(z) + 0.5f;
  glm::mat4 m(1.0f);
  // glm matrices are indexed by column, so these are the images of the x, y and z axes under a
  // turn about the vertical, followed by the translation.
  m[0] = glm::vec4(c, 0.0f, -s, 0.0f);
  m[1] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
  m[2] = glm::vec4(s, 0.0f, c, 0.0f);
  m[3] = glm::vec4(px, quorvel::ground_height(px, pz), pz, 1.0f);
  return m;
}

// Appends one mesh, moved into world space. Positions, normals and uvs must stay equally long,
// because one index addresses all three; that is why missing attributes are filled in below
// instead of skipped.
void MeshParts::push(const engine::Mesh& mesh, const glm::mat4& world) {
  const auto& pos = mesh.positions();
  const std::size_t n = pos.size();
  if (n == 0) return;
  // Taken before anything is appended: with 24 vertices already present, index 3 of the new mesh
  // becomes 27.
  const auto base = static_cast<std::uint32_t>(positions.size());
  positions.reserve(positions.size() + n);
  for (const glm::vec3& p : pos) positions.push_back(glm::vec3(world * glm::vec4(p, 1.0f)));

  const auto& nor = mesh.normals();
  normals.reserve(normals.size() + n);
  if (nor.size() == n) {
    // The inverse transpose keeps normals perpendicular to their surface when a node scales its
    // axes unevenly; the plain matrix would tilt them.
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(world)));
    for (const glm::vec3& v : nor) {
      const glm::vec3 t = nm * v;
      // A zero-length normal makes this infinite and an infinite one makes it zero. Both fail the
      // test below and fall back to straight up, so no NaN reaches the merged mesh.
      const float inv = 1.0f / glm::length(t);
      normals.push_back(std::isfinite(inv) && inv > 0.0f ? t * inv : glm::vec3(0.0f, 1.0f, 0.0f));
    }
  } else {
    // Also taken when the mesh has some normals but not one for each vertex, since a partial list
    // would shift the normals of every mesh appended later.
    normals.insert(normals.end(), n, glm::vec3(0.0f, 1.0f, 0.0f));
  }

  const auto& uv = mesh.uv0();
  if (uv.size() == n)
    uvs.insert(uvs.end(), uv.begin(), uv.end());
  else
    uvs.insert(uvs.end(), n, glm::vec2(0.0f));

  const auto& idx = mesh.indices();
  if (!idx.empty()) {
    indices.reserve(indices.size() + idx.size());
    for (std::uint32_t i : idx) indices.push_back(base + i);
  } else {
    // A mesh without indices uses its vertices in order, so that order is written out to fit the
    // indexed merged mesh.
    for (std::uint32_t i = 0; i < n; ++i) indices.push_back(base + i);
  }
}

// Adds the geometry of each standing prop in the region to parts. Returns false if a node, mesh or
// primitive mesh could not be resolved; the rest is still collected, so the caller decides whether
// a partial result will do.
bool bake_region(std::int32_t rx, std::int32_t rz, const engine::Gltf& tree,
                 const engine::Gltf& rock, const std::set<Tile>& depleted,
                 const std::set<Tile>& house_tiles, const PropStores& stores, RegionParts& parts) {
  bool complete = true;
  // 64-bit bounds: region numbers may come from any server tile.
  const std::int64_t x0 = std::int64_t{rx} * REGION_TILES, z0 = std::int64_t{rz} * REGION_TILES;
  // Clipping to the map leaves an empty loop for a region outside it: region -1 ends at tile 0 and
  // also starts at 0 once clipped. Such a region yields no parts and counts as complete.
  const std::int64_t x1 = std::min<std::int64_t>(x0 + REGION_TILES, quorvel::MAP_W);
  const std::int64_t z1 = std::min<std::int64_t>(z0 + REGION_TILES, quorvel::MAP_H);
  const std::int64_t xs = std::max<std::int64_t>(x0, 0), zs = std::max<std::int64_t>(z0, 0);

  // A node still to be visited, with the world matrix of its parent; for a root that is the
  // placement of the prop.
  struct Entry {
    engine::Handle<engine::GltfNode> node;
    glm::mat4 parent;
  };
  std::vector<Entry> stack;
  std::vector<engine::Handle<engine::GltfNode>> roots;

  for (std::int64_t z = zs; z < z1; ++z) {
    for (std::int64_t x = xs; x < x1; ++x) {
      const auto tx = static_cast<std::int32_t>(x), tz = static_cast<std::int32_t>(z);
      const auto prop = quorvel::prop_at(tx, tz);
      if (!prop) continue;
      const Tile tile{tx, tz};
      if (depleted.count(tile) || house_tiles.count(tile)) continue;
      const engine::Gltf& doc = *prop == quorvel::PropKind::Rock ? rock : tree;
      const glm::mat4 placement = prop_placement(tx, tz);

      // Roots: the listed nodes that no available node names as a child.
      std::set<engine::AssetId> children;
      for (const auto& h : doc.nodes) {
        const engine::GltfNode* n = stores.nodes.get(h);
        if (!n) {
          complete = false;
          continue;
        }
        for (const auto& c : n->children) children.insert(c.id());
      }
      // The document's node list is flat and holds children too. Starting from each listed node
      // would add a child twice, once without its parent's transform.
      roots.clear();
      for (const auto& h : doc.nodes)
        if (!children.count(h.id())) roots.push_back(h);

      stack.clear();
      // Pushed in reverse so the first root is walked first.
      for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, placement});
      while (!stack.empty()) {
        const Entry e = stack.back();
        stack.pop_back();
        const engine::GltfNode* node = stores.nodes.get(e.node);
        if (!node) {
          complete = false;
          continue;
        }
        const glm::mat4 world = e.parent * node->transform.matrix();
        if (node->mesh) {
          const engine::GltfMesh* gm = stores.gltf_meshes.get(*node->mesh);
          if (!gm) {
            // Leaving here also skips the node's children, which is harmless to the result's
            // meaning because the region is already marked incomplete.
            complete = false;
            continue;
          }
          for (const auto& prim : gm->primitives) {
            const engine::Mesh* mesh = stores.meshes.get(prim.mesh);
            if (!mesh) {
              complete = false;
              continue;
            }
            // Keyed by material, so primitives of different props that share one end up in the
            // same part, and later in the same entity.
            parts[prim.material].push(*mesh, world);
          }
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
          stack.push_back({*it, world});
      }
    }
  }
  return complete;
}

// Empties the parts into new meshes, one entity for each material that has indices. The region
// numbers stored in MergedProps are what merge_props matches when it later removes these entities.
void spawn_region_parts(std::int32_t rx, std::int32_t rz, RegionParts&& parts, PropBake& bake,
                        engine::Commands& commands, engine::Assets<engine::Mesh>& meshes,
                        engine::Assets<engine::StandardMaterial>& materials) {
  for (auto& [key, part] : parts) {
    if (part.indices.empty()) continue;
    MaterialHandle material;
    // Regions share one material per key through this map, so a rebuild does not add another copy
    // each time.
    if (auto it = bake.materials.find(key); it != bake.materials.end()) {
      material = it->second;
    } else {
      const engine::StandardMaterial* source = key ? materials.get(*key) : nullptr;
      if (source) {
        material = materials.add(*source);
        bake.materials.emplace(key, material);
      } else {
        // A glTF material that has not arrived yet is drawn plainly for now but not remembered
        // as such, so a later bake picks up the real one.
        material = materials.add(engine::StandardMaterial{});
        // A primitive with no material has nothing to wait for, so its default material is final
        // and can be remembered.
        if (!key) bake.materials.emplace(key, material);
      }
    }
    engine::Mesh mesh;
    mesh.set_positions(std::move(part.positions))
        .set_normals(std::move(part.normals))
        .set_uv0(std::move(part.uvs))
        .set_indices(std::move(part.indices));
    // The vertices are already in world space, so the entity keeps the identity transform; any
    // other would move the props a second time.
    commands.spawn(GameEntity{}, MergedProps{rx, rz}, engine::Mesh3d{meshes.add(std::move(mesh))},
                   engine::MeshMaterial3d{material}, engine::Transform{});
  }
}

namespace {

// Only tiles on the map hold props: the rest can change nothing, however many there are.
std::set<Tile> on_map(const std::set<Tile>& tiles) {
  std::set<Tile> out;
  // The source is walked in ascending order, so each kept tile belongs at the end, which makes the
  // end the right insertion hint.
  for (const Tile& t : tiles)
    if (t.first >= 0 && t.first < quorvel::MAP_W && t.second >= 0 && t.second < quorvel::MAP_H)
      out.insert(out.end(), t);
  return out;
}

}  // namespace

// Does a full bake when none has been finished or no merged entity is left, and otherwise rebuilds
// changed regions only. Until both documents are loaded it returns without touching the stored
// state, so a later run starts from the same point.
void merge_props(engine::Commands commands, engine::ResMut<PropBake> bake,
                 engine::Res<WorldState> world,
                 std::optional<engine::Res<DepletedNodes>> depleted_nodes,
                 engine::Res<WorldAssets> assets,
                 engine::Res<engine::Assets<engine::Gltf>> documents,
                 engine::Res<engine::Assets<engine::GltfNode>> nodes,
                 engine::Res<engine::Assets<engine::GltfMesh>> gltf_meshes,
                 engine::ResMut<engine::Assets<engine::Mesh>> meshes,
                 engine::ResMut<engine::Assets<engine::StandardMaterial>> materials,
                 engine::Query<engine::Entity, const MergedProps&> merged) {
  const engine::Gltf* tree = documents->get(assets->tree_gltf);
  const engine::Gltf* rock = documents->get(assets->rock_gltf);
  if (!tree || !rock) return;
  const PropStores stores{*nodes, *gltf_meshes, *meshes};

  bool any_entity = false;
  for (auto [e, region] : merged) {
    (void)e;
    (void)region;
    any_entity = true;
    break;
  }
  // This refers to the live resource, not to a copy. The comparisons against it must therefore
  // come before the new sets are moved in further down.
  const PropBake& last = bake.read();
  const bool full = !last.baked || !any_entity;

  // The sets are derived again only when their sources changed, not with every snapshot.
  const auto& house_list = world->snapshot.houses;
  const bool houses_changed =
      full || ((world.is_changed() || !last.houses.remembers()) && last.houses.differs(house_list));
  const bool depleted_changed = full || (depleted_nodes && (*depleted_nodes).is_changed());
  if (!houses_changed && !depleted_changed) return;
  static const std::set<Tile> no_tiles;
  std::set<Tile> new_houses, new_depleted;
  if (houses_changed) new_houses = house_tile_set(world->snapshot);
  if (depleted_changed) new_depleted = on_map(depleted_nodes ? (*depleted_nodes)->tiles : no_tiles);
  // A source that did not change keeps its stored set, so the code below can compare and bake with
  // both sets whichever one was derived again.
  const std::set<Tile>& houses = houses_changed ? new_houses : last.house_tiles;
  const std::set<Tile>& depleted = depleted_changed ? new_depleted : last.depleted;

  if (!full) {
    // A source can change without altering its tiles, for example when a depleted tile off the map
    // is added. Remembering the list spares the next run the same work, and bypassing change
    // detection avoids reporting a new bake.
    if (depleted == last.depleted && houses == last.house_tiles) {
      bake.bypass_change_detection().houses.remember(house_list);
      return;
    }
    std::set<Tile> regions;
    add_symmetric_difference_regions(depleted, last.depleted, regions);
    add_symmetric_difference_regions(houses, last.house_tiles, regions);
    for (const Tile& r : regions) {
      for (auto [e, region] : merged)
        if (region.rx == r.first && region.rz == r.second) commands.entity(e).despawn();
      RegionParts parts;
      bake_region(r.first, r.second, *tree, *rock, depleted, houses, stores, parts);
      spawn_region_parts(r.first, r.second, std::move(parts), *bake, commands, *meshes, *materials);
    }
    // A set that was not derived again is still empty here, so storing it unconditionally would
    // wipe the remembered tiles.
    if (depleted_changed) bake->depleted = std::move(new_depleted);
    if (houses_changed) bake->house_tiles = std::move(new_houses);
    bake->houses.remember(house_list);
    return;
  }

  // One slot per region, row by row: region (rx, rz) sits at rz * REGION_COLUMNS + rx, the same
  // index used for spawning.
  std::vector<RegionParts> all(static_cast<std::size_t>(REGION_ROWS * REGION_COLUMNS));
  bool complete = true;
  for (std::int32_t rz = 0; rz < REGION_ROWS; ++rz)
    for (std::int32_t rx = 0; rx < REGION_COLUMNS; ++rx)
      complete &= bake_region(rx, rz, *tree, *rock, depleted, houses, stores,
                              all[static_cast<std::size_t>(rz * REGION_COLUMNS + rx)]);
  // Nothing has been spawned or stored yet, so the next run is a full bake again and no half-built
  // map is shown.
  if (!complete) return;
  for (std::int32_t rz = 0; rz < REGION_ROWS; ++rz)
    for (std::int32_t rx = 0; rx < REGION_COLUMNS; ++rx)
      spawn_region_parts(rx, rz, std::move(all[static_cast<std::size_t>(rz * REGION_COLUMNS + rx)]),
                         *bake, commands, *meshes, *materials);
  bake->baked = true;
  // A full bake sets both change flags, so both new sets were derived above and can be stored
  // without a test.
  bake->depleted = std::move(new_depleted);
  bake->house_tiles = std::move(new_houses);
  bake->houses.remember(house_list);
}

}  // namespace client
