// One world frame with a crowd in view: the client core as the program composes it (headless, with
// the generated asset set and the display open), 500 other players in full gear, 1,500 monsters and
// 100 corpses, all walking as the stand-in's crowd walks, and the render extraction into a renderer
// that does nothing. A new snapshot arrives every 15th frame (0.25 s at 60 frames a second); its
// making is not timed. Counters: systems_us and extract_us per frame; with the system timing on,
// the per-frame microseconds of the costliest systems ("us:<system>").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/app/client_app.hpp"
#include "client/core/options.hpp"
#include "client/core/state.hpp"
#include "client/dev/profiler.hpp"
#include "client/world/actor.hpp"
#include "client/world/entity_id.hpp"
#include "common/null_sink.hpp"
#include "crowd.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/render/components.hpp"
#include "engine/render/extract.hpp"
#include "game.hpp"
#include "support/headless_engine.hpp"

namespace {

using namespace client;
using Clock = std::chrono::steady_clock;

constexpr int FRAMES_PER_SNAPSHOT = 15;
constexpr double FRAME_SECS = 1.0 / 60.0;
constexpr std::size_t SYSTEM_COUNTERS = 15;

struct CrowdWorld {
  CrowdWorld() : crowd({500, 1500, 100}) {
    engine::log::set_console(false);
    client::testing::add_headless_engine(app, CROWD_ASSET_ROOT);
    Options options;
    options.frame_limit = std::numeric_limits<std::uint32_t>::max();  // never sleeps
    add_client_core(app, options);
    extractor.set_source_root(CROWD_ASSET_ROOT);
    frame();

    Session& s = *w().resource_mut<Session>();
    s.account = "Ann";
    s.character = "Hero";
    me.key = s.char_key();
    me.name = "Hero";
    me.class_name = "Warrior";
    me.position = quorvel::standin::SPAWN_POINT;
    me.health = me.max_health = 50;
    me.look.body = "m";
    me.look.hair = "hair_long";
    me.equipment = {{"MainHand", "Sword_04"}, {"OffHand", "Shield_04"}};
    quorvel::CharacterSummary row;
    row.name = me.name;
    row.class_name = me.class_name;
    row.look = me.look;
    row.equipment = me.equipment;
    s.characters = {row};
    s.selected = 0;
    w().resource_mut<PlayerData>()->equipment = me.equipment;
    w().resource_mut<PlayerData>()->received = true;

    crowd.place({});
    next_snapshot();
    w().resource_mut<engine::NextState<AppState>>()->set(AppState::Game);
    // Until every model has arrived and every actor is dressed and shown.
    for (int i = 0; i < 600; ++i) {
      w().resource<engine::AssetServer>()->wait_idle();
      frame();
      if (i > 30 && w().query<engine::Entity, engine::With<Unrevealed>>().count() == 0) break;
    }
  }

  engine::World& w() { return app.world(); }

  // The crowd walks on by one snapshot interval and is reported.
  void next_snapshot() {
    crowd.tick(FRAME_SECS * FRAMES_PER_SNAPSHOT, {});
    WorldState& ws = *w().resource_mut<WorldState>();
    ws.snapshot.characters.clear();
    ws.snapshot.mobs.clear();
    ws.snapshot.corpses.clear();
    ws.snapshot.characters[me.key] = me;
    crowd.fill(ws.snapshot);
    ws.received = true;
    ++ws.rev;
  }

  void frame() {
    app.update();
    extractor.extract(w(), sink);
  }

  engine::App app;
  engine::RenderExtractor extractor;
  bench::NullSink sink;
  quorvel::standin::Crowd crowd;
  quorvel::CharacterSnapshot me;
};

void BM_CrowdFrame(benchmark::State& state) {
  const bool timing = state.range(0) != 0;
  CrowdWorld world;
  std::shared_ptr<engine::log::Layer> layer;
  if (timing) {
    layer = std::make_shared<SysTimeLayer>();
    engine::log::add_layer(layer);
    take_system_times();
  }
  double systems_secs = 0.0, extract_secs = 0.0;
  std::size_t calls = 0;
  int n = 0;
  for (auto _ : state) {
    if (++n % FRAMES_PER_SNAPSHOT == 0) {
      state.PauseTiming();
      world.next_snapshot();
      state.ResumeTiming();
    }
    world.sink.calls = 0;
    const auto t0 = Clock::now();
    world.app.update();
    const auto t1 = Clock::now();
    world.extractor.extract(world.w(), world.sink);
    const auto t2 = Clock::now();
    systems_secs += std::chrono::duration<double>(t1 - t0).count();
    extract_secs += std::chrono::duration<double>(t2 - t1).count();
    calls += world.sink.calls;
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["systems_us"] = systems_secs * 1e6 / frames;
  state.counters["extract_us"] = extract_secs * 1e6 / frames;
  state.counters["renderer_calls"] = static_cast<double>(calls) / frames;
  state.counters["entities"] = static_cast<double>(world.w().query<engine::Entity>().count());
  state.counters["actors"] =
      static_cast<double>(world.w().query<engine::Entity, engine::With<EntityId>>().count());
  if (layer) {
    engine::log::remove_layer(layer.get());
    std::vector<std::pair<std::string, SystemTime>> rows;
    for (auto& row : take_system_times()) rows.emplace_back(row);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return a.second.total_secs > b.second.total_secs;
    });
    if (rows.size() > SYSTEM_COUNTERS) rows.resize(SYSTEM_COUNTERS);
    for (const auto& [name, t] : rows) state.counters["us:" + name] = t.total_secs * 1e6 / frames;
  }
}
BENCHMARK(BM_CrowdFrame)->ArgName("system_timing")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
