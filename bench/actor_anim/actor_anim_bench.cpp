// 300 animated actors of 15 bones: one frame of the state machine, clip sampling, transform
// propagation and skinning matrices, with a few actors changing state every frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "client/world/animation.hpp"
#include "common/skinned_character.hpp"
#include "engine/anim/plugin.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gltf/scene.hpp"

using namespace engine;

namespace {

// Spawns one shared rig as a grid of actors 20 wide and runs untimed frames until their clips
// play. The timed loop then flips some Moving flags and calls the same step lambda as the warm-up,
// which advances Time by hand before updating the app. Handles, world and temporary asset folder
// all belong to the SkinnedCharacterApp, so it has to outlive the loop.
constexpr int ACTORS = 300;

void BM_AnimateSkin300Actors(benchmark::State& state) {
  bench::SkinnedCharacterApp character("actor_anim_bench", {"walk", "idle"});
  App& app = character.app;
  World& w = app.world();
  w.insert_resource(Time{});
  const auto scene = character.scene;
  const auto walk = character.clips[0];
  const auto idle = character.clips[1];
  client::AnimClips clips;
  clips.clips = {walk, walk, idle, idle, idle, {}, {}, {}};
  for (int i = 0; i < ACTORS; ++i)
    w.spawn(SceneRoot{scene}, Transform::from_xyz(float(i % 20), 0.0f, float(i / 20)), clips,
            client::AnimCtl{}, client::Moving{});
  app.add_systems(Update, system(client::animate_walks));
  const auto step = [&] {
    w.resource_mut<Time>()->advance_by(Duration(1.0 / 60.0));
    app.update();
  };
  // Waiting for the asset server before each update lets that update see finished loads, however
  // slow the disk is.
  for (int i = 0; i < 5; ++i) {
    w.resource_mut<AssetServer>()->wait_idle();
    step();
  }
  int playing = 0;
  for (const AnimationPlayer& p : w.query<const AnimationPlayer&>())
    playing += p.playing_animations().empty() ? 0 : 1;
  // Without this check a failed load would be timed as a very fast frame.
  if (playing != ACTORS) state.SkipWithError("actors did not start animating");
  std::vector<Entity> actors;
  for (auto [e, m] : w.query<Entity, const client::Moving&>()) actors.push_back(e);

  std::size_t turn = 0;
  for (auto _ : state) {
    // Ten actors start or stop walking each frame.
    for (int k = 0; k < 10; ++k) {
      // turn carries on between iterations, so the flips walk through the crowd: frame one takes
      // actors 0 to 9, frame two 10 to 19, and after 30 frames actor 0 flips back.
      auto* m = w.get_mut<client::Moving>(actors[turn++ % actors.size()]);
      m->moving = !m->moving;
    }
    step();
  }
  state.counters["actors"] = ACTORS;
  state.counters["bones"] = ACTORS * bench::CHARACTER_BONES;
}
BENCHMARK(BM_AnimateSkin300Actors)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
