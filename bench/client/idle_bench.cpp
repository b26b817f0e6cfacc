// One loop iteration of the client on a still screen: the game's systems, the UI and the render
// plug-in as the program composes them, without a window; the renderer is a sink that counts what
// it is sent. Counters: frames the renderer began (extracted and drew) and UI layouts and paints,
// per iteration. A still screen should cost its systems and nothing more.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "client/app/client_app.hpp"
#include "client/core/state.hpp"
#include "common/hud_app.hpp"
#include "common/null_sink.hpp"
#include "engine/app/transform.hpp"
#include "engine/input/input.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/time/time.hpp"
#include "engine/ui/plugin.hpp"

namespace {

using namespace client;

// The engine's plug-ins the program starts, less the window and the asset server; the render
// plug-in hands its frames to the sink.
std::shared_ptr<bench::NullSink> add_headless_engine(engine::App& app) {
  // The render plug-in must not find a display: it would start the GPU engine.
  unsetenv("DISPLAY");
  app.add_plugin(engine::TimePlugin{});
  app.add_plugin(engine::TransformPlugin{});
  app.add_plugin(engine::VisibilityPlugin{});
  app.add_plugin(engine::InputPlugin{});
  app.add_plugin(engine::RenderPlugin{});
  app.add_plugin(engine::UiPlugin{});
  app.world().insert_resource(engine::UiViewport{{1920.0f, 1080.0f}});
  auto sink = std::make_shared<bench::NullSink>();
  app.world().resource_mut<engine::RenderContext>()->sink = sink;
  return sink;
}

void run_idle(benchmark::State& st, engine::App& app, const bench::NullSink& sink) {
  for (int i = 0; i < 10; ++i) app.update();  // settle
  const auto& ui_state = *app.world().resource<engine::UiLayoutState>();
  const auto& ui_out = *app.world().resource<engine::UiDrawOutput>();
  const std::size_t frames = sink.frames;
  const std::uint64_t layouts = ui_state.layouts(), paints = ui_out.frames_painted();
  for (auto _ : st) app.update();
  const double n = static_cast<double>(st.iterations());
  st.counters["renderer_frames_per_iter"] = static_cast<double>(sink.frames - frames) / n;
  st.counters["layouts_per_iter"] = static_cast<double>(ui_state.layouts() - layouts) / n;
  st.counters["paints_per_iter"] = static_cast<double>(ui_out.frames_painted() - paints) / n;
}

void BM_IdleFrameScreen(benchmark::State& st, AppState screen) {
  engine::App app;
  auto sink = add_headless_engine(app);
  Options options;
  options.frame_limit = 0xFFFFFFFFu;  // the limiter sleeps no measurable time
  add_client_core(app, options);
  app.update();
  app.world().resource_mut<engine::NextState<AppState>>()->set(screen);
  if (screen == AppState::Characters) {
    Session& s = *app.world().resource_mut<Session>();
    for (const char* name : {"Alba", "Bren", "Cato"}) {
      quorvel::CharacterSummary c;
      c.name = name;
      c.class_name = "Warrior";
      c.level = 3;
      s.characters.push_back(c);
    }
    s.max_characters = 4;
    s.characters_rev = 1;
  }
  run_idle(st, app, *sink);
}
BENCHMARK_CAPTURE(BM_IdleFrameScreen, intro, AppState::Intro);
BENCHMARK_CAPTURE(BM_IdleFrameScreen, login, AppState::Login);
BENCHMARK_CAPTURE(BM_IdleFrameScreen, characters, AppState::Characters);

// The display in the world, nobody around and nothing changing.
void BM_IdleFrameHud(benchmark::State& st) {
  engine::App app;
  auto sink = add_headless_engine(app);
  bench::add_headless_hud(app);
  run_idle(st, app, *sink);
}
BENCHMARK(BM_IdleFrameHud);

}  // namespace

BENCHMARK_MAIN();
