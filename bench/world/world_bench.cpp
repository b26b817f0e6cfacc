// The island's geometry built on entering the world, and one frame of the world at rest: every
// per-frame system of the client plus render extraction, without a window or GPU.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <limits>

#include "client/app/client_app.hpp"
#include "client/core/options.hpp"
#include "client/core/state.hpp"
#include "client/world/terrain.hpp"
#include "common/null_sink.hpp"
#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/input/input.hpp"
#include "engine/render/extract.hpp"
#include "engine/time/time.hpp"
#include "engine/ui/plugin.hpp"

namespace {

using namespace client;

// All 45 chunks in every tile kind, the water and the sea floor: what entering the world builds.
void BM_BuildIsland(benchmark::State& st) {
  const IslandView island = IslandView::baked();
  const TileSet none;
  std::size_t vertices = 0, meshes = 0;
  for (auto _ : st) {
    vertices = meshes = 0;
    for (int cz = 0; cz < CHUNK_ROWS; ++cz)
      for (int cx = 0; cx < CHUNK_COLUMNS; ++cx)
        for (std::size_t k = 0; k < TILE_KIND_COUNT; ++k)
          if (auto m = build_chunk_mesh(island, cx, cz, quorvel::TileKind(k), none)) {
            vertices += m->vertex_count();
            ++meshes;
            benchmark::DoNotOptimize(m->positions().data());
          }
    const engine::Mesh water = build_water_mesh(island);
    const engine::Mesh floor = build_sea_floor_mesh(island);
    vertices += water.vertex_count() + floor.vertex_count();
    meshes += 2;
  }
  st.counters["vertices"] = double(vertices);
  st.counters["meshes"] = double(meshes);
}
BENCHMARK(BM_BuildIsland)->Unit(benchmark::kMillisecond);

// The client core as the program composes it, headless, in the world with the island built and no
// snapshot: nothing moves, so a frame should cost little beyond walking the systems.
void BM_GameIdleFrame(benchmark::State& st) {
  const auto root = std::filesystem::temp_directory_path() / "quorvel_bench_no_assets";
  engine::App app;
  app.add_plugin(engine::TimePlugin{});
  app.add_plugin(engine::TransformPlugin{});
  app.add_plugin(engine::VisibilityPlugin{});
  app.add_plugin(engine::InputPlugin{});
  app.add_plugin(engine::AssetPlugin{root});
  app.add_plugin(engine::UiPlugin{});
  app.world().insert_resource(engine::UiViewport{{1920.0f, 1080.0f}});
  app.init_state<AppState>(AppState::Game);
  Options options;
  options.frame_limit = std::numeric_limits<std::uint32_t>::max();  // never sleeps
  add_client_core(app, options);
  engine::RenderExtractor extractor;
  bench::NullSink sink;
  for (int i = 0; i < 5; ++i) {
    app.update();
    extractor.extract(app.world(), sink);
  }
  std::size_t calls = 0;
  for (auto _ : st) {
    sink.calls = 0;
    app.update();
    extractor.extract(app.world(), sink);
    calls += sink.calls;
  }
  st.counters["renderer_calls_per_frame"] = double(calls) / double(st.iterations());
  st.counters["terrain_entities"] =
      double(app.world().query<engine::Entity, engine::With<TerrainChunk>>().count());
}
BENCHMARK(BM_GameIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
