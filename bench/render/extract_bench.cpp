// Per-frame CPU cost of render extraction (world -> renderer), without the GPU driver: the sink
// accepts every call and does nothing.
#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/render/components.hpp"
#include "engine/render/extract.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace engine;

struct NullSink final : RenderSink {
  std::size_t calls = 0;
  std::optional<std::string> set_mesh(RenderKey, const MeshData&) override {
    return ++calls, std::nullopt;
  }
  void remove_mesh(RenderKey) override { ++calls; }
  std::optional<std::string> set_image(RenderKey, const ImageData&) override {
    return ++calls, std::nullopt;
  }
  std::optional<std::string> set_render_target(RenderKey, std::uint32_t, std::uint32_t) override {
    return ++calls, std::nullopt;
  }
  void remove_image(RenderKey) override { ++calls; }
  std::optional<std::string> set_standard_material(RenderKey,
                                                   const StandardMaterialDesc&) override {
    return ++calls, std::nullopt;
  }
  std::optional<std::string> set_custom_material(RenderKey, const std::string&,
                                                 const CustomMaterialParams&) override {
    return ++calls, std::nullopt;
  }
  void remove_material(RenderKey) override { ++calls; }
  void set_instance(RenderKey, const InstanceDesc&) override { ++calls; }
  void set_instance_transform(RenderKey, const glm::mat4&) override { ++calls; }
  void remove_instance(RenderKey) override { ++calls; }
  void set_directional_light(RenderKey, const DirectionalLightDesc&) override { ++calls; }
  void set_point_light(RenderKey, const PointLightDesc&) override { ++calls; }
  void remove_light(RenderKey) override { ++calls; }
  void set_ambient(const AmbientDesc&) override { ++calls; }
  void set_camera(RenderKey, const CameraDesc&) override { ++calls; }
  void remove_camera(RenderKey) override { ++calls; }
  void debug_line(const DebugLine&) override { ++calls; }
  void debug_sphere(glm::vec3, float, glm::vec4, int) override { ++calls; }
  void request_screenshot(const std::string&) override { ++calls; }
};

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

}  // namespace

BENCHMARK_MAIN();
