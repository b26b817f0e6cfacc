// Animating and skinning 200 characters of 15 bones: the CPU work of one frame (advance the
// players, write the bone poses, propagate transforms, compute the bone matrices).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "common/skinned_character.hpp"
#include "engine/anim/plugin.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gltf/scene.hpp"

using namespace engine;

namespace {

// Which steps run per iteration: bit 0 advance, 1 animate, 2 propagate, 3 skin.
void BM_AnimateAndSkin200Characters(benchmark::State& state) {
  const int steps = int(state.range(0));
  bench::SkinnedCharacterApp character("anim_bench", {"walk"});
  App& app = character.app;
  World& w = app.world();
  const auto scene = character.scene;
  const auto clip = character.clips[0];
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
  state.counters["bones"] = 200 * bench::CHARACTER_BONES;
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
