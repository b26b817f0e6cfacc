/*
 * Builds an app whose asset root is a fresh, empty temporary folder and runs one frame in the
 * Characters state; go_to then requests another state and runs one more frame.
 */
#pragma once

// The world plug-in with the engine pieces it needs, headless, after start-up.

#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/world/scene.hpp"
#include "client/world/world_plugin.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/input/input.hpp"
#include "support/temp_dir.hpp"

namespace client {

struct HeadlessWorld {
  HeadlessWorld() {
    app.add_plugin(engine::AssetPlugin{dir.path()});
    app.add_plugin(engine::InputPlugin{});
    app.init_state<AppState>(AppState::Characters);
    app.init_resource<NetClient>().init_resource<TextFocus>().init_resource<SelectedHouse>();
    app.init_resource<AdminState>().init_resource<WorldLabels>();
    app.add_plugin(WorldPlugin{});
    app.update();
  }

  void go_to(AppState s) {
    app.world().resource_mut<engine::NextState<AppState>>()->set(s);
    app.update();
  }

  // Declared before app: members are destroyed in reverse order, so the folder is removed only
  // after the app is gone.
  testing::TempDir dir;
  engine::App app;
};

}  // namespace client
