#include "client/world/paving.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "client/world/house_size.hpp"
#include "client/world/scene.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "quorvel/houses.hpp"

namespace client {

namespace {

// Floor division, so a tile left of or above the map would fall into a negative chunk.
std::int32_t chunk_of(std::int32_t t) {
  const std::int32_t q = t / CHUNK_TILES;
  return (t % CHUNK_TILES != 0 && t < 0) ? q - 1 : q;
}

}  // namespace

std::set<Tile> paved_tiles(std::span<const quorvel::HouseSnapshot> houses, const IslandView& map) {
  return covered_tiles(houses, map.width, map.height, [&](Tile t) {
    return map.tile_kind(t.first, t.second) != quorvel::TileKind::Water;
  });
}

std::set<Tile> paved_tiles(std::span<const quorvel::HouseSnapshot> houses) {
  return paved_tiles(houses, IslandView::baked());
}

std::set<Tile> chunks_to_rebuild(const std::set<Tile>& before, const std::set<Tile>& after) {
  std::vector<Tile> changed;
  std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                std::back_inserter(changed));
  std::set<Tile> chunks;
  for (const Tile& t : changed) chunks.emplace(chunk_of(t.first), chunk_of(t.second));
  return chunks;
}

void rebake_house_paths(engine::Commands commands, engine::ResMut<PavedTiles> paved,
                        engine::Res<WorldState> world, engine::Res<WorldAssets> assets,
                        engine::Query<engine::Entity, const TerrainChunk&> chunks,
                        engine::ResMut<engine::Assets<engine::Mesh>> meshes) {
  // The paved set follows the house list alone, so it is derived again only when the list's
  // footprints change; read without marking, so nothing else leaves the resource touched.
  const auto& houses = world->snapshot.houses;
  if (!world.is_changed() && paved.read().houses.remembers()) return;
  if (!paved.read().houses.differs(houses)) return;
  paved.bypass_change_detection().houses.remember(houses);
  const IslandView map = IslandView::baked();
  std::set<Tile> now = paved_tiles(houses, map);
  if (now == paved.read().tiles) return;

  const std::set<Tile> rebuild = chunks_to_rebuild(paved.read().tiles, now);
  const TileSet lookup(now.begin(), now.end());
  for (const Tile& c : rebuild) {
    const TerrainChunk key{c.first, c.second};
    // Old and new meshes change in the same command flush, so the chunk is never drawn twice
    // or not at all.
    for (auto [e, chunk] : chunks)
      if (chunk == key) commands.entity(e).despawn();
    for (std::size_t k = 0; k < TILE_KIND_COUNT; ++k)
      if (auto mesh =
              build_chunk_mesh(map, c.first, c.second, static_cast<quorvel::TileKind>(k), lookup))
        commands.spawn(GameEntity{}, key, engine::Mesh3d{meshes->add(std::move(*mesh))},
                       engine::MeshMaterial3d{assets->terrain_materials[k]}, engine::Transform{});
  }
  paved->tiles = std::move(now);
}

}  // namespace client
