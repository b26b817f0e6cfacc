#pragma once
// The display in the world without a window or renderer: input, the UI on a 1920 x 1080 screen,
// the resources the display reads and the display plug-in itself.

#include "client/core/state.hpp"
#include "client/hud/hud_plugin.hpp"
#include "engine/app/app.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/plugin.hpp"
#include "support/hud_world.hpp"

namespace bench {

inline void add_headless_hud(engine::App& app) {
  app.add_plugin(engine::InputPlugin{});
  app.add_plugin(engine::UiPlugin{});
  app.world().insert_resource(engine::UiViewport{{1920.0f, 1080.0f}});
  app.init_state<client::AppState>(client::AppState::Game);
  client::testing::init_hud_world(app);
  app.add_plugin(client::HudPlugin{});
}

}  // namespace bench
