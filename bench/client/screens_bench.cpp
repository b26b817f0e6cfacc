// One frame of a front-end screen with nothing happening: the screen systems, layout and painting
// of the UI, without a window or renderer. A screen at rest should not lay itself out again.
#include <benchmark/benchmark.h>

#include "client/core/net.hpp"
#include "client/core/options.hpp"
#include "client/core/state.hpp"
#include "client/frontend/login/login.hpp"
#include "client/frontend/screens_plugin.hpp"
#include "engine/app/app.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/plugin.hpp"

namespace {

using namespace client;

void BM_LoginScreenIdleFrame(benchmark::State& st) {
  engine::App app;
  app.add_plugin(engine::InputPlugin{});
  app.add_plugin(engine::UiPlugin{});
  app.world().insert_resource(engine::UiViewport{{1920.0f, 1080.0f}});
  app.init_state<AppState>(AppState::Login);
  app.init_resource<NetClient>()
      .init_resource<Session>()
      .init_resource<SettingsReturn>()
      .init_resource<TextFocus>();
  app.insert_resource(Options{});
  app.add_plugin(ScreensPlugin{});
  app.update();
  // A focused field with a name in it, as while the player pauses typing.
  for (engine::Entity e : app.world().query<engine::Entity, engine::With<AccountField>>()) {
    app.world().resource_mut<TextFocus>()->entity = e;
    app.world().get_mut<TextField>(e)->value = "player";
  }
  app.update();
  const std::uint64_t before = app.world().resource<engine::UiLayoutState>()->layouts();
  for (auto _ : st) app.update();
  st.counters["layouts_per_frame"] = benchmark::Counter(
      static_cast<double>(app.world().resource<engine::UiLayoutState>()->layouts() - before) /
      static_cast<double>(st.iterations()));
}
BENCHMARK(BM_LoginScreenIdleFrame);

}  // namespace

BENCHMARK_MAIN();
