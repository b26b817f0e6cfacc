// What the profiler's system timing costs each system run: one span created, entered, left and
// closed, as the engine's executor does around every system, with no layer, with a layer that does
// nothing, and with the timing layer; also from several threads at once, since every span takes
// the timing layer's one lock.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "client/dev/profiler.hpp"
#include "engine/log/log.hpp"

namespace {

enum class Kind { None, Idle, Timing };

struct IdleLayer final : engine::log::Layer {};

void system_span(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  std::shared_ptr<engine::log::Layer> layer;
  if (state.thread_index() == 0) {
    engine::log::set_console(false);
    if (kind == Kind::Idle) layer = std::make_shared<IdleLayer>();
    if (kind == Kind::Timing) layer = std::make_shared<client::SysTimeLayer>();
    if (layer) engine::log::add_layer(layer);
  }
  const std::string name = "client::system_" + std::to_string(state.thread_index());
  for (auto _ : state) {
    engine::log::Span span("system", {{"name", std::string_view(name)}});
    engine::log::Entered in(span);
    benchmark::DoNotOptimize(span.id());
  }
  if (state.thread_index() == 0) {
    if (layer) engine::log::remove_layer(layer.get());
    client::take_system_times();
  }
}
BENCHMARK(system_span)->ArgName("none_idle_timing")->DenseRange(0, 2)->Threads(1)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
