#pragma once
// The engine pieces the client core reads when it runs without a window or renderer: a clock that
// moves 1/60 s per frame, transforms and visibility, input, assets (with glTF) from `root`, the UI
// on a 1920 x 1080 screen, and the gizmo and screenshot stores.

#include <filesystem>

#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/input/input.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"
#include "engine/ui/plugin.hpp"

namespace client::testing {

inline void add_headless_engine(engine::App& app, const std::filesystem::path& root) {
  app.insert_resource(engine::TimeUpdateStrategy::manual_duration(engine::Duration(1.0 / 60.0)));
  app.add_plugin(engine::TimePlugin{});
  app.add_plugin(engine::TransformPlugin{});
  app.add_plugin(engine::VisibilityPlugin{});
  app.add_plugin(engine::InputPlugin{});
  app.add_plugin(engine::AssetPlugin{root});
  app.add_plugin(engine::GltfPlugin{});
  app.add_plugin(engine::UiPlugin{});
  app.world().insert_resource(engine::UiViewport{{1920.0f, 1080.0f}});
  app.world().init_resource<engine::Gizmos>();
  app.world().init_resource<engine::Screenshots>();
}

}  // namespace client::testing
