#pragma once
// A headless client core for tests that drive its state and resources by hand: the core as the
// program composes it, with frames kept short, and the accessors and waits such tests share.

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "client/app/client_app.hpp"
#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/time/time.hpp"

namespace client::testing {

class ClientCoreTest : public ::testing::Test {
 protected:
  void add_core() {
    Options options;
    options.frame_limit = 1000;  // keep the frames short
    add_client_core(app, options);
  }
  // The core with an image store and a clock that moves 1/60 s per frame.
  void add_core_with_fixed_frames() {
    add_core();
    app.init_resource<engine::Assets<engine::Image>>();
    app.insert_resource(engine::TimeUpdateStrategy::manual_duration(engine::Duration(1.0 / 60.0)));
    app.add_plugin(engine::TimePlugin{});
  }

  NetClient& net() { return *app.world().resource_mut<NetClient>(); }
  Session& session() { return *app.world().resource_mut<Session>(); }
  AppState state() { return app.world().resource<engine::State<AppState>>()->get(); }
  void go_to(AppState s) {
    app.world().resource_mut<engine::NextState<AppState>>()->set(s);
    app.update();
  }
  // Updates until the condition holds (checked after each frame), for at most ten seconds.
  bool update_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      app.update();
      if (done()) return true;
    }
    return false;
  }

  engine::App app;
};

}  // namespace client::testing
