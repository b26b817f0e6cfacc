// Baking the island's trees and rocks from the generated models: the first bake of all 180
// regions, and the re-bake of one region after a node there is depleted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "client/core/state.hpp"
#include "client/world/props.hpp"
#include "client/world/world_assets.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/asset/server.hpp"
#include "engine/gltf/gltf.hpp"
#include "quorvel/island.hpp"

namespace {

using namespace client;

// merge_props alone in an app, with the two models loaded into its stores.
struct BakeApp {
  BakeApp() {
    engine::AssetServer server(PROPS_ASSET_ROOT);
    engine::register_gltf_loader(server);
    WorldAssets assets;
    assets.tree_gltf = server.load<engine::Gltf>("models/tree.glb");
    assets.rock_gltf = server.load<engine::Gltf>("models/rock.glb");
    server.wait_idle();
    engine::Assets<engine::Gltf> docs;
    engine::Assets<engine::GltfNode> nodes;
    engine::Assets<engine::GltfMesh> gltf_meshes;
    engine::Assets<engine::Mesh> meshes;
    engine::Assets<engine::StandardMaterial> materials;
    engine::Assets<engine::Image> images;
    engine::Assets<engine::Scene> scenes;
    server.apply_loaded(docs);
    server.apply_loaded(nodes);
    server.apply_loaded(gltf_meshes);
    server.apply_loaded(meshes);
    server.apply_loaded(materials);
    server.apply_loaded(images);
    server.apply_loaded(scenes);
    ok = docs.get(assets.tree_gltf) && docs.get(assets.rock_gltf);
    app.insert_resource(std::move(docs));
    app.insert_resource(std::move(assets));
    app.insert_resource(std::move(nodes));
    app.insert_resource(std::move(gltf_meshes));
    app.insert_resource(std::move(meshes));
    app.insert_resource(std::move(materials));
    app.init_resource<PropBake>().init_resource<WorldState>().init_resource<DepletedNodes>();
    app.add_systems(engine::Update, engine::system(merge_props));
  }

  // Drops the baked entities and their meshes, so the next frame bakes everything again.
  void forget_props() {
    auto& w = app.world();
    std::vector<engine::Entity> baked;
    for (auto [e, m] : w.query<engine::Entity, const MergedProps&>()) baked.push_back(e);
    for (auto e : baked) w.despawn(e);
    // The baked meshes lose their last holders with their entities.
    w.resource_mut<engine::Assets<engine::Mesh>>()->drop_unused();
  }

  std::size_t entities() {
    std::size_t n = 0;
    for (engine::Entity e : app.world().query<engine::Entity, engine::With<MergedProps>>()) {
      (void)e;
      ++n;
    }
    return n;
  }

  engine::App app;
  bool ok = false;
};

// The first tree or rock tile of the map.
Tile first_prop() {
  for (std::int32_t z = 0; z < 576; ++z)
    for (std::int32_t x = 0; x < 320; ++x)
      if (quorvel::prop_at(x, z)) return {x, z};
  return {0, 0};
}

void BM_FullBake(benchmark::State& st) {
  BakeApp b;
  if (!b.ok) {
    st.SkipWithError("tree or rock model missing");
    return;
  }
  std::size_t vertices = 0;
  for (auto _ : st) {
    st.PauseTiming();
    b.forget_props();
    st.ResumeTiming();
    b.app.update();
  }
  const auto& meshes = *b.app.world().resource<engine::Assets<engine::Mesh>>();
  for (const engine::Mesh3d& m : b.app.world().query<const engine::Mesh3d&>())
    if (const auto* mesh = meshes.get(m.mesh)) vertices += mesh->vertex_count();
  st.counters["entities"] = double(b.entities());
  st.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_FullBake)->Unit(benchmark::kMillisecond);

void BM_RebakeOneRegion(benchmark::State& st) {
  BakeApp b;
  if (!b.ok) {
    st.SkipWithError("tree or rock model missing");
    return;
  }
  b.app.update();
  const Tile node = first_prop();
  bool depleted = false;
  for (auto _ : st) {
    depleted = !depleted;
    auto& tiles = b.app.world().resource_mut<DepletedNodes>()->tiles;
    if (depleted)
      tiles.insert(node);
    else
      tiles.erase(node);
    b.app.update();
  }
  st.counters["entities"] = double(b.entities());
}
BENCHMARK(BM_RebakeOneRegion)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
