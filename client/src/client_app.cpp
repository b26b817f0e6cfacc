/*
 * Wires the client into the engine app; each frame then polls the connection, applies what arrived
 * and finally sleeps off spare time.
 */
#include "client_app.hpp"

#include "dispatch.hpp"
#include "effects.hpp"
#include "frame_limiter.hpp"
#include "net.hpp"
#include "state.hpp"
#include "ui/hud/hud_plugin.hpp"
#include "ui/screens/screens_plugin.hpp"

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
  // `options` is moved from here; read the resource afterwards.
  app.insert_resource(std::move(options));
  app.add_plugin(ScreensPlugin{}).add_plugin(HudPlugin{}).add_plugin(EffectsPlugin{});
  // Chained so that messages polled in a frame are dispatched in that same frame.
  app.add_systems(engine::Update, engine::chain(net_poll_system, dispatch_net));
  // Runs after Update; a limit of 240 stretches shorter frames to about 4.17 ms.
  app.add_systems(engine::Last, engine::system(frame_limiter));
}

}  // namespace client
