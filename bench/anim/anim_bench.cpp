// Animating and skinning 200 characters of 15 bones: the CPU work of one frame (advance the
// players, write the bone poses, propagate transforms, compute the bone matrices).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include <unistd.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/anim/plugin.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/gltf/testsupport/glb_builder.hpp"

using namespace engine;
using namespace engine::testsupport;
namespace fs = std::filesystem;

namespace {

const char* kBones[15] = {"hips",   "neck",   "spine_pivot", "leg_l_pivot", "leg_r_pivot",
                          "shin_l", "shin_r", "foot_l",      "foot_r",      "arm_l",
                          "arm_r",  "fore_l", "fore_r",      "hand_l",      "hand_r"};

// A 15-bone rig (a chain per limb under the hips), one skinned mesh, and a one-second clip that
// turns every bone.
void write_character(const fs::path& path) {
  GlbBuilder b;
  int armature = b.add_node("Armature");
  std::vector<int> bones;
  for (int i = 0; i < 15; ++i)
    bones.push_back(b.add_node(kBones[i], {0.0f, i == 0 ? 1.0f : 0.2f, 0.0f}));
  b.add_child(armature, bones[0]);
  const int parent_of[15] = {-1, 2, 0, 0, 0, 3, 4, 5, 6, 2, 2, 9, 10, 11, 12};
  for (int i = 1; i < 15; ++i) b.add_child(bones[parent_of[i]], bones[i]);
  MeshData mesh = skinned_column(2.0f, 1.0f);
  for (std::size_t v = 0; v < mesh.joints.size(); ++v)
    mesh.joints[v] = {std::uint16_t(v % 15), 0, 0, 0};
  int body = b.add_node("Body");
  b.add_child(armature, body);
  std::vector<glm::mat4> ibms(15, glm::mat4(1.0f));
  b.set_mesh(body, b.add_mesh("Body", mesh), b.add_skin(bones, ibms));
  b.add_scene({armature});
  std::vector<ChannelData> channels;
  for (int i = 0; i < 15; ++i) {
    ChannelData c;
    c.node = bones[i];
    c.path = "rotation";
    for (int k = 0; k <= 24; ++k) {
      float t = k / 24.0f;
      glm::quat q = glm::angleAxis(0.3f * std::sin(t * 6.2831853f + i), glm::vec3(1, 0, 0));
      c.times.push_back(t);
      c.values.push_back({q.x, q.y, q.z, q.w});
    }
    channels.push_back(c);
  }
  b.add_animation("walk", channels);
  b.write(path);
}

// Which steps run per iteration: bit 0 advance, 1 animate, 2 propagate, 3 skin.
void BM_AnimateAndSkin200Characters(benchmark::State& state) {
  const int steps = int(state.range(0));
  fs::path root = fs::temp_directory_path() / ("anim_bench_" + std::to_string(::getpid()));
  write_character(root / "models/character.glb");
  App app;
  app.add_plugin(TransformPlugin{});
  app.add_plugin(AssetPlugin{root});
  app.add_plugin(GltfPlugin{});
  World& w = app.world();
  auto& server = *w.resource_mut<AssetServer>();
  auto scene = server.load<Scene>("models/character.glb#Scene0");
  auto clip = server.load<AnimationClip>("models/character.glb#Animation0");
  std::vector<Entity> actors;
  for (int i = 0; i < 200; ++i) {
    actors.push_back(
        w.spawn(SceneRoot{scene}, Transform::from_xyz(float(i % 20), 0.0f, float(i / 20))));
  }
  for (int i = 0; i < 3; ++i) {
    w.resource_mut<AssetServer>()->wait_idle();
    app.update();
  }
  auto [graph, nodes] = AnimationGraph::from_clips({clip});
  auto gh = w.resource_mut<Assets<AnimationGraph>>()->add(std::move(graph));
  int wired = 0;
  for (auto e : w.storage<AnimationPlayer>().entities()) {
    w.insert(e, AnimationGraphHandle{gh});
    w.get_mut<AnimationPlayer>(e)->play(nodes[0]).repeat();
    ++wired;
  }
  if (wired != 200) state.SkipWithError("characters did not load");
  for (auto _ : state) {
    if (steps & 1) advance_animations(w, 1.0f / 60.0f);
    if (steps & 2) animate_targets(w);
    if (steps & 4) propagate_transforms(w);
    if (steps & 8) compute_skin_joints(w);
    w.increment_change_tick();
  }
  state.counters["characters"] = 200;
  state.counters["bones"] = 200 * 15;
  std::error_code ec;
  fs::remove_all(root, ec);
}
// 15: the whole frame; the others show each step alone.
BENCHMARK(BM_AnimateAndSkin200Characters)
    ->Arg(15)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMicrosecond);

// One rotation curve of 25 keys sampled at a moving time: the inner step of every bone.
void BM_SampleRotationCurve(benchmark::State& state) {
  VariableCurve c;
  c.property = AnimatedProperty::Rotation;
  c.interpolation = state.range(0) ? Interpolation::CubicSpline : Interpolation::Linear;
  for (int k = 0; k <= 24; ++k) {
    float t = k / 24.0f;
    glm::quat q = glm::angleAxis(0.3f * std::sin(t * 6.2831853f), glm::vec3(1, 0, 0));
    c.times.push_back(t);
    if (state.range(0)) c.values.push_back({0, 0, 0, 0});
    c.values.push_back({q.x, q.y, q.z, q.w});
    if (state.range(0)) c.values.push_back({0, 0, 0, 0});
  }
  float t = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sample_curve(c, t));
    t += 0.0137f;
    if (t >= 1.0f) t -= 1.0f;
  }
}
BENCHMARK(BM_SampleRotationCurve)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
