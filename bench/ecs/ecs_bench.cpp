// Scheduling cost of a frame, iteration speed and command throughput of the ECS.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/app/app.hpp"

namespace {

using namespace engine;

enum class Screen { Intro, Join, Login, Characters, Create, Settings, Info, Accounts, Game };
enum class Group { G0, G1, G2, G3, G4, G5, G6, G7, G8, G9 };

struct Counter {
  std::uint64_t n = 0;
};

template <int I>
void work(ResMut<Counter> c) {
  c->n += I;
}

template <int... I>
void add_all(App& app, std::integer_sequence<int, I...>, bool per_system_condition) {
  // 300 systems: 30 run in every state, the other 270 belong to states that are not current.
  (
      [&] {
        if (I < 30) {
          app.add_systems(Update, system(&work<I>));
        } else if (per_system_condition) {
          app.add_systems(Update, system(&work<I>).run_if(in_state(Screen::Game)));
        } else {
          app.add_systems(Update, system(&work<I>).in_set(static_cast<Group>(I % 10)));
        }
      }(),
      ...);
}

// One whole frame (all main schedules) with 300 registered systems, 270 gated off by state sets.
void BM_Frame300SystemsGatedBySets(benchmark::State& state) {
  App app;
  app.init_state(Screen::Intro).init_resource<Counter>();
  for (int g = 0; g < 10; ++g)
    app.configure_sets(Update, sets(static_cast<Group>(g)).run_if(in_state(Screen::Game)));
  add_all(app, std::make_integer_sequence<int, 300>{}, false);
  app.update();
  for (auto _ : state) app.update();
  benchmark::DoNotOptimize(app.world().resource<Counter>()->n);
}
BENCHMARK(BM_Frame300SystemsGatedBySets);

// The same with a condition on each gated system: the cost of a false run condition.
void BM_Frame300SystemsGatedEach(benchmark::State& state) {
  App app;
  app.init_state(Screen::Intro).init_resource<Counter>();
  add_all(app, std::make_integer_sequence<int, 300>{}, true);
  app.update();
  for (auto _ : state) app.update();
  state.counters["per_gated_system_ns"] = benchmark::Counter(
      270, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Frame300SystemsGatedEach);

// An empty frame, to separate the fixed cost of the frame from the systems.
void BM_EmptyFrame(benchmark::State& state) {
  App app;
  app.update();
  for (auto _ : state) app.update();
}
BENCHMARK(BM_EmptyFrame);

struct Pos {
  float x, y, z;
};
struct Vel {
  float x, y, z;
};

void BM_IterateOneComponent(benchmark::State& state) {
  World w;
  const auto n = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < n; ++i) w.spawn(Pos{float(i), 0, 0});
  for (auto _ : state) {
    float sum = 0;
    for (const Pos& p : w.query<const Pos&>()) sum += p.x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * sizeof(Pos)));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_IterateOneComponent)->Arg(100000);

void BM_IterateOneComponentForEach(benchmark::State& state) {
  World w;
  const auto n = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < n; ++i) w.spawn(Pos{float(i), 0, 0});
  for (auto _ : state) {
    float sum = 0;
    w.query<const Pos&>().for_each([&](const Pos& p) { sum += p.x; });
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * sizeof(Pos)));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_IterateOneComponentForEach)->Arg(100000);

void BM_IterateOneComponentMut(benchmark::State& state) {
  World w;
  const auto n = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < n; ++i) w.spawn(Pos{float(i), 0, 0});
  for (auto _ : state) {
    for (auto p : w.query<Pos&>()) p->y += 1.0f;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * sizeof(Pos)));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_IterateOneComponentMut)->Arg(100000);

// Two components, one of them on half the entities.
void BM_IterateTwoComponents(benchmark::State& state) {
  World w;
  const auto n = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < n; ++i) {
    Entity e = w.spawn(Pos{float(i), 0, 0});
    if (i % 2 == 0) w.insert(e, Vel{1, 0, 0});
  }
  for (auto _ : state) {
    for (auto [p, v] : w.query<Pos&, const Vel&>()) p->x += v.x;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n / 2));
}
BENCHMARK(BM_IterateTwoComponents)->Arg(100000);

// Memory speed for comparison: the same sum over a plain array.
void BM_PlainArraySum(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<Pos> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = Pos{float(i), 0, 0};
  for (auto _ : state) {
    float sum = 0;
    for (const Pos& p : v) sum += p.x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * sizeof(Pos)));
}
BENCHMARK(BM_PlainArraySum)->Arg(100000);

// A frame that spawns 10,000 entities with two components through commands and despawns the
// 10,000 of the previous frame.
void BM_SpawnDespawnPerFrame(benchmark::State& state) {
  App app;
  const int n = static_cast<int>(state.range(0));
  app.add_systems(Update, [n](Commands c, Query<Entity, With<Pos>> old) {
    for (Entity e : old) c.entity(e).despawn();
    for (int i = 0; i < n; ++i) c.spawn(Pos{float(i), 0, 0}, Vel{0, 1, 0});
  });
  app.update();
  for (auto _ : state) app.update();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_SpawnDespawnPerFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

// ---- large worlds ----

constexpr std::size_t kMillion = 1'000'000;

// Creating 1M entities with two components into an empty world (its teardown not timed).
void BM_Create1MTwoComponents(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<World>();
    state.ResumeTiming();
    w->reserve_entities(kMillion);
    w->reserve_components<Pos, Vel>(kMillion);
    for (std::size_t i = 0; i < kMillion; ++i) w->spawn(Pos{float(i), 0, 0}, Vel{1, 0, 0});
    benchmark::DoNotOptimize(w->entity_count());
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMillion));
}
BENCHMARK(BM_Create1MTwoComponents)->Unit(benchmark::kMillisecond);

// 1M entities with both components; `tenth` gives Vel to every tenth only. Built once per process
// and shared, so the query loops and the reference walk the very same memory.
World& pos_vel_world(bool tenth) {
  static std::unique_ptr<World> worlds[2];
  auto& w = worlds[tenth ? 1 : 0];
  if (!w) {
    w = std::make_unique<World>();
    for (std::size_t i = 0; i < kMillion; ++i) {
      Entity e = w->spawn(Pos{float(i), 0, 0});
      if (!tenth || i % 10 == 0) w->insert(e, Vel{1, 0, 0});
    }
  }
  return *w;
}

// One pass that writes Pos from Vel over 1M entities having both.
void BM_PassTwoComponents1M(benchmark::State& state) {
  World* w = &pos_vel_world(false);
  for (auto _ : state) {
    for (auto [p, v] : w->query<Pos&, const Vel&>()) p->x += v.x;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMillion));
}
BENCHMARK(BM_PassTwoComponents1M)->Unit(benchmark::kMicrosecond);

void BM_PassTwoComponents1MForEach(benchmark::State& state) {
  World* w = &pos_vel_world(false);
  for (auto _ : state) {
    w->query<Pos&, const Vel&>().for_each([](Mut<Pos> p, const Vel& v) { p->x += v.x; });
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMillion));
}
BENCHMARK(BM_PassTwoComponents1MForEach)->Unit(benchmark::kMicrosecond);

// The reference: the same work written by hand over the same storages. Walk Pos, find Vel
// through its sparse table (storages hold live entities only, so an occupied slot is the
// entity's), write and stamp the change tick.
void BM_PassTwoComponents1MReference(benchmark::State& state) {
  World* w = &pos_vel_world(false);
  for (auto _ : state) {
    auto& ps = w->storage<Pos>();
    auto& vs = w->storage<Vel>();
    const Tick tick = w->change_tick();
    const Entity* ents = ps.entities().data();
    Pos* pd = ps.data();
    ComponentTicks* pt = ps.ticks();
    const std::uint32_t* vsparse = vs.sparse_data();
    const std::size_t vsparse_size = vs.sparse_size();
    const Vel* vd = vs.data();
    const auto n = ps.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t index = ents[i].index;
      if (index >= vsparse_size) continue;
      const std::uint32_t j = vsparse[index];
      if (j == StorageBase::npos) continue;
      pd[i].x += vd[j].x;
      pt[i].changed = tick;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMillion));
}
BENCHMARK(BM_PassTwoComponents1MReference)->Unit(benchmark::kMicrosecond);

// Two components where only 10 % of the 1M entities have the second.
void BM_QueryTenPercent(benchmark::State& state) {
  World* w = &pos_vel_world(true);
  for (auto _ : state) {
    for (auto [p, v] : w->query<Pos&, const Vel&>()) p->x += v.x;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMillion / 10));
}
BENCHMARK(BM_QueryTenPercent)->Unit(benchmark::kMicrosecond);

// Adding a component to 100k entities and removing it again. With `cold` set, 64 MiB of other
// data (twice the last-level cache) are walked between rounds, untimed, so every round starts with
// the storages and id tables out of the caches, as after a frame's other work.
void BM_AddRemoveComponent100k(benchmark::State& state) {
  const bool cold = state.range(0) != 0;
  World w;
  std::vector<Entity> ents;
  for (int i = 0; i < 100'000; ++i) ents.push_back(w.spawn(Pos{float(i), 0, 0}));
  std::vector<std::uint64_t> other(cold ? (std::size_t{64} << 20) / sizeof(std::uint64_t) : 0, 1);
  std::uint64_t sink = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      for (auto& x : other) sink += x++;
      state.ResumeTiming();
    }
    for (Entity e : ents) w.insert(e, Vel{1, 0, 0});
    for (Entity e : ents) w.remove<Vel>(e);
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ents.size()));
}
BENCHMARK(BM_AddRemoveComponent100k)
    ->ArgName("cold")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

template <int I>
void walk(Query<Pos&, const Vel&> q) {
  for (auto [p, v] : q) p->x += v.x * float(I + 1);
}

template <int... I>
void add_walkers(App& app, std::integer_sequence<int, I...>) {
  (app.add_systems(Update, system(&walk<I>)), ...);
}

// A frame of 300 systems, each walking the same 100 entities.
void BM_Frame300SystemsWalking100(benchmark::State& state) {
  App app;
  for (int i = 0; i < 100; ++i) app.world().spawn(Pos{float(i), 0, 0}, Vel{1, 0, 0});
  add_walkers(app, std::make_integer_sequence<int, 300>{});
  app.update();
  for (auto _ : state) app.update();
}
BENCHMARK(BM_Frame300SystemsWalking100)->Unit(benchmark::kMicrosecond);

// One schedule of 1,000 systems whose `in_state` condition is false.
void BM_Gated1000SystemsInState(benchmark::State& state) {
  App app;
  app.init_state(Screen::Intro).init_resource<Counter>();
  for (int i = 0; i < 1000; ++i)
    app.add_systems(Update, system(&work<0>).run_if(in_state(Screen::Game)));
  app.update();
  for (auto _ : state) app.world().run_schedule(Update);
  state.counters["per_system_ns"] = benchmark::Counter(
      1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (app.world().resource<Counter>()->n != 0) state.SkipWithError("a gated system ran");
}
BENCHMARK(BM_Gated1000SystemsInState);

}  // namespace
