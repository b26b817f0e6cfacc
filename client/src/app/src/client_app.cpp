#include "client/app/client_app.hpp"

#include "client/core/dispatch.hpp"
#include "client/core/display_state.hpp"
#include "client/core/frame_limiter.hpp"
#include "client/core/fx_event.hpp"
#include "client/core/net.hpp"
#include "client/core/outside_data.hpp"
#include "client/core/server_watch.hpp"
#include "client/core/state.hpp"
#include "client/dev/dev.hpp"
#include "client/frontend/screens_plugin.hpp"
#include "client/hud/hud_plugin.hpp"
#include "client/world/effects.hpp"
#include "client/world/world_plugin.hpp"
#include "engine/app/log_plugin.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/input/input.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/time/time.hpp"
#include "engine/ui/plugin.hpp"
#include "engine/window/window_plugin.hpp"

namespace client {

void add_client_core(engine::App& app, Options options) {
  app.init_state<AppState>(AppState::Intro);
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
  app.add_systems(engine::Update, engine::chain(net_poll_system, dispatch_net));
  app.add_systems(engine::Update, engine::system(watch_server_system)
                                      .after(dispatch_net)
                                      .run_if(engine::in_state(AppState::Game)));
  app.add_systems(engine::OnEnter(AppState::Game), engine::system(reset_gather_progress));
  app.add_systems(engine::OnExit(AppState::Game),
                  engine::systems(reset_gather_progress, reset_server_watch));
  app.add_systems(engine::Last, engine::systems(flush_outside_data_log, frame_limiter));
}

std::optional<std::string> add_windowed_client(engine::App& app, WindowedClient setup) {
  // Logging first, so that the other plug-ins' start-up messages reach the run log.
  engine::LogPlugin log;
  if (setup.log_layer) log.layers.push_back(std::move(setup.log_layer));
  app.add_plugin(std::move(log));
  app.add_plugin(engine::TimePlugin{});
  app.add_plugin(engine::TransformPlugin{});
  app.add_plugin(engine::VisibilityPlugin{});
  app.add_plugin(engine::InputPlugin{});
  engine::WindowPlugin window;
  window.primary = client_window_settings(setup.options);
  window.exit_on_close = true;
  app.add_plugin(std::move(window));
  if (!app.world().contains_resource<engine::PrimaryWindow>())
    return std::string("no window could be opened (is an X display available?)");
  app.add_plugin(engine::AssetPlugin{setup.asset_root});
  app.add_plugin(engine::GltfPlugin{});
  engine::RenderPlugin render;
  render.asset_root = setup.asset_root;
  app.add_plugin(std::move(render));
  if (const auto* ctx = app.world().resource<engine::RenderContext>();
      ctx == nullptr || !ctx->backend)
    return "the renderer could not start: " +
           (ctx ? ctx->start_error : std::string("no render context"));
  app.add_plugin(engine::UiPlugin{});

  add_client_core(app, std::move(setup.options));
  app.add_plugin(DevPlugin{});
  return std::nullopt;
}

void close_windowed_client(engine::App& app) {
  if (auto* ctx = app.world().resource<engine::RenderContext>(); ctx && ctx->backend)
    ctx->backend->finish();
  app.world().remove_resource<engine::RenderContext>();
  app.world().remove_resource<engine::PrimaryWindow>();
}

}  // namespace client
