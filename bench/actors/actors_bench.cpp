// Actor synchronisation and motion smoothing for a crowded snapshot: 200 characters, 300 monsters,
// 50 corpses. The snapshot moves everyone every 15th frame (0.25 s at 60 frames a second); the
// smoothing runs every frame. Counters: allocs_per_frame (global operator new calls per frame).

#include <benchmark/benchmark.h>

#include <string>

#include "client/core/state.hpp"
#include "client/world/actors.hpp"
#include "client/world/smoothing.hpp"
#include "engine/app/app.hpp"
#include "engine/time/time.hpp"
#include "quorvel/testsupport/alloc_probe.hpp"

namespace {

using namespace client;

// Builds a synthetic WorldSnapshot and placeholder scene handles, puts them in a bare App as
// resources, and times updates running sync_entities and lerp_to_target. No asset server or
// renderer takes part. The snapshot is edited in place with the clock paused, while Time is
// advanced by hand in each iteration. Allocations are counted around the update alone, so neither
// the edit nor the clock adds to them.
constexpr int FRAMES_PER_SNAPSHOT = 15;
constexpr float FRAME_SECS = 1.0f / 60.0f;

// Reserves a handle without storing an asset behind it. The table is a function-local static, one
// per asset type, so successive calls draw from the same table and it outlives each benchmark run.
template <class T>
engine::Handle<T> fake() {
  static engine::Assets<T> nowhere;
  return nowhere.reserve_handle();
}

WorldAssets assets() {
  WorldAssets a;
  for (SceneHandle* s : {&a.body_warrior, &a.body_rogue, &a.body_priest, &a.body_f_warrior,
                         &a.body_f_rogue, &a.body_f_priest})
    *s = fake<engine::Scene>();
  for (auto& s : a.mob_scenes) s = fake<engine::Scene>();
  return a;
}

quorvel::WorldSnapshot crowd() {
  quorvel::WorldSnapshot s;
  s.move_run_speed = 8.0f;
  s.move_walk_speed = 4.0f;
  for (int i = 0; i < 200; ++i) {
    quorvel::CharacterSnapshot c;
    // The key has the form account:character, so entry 0, "account0:hero0", matches the account
    // and character set in the Session below.
    c.key = "account" + std::to_string(i) + ":hero" + std::to_string(i);
    c.class_name = i % 3 == 0 ? "Rogue" : "Warrior";
    c.look.body = i % 2 ? "f" : "m";
    c.look.hair = "hair_long";
    // Rows of 20, one unit apart: i = 25 stands at x 145, y 471.
    c.position = {140.0f + static_cast<float>(i % 20), 470.0f + static_cast<float>(i / 20)};
    c.running = i % 4 != 0;
    s.characters[c.key] = c;
  }
  for (std::uint32_t i = 0; i < 300; ++i) {
    quorvel::MobSnapshot m;
    m.id = i + 1;
    // Cycles through the kind values 0 to 11, so each occurs 25 times among the 300.
    m.kind = static_cast<quorvel::MobKind>(i % 12);
    m.position = {120.0f + static_cast<float>(i % 30), 440.0f + static_cast<float>(i / 30)};
    s.mobs[m.id] = m;
  }
  for (std::uint32_t i = 0; i < 50; ++i) {
    quorvel::CorpseSnapshot c;
    // Starts at 1000, clear of the mob ids 1 to 300.
    c.id = 1000 + i;
    c.position = {150.0f + static_cast<float>(i % 10), 430.0f + static_cast<float>(i / 10)};
    s.corpses[c.id] = c;
  }
  return s;
}

void BM_SyncAndSmoothing(benchmark::State& state) {
  engine::App app;
  auto& w = app.world();
  w.insert_resource(engine::Time{});
  w.insert_resource(WorldState{});
  w.resource_mut<WorldState>()->snapshot = crowd();
  w.resource_mut<WorldState>()->received = true;
  Session session;
  session.account = "account0";
  session.character = "hero0";
  w.insert_resource(std::move(session));
  w.insert_resource(assets());
  app.add_systems(engine::Update, engine::systems(sync_entities, lerp_to_target));

  // Spawn everyone, then let the scratch tables reach their size.
  for (int i = 0; i < 3; ++i) app.update();

  int frame = 0;
  float step = 0.0f;
  std::uint64_t allocs = 0;
  for (auto _ : state) {
    // The counter is raised before the test, so the first move comes in iteration 15, not in the
    // first one.
    if (++frame % FRAMES_PER_SNAPSHOT == 0) {
      // A new report: everyone moves a little, in place, like a decoded snapshot would.
      state.PauseTiming();
      // The sign alternates, starting with +0.4 because step begins at zero. Everyone swings
      // between two places instead of drifting away, however many iterations run.
      step = step > 0.0f ? -0.4f : 0.4f;
      auto& snap = w.resource_mut<WorldState>()->snapshot;
      for (auto& [k, c] : snap.characters) c.position.x += step;
      for (auto& [k, m] : snap.mobs) m.position.y += step;
      state.ResumeTiming();
    }
    w.resource_mut<engine::Time>()->advance_by(engine::Duration(FRAME_SECS));
    // Pausing the timer does not pause this counter, so it is read right before and right after
    // the update.
    const auto before = quorvel::testsupport::allocation_count();
    app.update();
    allocs += quorvel::testsupport::allocation_count() - before;
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocs) / static_cast<double>(state.iterations());
  // Counts the entities that carry an EntityId after the run, a check that the crowd was really
  // spawned.
  state.counters["actors"] = static_cast<double>(w.query<const EntityId&>().count());
}
BENCHMARK(BM_SyncAndSmoothing)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
