/*
 * Composes the client on an engine app in two layers. The core sets the first state, the shared
 * resources, the feature plug-ins and the per-frame systems; the windowed variant starts the
 * engine's plug-ins first and adds the core and the dev plug-in only if that worked. Each frame
 * the connection is polled and dispatched in Update, and the frame limiter runs in Last. Shutdown
 * is handed to close_engine.
 */
#include "client/app/client_app.hpp"

#include "client/core/dispatch.hpp"
#include "client/core/display_state.hpp"
#include "client/core/engine_setup.hpp"
#include "client/core/frame_limiter.hpp"
#include "client/core/fx_event.hpp"
#include "client/core/net.hpp"
#include "client/core/outside_data.hpp"
#include "client/core/run_story.hpp"
#include "client/core/server_watch.hpp"
#include "client/core/state.hpp"
#include "client/dev/dev.hpp"
#include "client/frontend/screens_plugin.hpp"
#include "client/hud/hud_plugin.hpp"
#include "client/world/effects.hpp"
#include "client/world/world_plugin.hpp"

namespace client {

void add_client_core(engine::App& app, Options options) {
  app.init_state<AppState>(AppState::Intro);
  add_run_story(app);
  app.init_resource<NetClient>()
      .init_resource<Session>()
      .init_resource<SettingsReturn>()
      .init_resource<WorldState>()
      .init_resource<PlayerData>()
      .init_resource<CurrentTarget>()
      .init_resource<GatherProgress>()
      .init_resource<DepletedNodes>()
      .init_resource<TextFocus>();
  // What the dispatcher writes for the screens and game windows.
  app.init_resource<HudFlags>()
      .init_resource<ChatLog>()
      .init_resource<ChatExtras>()
      .init_resource<VendorShop>()
      .init_resource<CorpseLootState>()
      .init_resource<HouseChestState>()
      .init_resource<AdminAccounts>()
      .init_resource<ServerWatch>();
  app.insert_resource(std::move(options));
  app.add_plugin(ScreensPlugin{})
      .add_plugin(WorldPlugin{})
      .add_plugin(HudPlugin{})
      .add_plugin(EffectsPlugin{});
  // The chain fixes the order, so what the poll takes in can be dispatched in the same frame.
  app.add_systems(engine::Update, engine::chain(net_poll_system, dispatch_net));
  app.add_systems(engine::Update, engine::system(watch_server_system)
                                      .after(dispatch_net)
                                      .run_if(engine::in_state(AppState::Game)));
  // Gather progress is reset on both edges of the Game state, the server watch only on leaving it.
  app.add_systems(engine::OnEnter(AppState::Game), engine::system(reset_gather_progress));
  app.add_systems(engine::OnExit(AppState::Game),
                  engine::systems(reset_gather_progress, reset_server_watch));
  app.add_systems(engine::Last, engine::systems(flush_outside_data_log, frame_limiter));
}

std::optional<std::string> add_windowed_client(engine::App& app, WindowedClient setup) {
  // The window settings are read from the options here, so the options may be moved into the core
  // only afterwards. On failure the function returns before the core is added, leaving the app
  // without its resources and systems.
  if (auto error =
          add_engine_plugins(app, EngineSetup{client_window_settings(setup.options),
                                              setup.asset_root, std::move(setup.log_layer)}))
    return error;
  add_client_core(app, std::move(setup.options));
  app.add_plugin(DevPlugin{});
  return std::nullopt;
}

void close_windowed_client(engine::App& app) {
  close_engine(app);
}

}  // namespace client
