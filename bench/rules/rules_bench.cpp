// Costs of the shared rules that run on first use or every frame.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string_view>

#include "quorvel/island.hpp"
#include "quorvel/items.hpp"
#include "quorvel/testsupport/alloc_probe.hpp"

namespace {

void report_allocations(benchmark::State& state, long before) {
  state.counters["allocs_per_call"] = benchmark::Counter(
      static_cast<double>(static_cast<long>(quorvel::testsupport::allocation_count()) - before) /
      static_cast<double>(state.iterations()));
}

// The whole first-use bake: tile kinds, props, tile and vertex heights.
void BM_BakeIslandMap(benchmark::State& state) {
  for (auto _ : state) {
    quorvel::BakedMap map = quorvel::bake_island_map();
    benchmark::DoNotOptimize(map.vertex_heights.data());
  }
}
BENCHMARK(BM_BakeIslandMap)->Unit(benchmark::kMillisecond);

// One ground-height query at a point that walks across the island.
void BM_GroundHeight(benchmark::State& state) {
  (void)quorvel::baked_map();
  float x = 10.25f, z = 20.75f;
  const long before = static_cast<long>(quorvel::testsupport::allocation_count());
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorvel::ground_height(x, z));
    x += 7.31f;
    z += 3.17f;
    if (x > 330.0f) x -= 340.0f;
    if (z > 590.0f) z -= 600.0f;
  }
  report_allocations(state, before);
}
BENCHMARK(BM_GroundHeight);

// One catalogue lookup, cycling through hits of both kinds and misses.
void BM_ItemByName(benchmark::State& state) {
  (void)quorvel::all_items();
  constexpr std::array<std::string_view, 8> names{"Bread",      "Staff_20",        "Cloth_Head_04",
                                                  "Masterwork", "Studded_Legs_12", "bread",
                                                  "Cloak_16",   "Legs_Iron_01"};
  std::size_t i = 0;
  const long before = static_cast<long>(quorvel::testsupport::allocation_count());
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorvel::item_by_name(names[i]));
    i = (i + 1) & 7;
  }
  report_allocations(state, before);
}
BENCHMARK(BM_ItemByName);

}  // namespace

BENCHMARK_MAIN();
