// Per-frame CPU cost of render extraction (world -> renderer): into a sink that accepts every call
// and does nothing, and (with an X display) into the real renderer.
#include "common/null_sink.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/render/components.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/render_backend.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace engine;

using bench::NullSink;

// 1,000 static and 200 moving meshes over 20 mesh and 20 material assets, a sun, a camera.
void BM_ExtractFrame(benchmark::State& state) {
  const int statics = static_cast<int>(state.range(0));
  const int movers = static_cast<int>(state.range(1));
  World world;
  world.init_resource<Assets<Mesh>>();
  world.init_resource<Assets<StandardMaterial>>();
  world.init_resource<Assets<Image>>();
  world.init_resource<Assets<CustomMaterial>>();
  std::vector<Handle<Mesh>> mh;
  std::vector<Handle<StandardMaterial>> sh;
  for (int i = 0; i < 20; ++i) {
    mh.push_back(world.resource_mut<Assets<Mesh>>()->add(Mesh::box(1.0f + i, 1, 1)));
    StandardMaterial m;
    m.base_color = Color::srgb(i / 20.0f, 0.5f, 0.5f);
    sh.push_back(world.resource_mut<Assets<StandardMaterial>>()->add(m));
  }
  std::vector<Entity> moving;
  for (int i = 0; i < statics + movers; ++i) {
    const Entity e = world.spawn(
        Mesh3d{mh[i % 20]}, MeshMaterial3d{sh[(i / 7) % 20]},
        GlobalTransform(Transform::from_xyz(float(i % 40), 0, float(i / 40)).compute_matrix()),
        InheritedVisibility{true});
    if (i >= statics) moving.push_back(e);
  }
  world.spawn(DirectionalLight{}, GlobalTransform(glm::mat4(1.0f)));
  world.spawn(Camera3d{}, GlobalTransform(glm::mat4(1.0f)));
  RenderExtractor extractor;
  NullSink sink;
  extractor.extract(world, sink);  // first frame uploads everything
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.016f;
    for (Entity e : moving) world.get_mut<GlobalTransform>(e)->matrix[3].y = t;
    sink.calls = 0;
    extractor.extract(world, sink);
    benchmark::DoNotOptimize(sink.calls);
  }
  state.counters["sink_calls"] = static_cast<double>(sink.calls);
}
BENCHMARK(BM_ExtractFrame)->Args({1000, 200})->Args({1000, 0})->Unit(benchmark::kMicrosecond);

constexpr int kCrowdBones = 50;

// A crowd as the world shows it: 500 players (a skinned body, three skinned gear parts and a
// rigid weapon each), 1,500 monsters (one skinned part), 100 corpses (skinned, settled) and 500
// static props, over 12 meshes and 24 materials, on a field of 150 x 126 m. Every living actor's
// bones change each frame; the first `walking_percent` of the actors also walk.
struct Crowd {
  World world;
  std::vector<Entity> skins, walkers;
  float t = 0.0f;

  explicit Crowd(int walking_percent) {
    world.init_resource<Assets<Mesh>>();
    world.init_resource<Assets<StandardMaterial>>();
    world.init_resource<Assets<Image>>();
    world.init_resource<Assets<CustomMaterial>>();
    auto* meshes = world.resource_mut<Assets<Mesh>>();
    auto* mats = world.resource_mut<Assets<StandardMaterial>>();
    std::vector<Handle<Mesh>> mh;
    for (int i = 0; i < 12; ++i) {
      Mesh m = Mesh::box(0.5f + i * 0.05f, 1.8f, 0.5f);
      if (i < 10) {
        const std::size_t n = m.positions().size();
        std::vector<glm::u16vec4> joints(n);
        for (std::size_t v = 0; v < n; ++v) joints[v] = {std::uint16_t(v % kCrowdBones), 0, 0, 0};
        m.set_joints(std::move(joints), std::vector<glm::vec4>(n, glm::vec4(1, 0, 0, 0)));
      }
      mh.push_back(meshes->add(std::move(m)));
    }
    std::vector<Handle<StandardMaterial>> sh;
    for (int i = 0; i < 24; ++i) {
      StandardMaterial m;
      m.base_color = Color::srgb(i / 24.0f, 0.5f, 0.5f);
      sh.push_back(mats->add(m));
    }
    const SkinJointMatrices pose{std::vector<glm::mat4>(kCrowdBones, glm::mat4(1.0f))};
    int actor = 0;
    auto place = [&](int i) {
      return GlobalTransform(
          Transform::from_xyz(float(i % 50) * 3.0f, 0, float(i / 50) * 3.0f).compute_matrix());
    };
    auto add_actor = [&](std::initializer_list<int> skinned, int rigid, bool alive) {
      const int i = actor++;
      const bool walks = alive && i * 100 < walking_percent * 2100;
      for (int part : skinned) {
        const Entity e = world.spawn(Mesh3d{mh[part]}, MeshMaterial3d{sh[(i + part) % 24]},
                                     place(i), InheritedVisibility{true}, pose);
        if (alive) skins.push_back(e);
        if (walks) walkers.push_back(e);
      }
      if (rigid >= 0) {
        const Entity e = world.spawn(Mesh3d{mh[rigid]}, MeshMaterial3d{sh[i % 24]}, place(i),
                                     InheritedVisibility{true});
        if (walks) walkers.push_back(e);
      }
    };
    for (int p = 0; p < 500; ++p) add_actor({0, 1 + p % 3, 4 + p % 3, 7}, 10 + p % 2, true);
    for (int m = 0; m < 1500; ++m) add_actor({8 + m % 2}, -1, true);
    for (int c = 0; c < 100; ++c) add_actor({8}, -1, false);
    for (int s = 0; s < 500; ++s)
      world.spawn(Mesh3d{mh[11]}, MeshMaterial3d{sh[s % 24]}, place(s), InheritedVisibility{true});
    world.spawn(DirectionalLight{}, GlobalTransform(glm::mat4(1.0f)));
    // From the field's near edge, looking along it: the far rows and the sides are out of view.
    world.spawn(Camera3d{}, GlobalTransform(look_at_transform({75, 12, -15}, {75, 0, 30})));
  }

  // What the game's systems would do in a frame: new poses, a step for each walker.
  void step() {
    t += 0.016f;
    for (Entity e : skins)
      for (glm::mat4& m : world.get_mut<SkinJointMatrices>(e)->matrices) m[3].y = t;
    for (Entity e : walkers) world.get_mut<GlobalTransform>(e)->matrix[3].x += 0.01f;
  }
};

// The extraction alone into a sink that takes everything and does nothing.
void BM_ExtractCrowd(benchmark::State& state) {
  Crowd crowd(static_cast<int>(state.range(0)));
  RenderExtractor extractor;
  NullSink sink;
  extractor.extract(crowd.world, sink);
  for (auto _ : state) {
    state.PauseTiming();
    crowd.step();
    state.ResumeTiming();
    sink.calls = 0;
    extractor.extract(crowd.world, sink);
    benchmark::DoNotOptimize(sink.calls);
  }
  state.counters["sink_calls"] = static_cast<double>(sink.calls);
}
BENCHMARK(BM_ExtractCrowd)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// The extraction into the real renderer (its bookkeeping of instances and bones included), needs
// an X display. Timed: the extraction; `frame_cpu_ms` is the renderer's own frame (its
// bookkeeping, culling and command recording) and `outside_passes_ms` the part of it outside the
// camera passes. The driver's drawing is waited for outside the timed part.
void BM_ExtractCrowdIntoRenderer(benchmark::State& state) {
  if (render_environment_problem(GraphicsBackend::OpenGL)) {
    state.SkipWithError("needs an X display");
    return;
  }
  Crowd crowd(static_cast<int>(state.range(0)));
  RenderSettings settings;
  settings.width = 320;
  settings.height = 180;
  settings.pacing = FramePacing::Wait;
  std::string error;
  auto backend = RenderBackend::create(settings, error);
  if (!backend) {
    state.SkipWithError(error.c_str());
    return;
  }
  RenderExtractor extractor;
  for (int warm = 0; warm < 3; ++warm) {
    crowd.step();
    backend->begin_frame();
    extractor.extract(crowd.world, *backend);
    backend->end_frame();
  }
  double frame_ms = 0.0, outside_ms = 0.0;
  for (auto _ : state) {
    crowd.step();
    backend->begin_frame();
    const auto t0 = std::chrono::steady_clock::now();
    extractor.extract(crowd.world, *backend);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    backend->end_frame();
    const RenderTimings& tm = backend->timings();
    double passes = 0.0;
    for (const auto& p : tm.passes) passes += p.ms;
    frame_ms += tm.frame_ms;
    outside_ms += tm.frame_ms - passes;
  }
  backend->finish();
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_cpu_ms"] = frame_ms / n;
  state.counters["outside_passes_ms"] = outside_ms / n;
  state.counters["instances"] = static_cast<double>(backend->instance_count());
}
BENCHMARK(BM_ExtractCrowdIntoRenderer)
    ->Arg(50)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
