#pragma once
// The renderer as an app plug-in: after the frame's Last schedule it mirrors the world into the GPU
// backend and draws. Needs an X display; where the backend cannot start the app runs on without
// drawing (the reason is logged and kept in RenderDiagnostics).
#include "engine/app/app.hpp"
#include "engine/render/components.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/render_backend.hpp"

#include <glm/vec2.hpp>

#include <filesystem>
#include <memory>

namespace engine {

// The schedule that runs after Last: extraction and drawing.
struct RenderSchedule {};

struct RenderPlugin final : Plugin {
  RenderSettings settings{};                   // backend choice; size when there is no window
  std::filesystem::path asset_root{"assets"};  // where custom material sources live
  void build(App& app) override;
};

// What the last drawn frame showed, so that a frame showing the same is not drawn again.
struct FrameWatch {
  bool draw_due = true;     // something changed since the last drawn frame
  bool extract_due = true;  // an extraction met a limit: what did not fit is sent again
  std::uint64_t ui_painted = 0;
  glm::uvec2 size{0};
  std::uint64_t refreshes = 0;
};

// Owns the backend and the extraction state; a resource of the app.
struct RenderContext {
  std::shared_ptr<RenderBackend> backend;  // null when the renderer could not start
  std::shared_ptr<RenderExtractor> extractor;
  std::string start_error;
  // Takes the frames where there is no backend (headless tests and benchmarks).
  std::shared_ptr<RenderSink> sink;
  FrameWatch watch;
};

// Extracts and draws one frame (the system the plug-in schedules). A frame that would show what
// the last drawn one shows (nothing extracted would change, the UI did not paint anew, the window
// kept its size and was not exposed, the backend has nothing waiting) is neither extracted nor
// drawn. Nothing is extracted for a frame the renderer declines (its driver is still on the
// previous one): the game's systems go on every frame, the drawing work only for frames that are
// drawn, each with the latest state.
void render_frame_system(World& world);

// Adds the CPU time of every render pass of each drawn frame to the diagnostics store, as
// "render/<pass>/elapsed_cpu" in milliseconds. Passes are named by where they draw:
// "camera_window_<order>", "camera_image_<order>" and "ui"; passes of one name in one frame add up.
struct RenderDiagnosticsPlugin final : Plugin {
  std::size_t max_history = 120;
  void build(App& app) override;
};

// Whether, and with how much history, the render system feeds the diagnostics store.
struct RenderPassDiagnostics {
  std::size_t max_history = 120;
};

// Records the last frame's passes (RenderDiagnostics) into the diagnostics store; called by the
// render system after each drawn frame when RenderPassDiagnostics is present.
void record_render_pass_diagnostics(World& world);

}  // namespace engine
