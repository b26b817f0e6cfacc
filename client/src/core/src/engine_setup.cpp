/*
 * Starts the engine's plug-ins in a fixed order and later shuts the renderer and window down.
 * Start-up stops at the first missing piece, window or renderer, and reports it as text.
 */
#include "client/core/engine_setup.hpp"

#include <utility>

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

// Returns nothing on success and a message for the user on failure. Plug-ins added before the
// failure stay in the app.
std::optional<std::string> add_engine_plugins(engine::App& app, EngineSetup setup) {
  // Logging first, so that the other plug-ins' start-up messages reach the run log.
  engine::LogPlugin log;
  if (setup.log_layer) log.layers.push_back(std::move(setup.log_layer));
  app.add_plugin(std::move(log));
  app.add_plugin(engine::TimePlugin{});
  app.add_plugin(engine::TransformPlugin{});
  app.add_plugin(engine::VisibilityPlugin{});
  app.add_plugin(engine::InputPlugin{});
  engine::WindowPlugin window;
  window.primary = std::move(setup.window);
  window.exit_on_close = true;
  app.add_plugin(std::move(window));
  // The plug-in's failure shows only as a missing PrimaryWindow resource, so it is checked before
  // the renderer is added.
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
  return std::nullopt;
}

// The backend finishes before its context is removed, and the window goes last. Without a backend
// the finish is skipped.
void close_engine(engine::App& app) {
  if (auto* ctx = app.world().resource<engine::RenderContext>(); ctx && ctx->backend)
    ctx->backend->finish();
  app.world().remove_resource<engine::RenderContext>();
  app.world().remove_resource<engine::PrimaryWindow>();
}

}  // namespace client
