#pragma once
// The renderer as an app plug-in: after the frame's Last schedule it mirrors the world into the GPU
// backend and draws. Needs an X display; where the backend cannot start the app runs on without
// drawing (the reason is logged and kept in RenderDiagnostics).
#include "engine/app/app.hpp"
#include "engine/render/components.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/render_backend.hpp"

#include <filesystem>
#include <memory>

namespace engine {

// The schedule that runs after Last: extraction and drawing.
struct RenderSchedule {};

struct RenderPlugin final : Plugin {
  RenderSettings settings{};               // backend choice; size when there is no window
  std::filesystem::path asset_root{"assets"};  // where custom material sources live
  void build(App& app) override;
};

// Owns the backend and the extraction state; a resource of the app.
struct RenderContext {
  std::shared_ptr<RenderBackend> backend;  // null when the renderer could not start
  std::shared_ptr<RenderExtractor> extractor;
  std::string start_error;
};

// Extracts and draws one frame (the system the plug-in schedules).
void render_frame_system(World& world);

}  // namespace engine
