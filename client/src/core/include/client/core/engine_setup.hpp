#pragma once
// The engine's plug-ins as every windowed program of the client starts them.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "engine/window/window.hpp"

namespace client {

struct EngineSetup {
  engine::WindowSettings window;
  std::filesystem::path asset_root{"assets"};
  std::shared_ptr<engine::log::Layer> log_layer;  // an extra log layer; null: none
};

// Log (with the extra layer), time, transforms, visibility, input, the window, the asset server
// rooted at `asset_root`, glTF, the renderer and the UI, in that order. Returns the reason when no
// window or renderer could be started; such an app must not be run.
std::optional<std::string> add_engine_plugins(engine::App& app, EngineSetup setup);

// Ends the renderer before the window it presents into. The world drops its resources in no
// order of ours, and a swap chain outliving its X window ends the process with an X error.
void close_engine(engine::App& app);

}  // namespace client
