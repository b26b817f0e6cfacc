#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "client/core/options.hpp"
#include "client/core/window_settings.hpp"
#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "engine/window/window.hpp"

namespace client {

// Registers the application state, the client-wide resources, the options, the feature plug-ins
// and the per-frame connection systems and frame limiter, in start-up order. Headless: no window,
// renderer or UI drawing (tests of the client's logic use this alone).
void add_client_core(engine::App& app, Options options);

struct WindowedClient {
  Options options;
  std::filesystem::path asset_root{"assets"};
  // The run log's output layer; null when no run log is open.
  std::shared_ptr<engine::log::Layer> log_layer;
};

// The whole client as the program runs it: the engine's plug-ins (log, time, transforms, input,
// window, asset, glTF, render, UI), then add_client_core, then DevPlugin. Returns the reason when
// no window or renderer could be started; such an app must not be run.
std::optional<std::string> add_windowed_client(engine::App& app, WindowedClient setup);

// Ends the renderer before the window it presents into. The world drops its resources in no
// order of ours, and a swap chain outliving its X window ends the process with an X error.
void close_windowed_client(engine::App& app);

}  // namespace client
