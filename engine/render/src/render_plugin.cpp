/*
 * Sets up the resources and the schedule that draw the world, then decides in each run whether a
 * new picture is needed. If so, the extractor passes world state to a sink, the sink ends the
 * frame, and counters, timings and errors are recorded. RenderContext holds the backend or a plain
 * sink, the extractor, and the watch that remembers what the last drawn picture was based on. The
 * size, UI and refresh values in that watch move on only after a drawn frame, so a frame that
 * failed leaves them due.
 */
#include "engine/render/render_plugin.hpp"

#include "engine/asset/assets.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/log/log.hpp"
#include "engine/time/diagnostics.hpp"
#include "engine/time/time.hpp"
#include "engine/ui/font.hpp"
#include "engine/ui/plugin.hpp"
#include "engine/window/window.hpp"

#include <algorithm>

namespace engine {

void RenderPlugin::build(App& app) {
  app.init_resource<ClearColor>();
  app.init_resource<AmbientLight>();
  app.init_resource<Gizmos>();
  app.init_resource<Screenshots>();
  app.init_resource<RenderDiagnostics>();
  app.init_resource<PresentedFrames>();
  app.init_resource<Assets<Mesh>>();
  app.init_resource<Assets<Image>>();
  app.init_resource<Assets<StandardMaterial>>();
  app.init_resource<Assets<CustomMaterial>>();

  RenderContext ctx;
  ctx.extractor = std::make_shared<RenderExtractor>();
  ctx.extractor->set_source_root(asset_root);
  // A copy, so the window's handle, size and present mode replace the configured values for this
  // backend only. Without a window the plugin's settings apply as given.
  RenderSettings s = settings;
  if (const auto* pw = app.world().resource<PrimaryWindow>(); pw && pw->window) {
    s.native_window = pw->window->native_handle();
    const glm::uvec2 fb = pw->window->framebuffer_size();
    s.width = fb.x;
    s.height = fb.y;
    s.vsync = pw->window->present_mode() == PresentMode::AutoVsync;
  }
  std::string error;
  ctx.backend = RenderBackend::create(s, error);
  // A failed start does not stop the app. The reason is kept, and the frame system later attaches
  // it to screenshots it cannot take.
  if (!ctx.backend) {
    ctx.start_error = error;
    log::error("renderer: {}", error);
  }
  app.insert_resource(std::move(ctx));
  const ScheduleLabel label = schedule_label<RenderSchedule>();
  // Placed after Last so that drawing sees the world as the frame's other schedules left it.
  app.insert_schedule_after(Last, label);
  app.add_systems(label, system(&render_frame_system).named("render_frame_system"));
}

namespace {

// Screenshots come back from the driver later than the frame that took them, also while nothing
// is drawn.
void hand_back_screenshots(World& world, RenderBackend* backend) {
  if (backend == nullptr) return;
  // Taking the results removes them from the backend, so without a Screenshots resource they are
  // dropped here.
  auto results = backend->take_screenshot_results();
  auto* shots = results.empty() ? nullptr : world.resource_mut<Screenshots>();
  if (shots == nullptr) return;
  for (auto& r : results) {
    // The warning comes before the move, which may leave the path and error text empty.
    if (!r.ok) log::warn("renderer: screenshot {} failed: {}", r.path, r.error);
    shots->completed.push_back(std::move(r));
  }
}

}  // namespace

void render_frame_system(World& world) {
  auto* ctx = world.resource_mut<RenderContext>();
  if (ctx == nullptr) return;
  // The backend wins over a plain sink. With only a sink the same steps run, and those that need a
  // driver are skipped by the null checks on backend below.
  RenderSink* sink = ctx->backend ? static_cast<RenderSink*>(ctx->backend.get()) : ctx->sink.get();
  auto* gizmos = world.resource_mut<Gizmos>();
  if (sink == nullptr) {
    // Nothing draws, but requests must not pile up frame after frame, and a screenshot that can
    // never be taken is reported as failed rather than left pending for ever.
    if (gizmos) gizmos->clear();
    if (auto* shots = world.resource_mut<Screenshots>(); shots && !shots->pending.empty()) {
      const std::string reason = "no renderer: " + ctx->start_error;
      for (auto& path : shots->pending) {
        log::warn("renderer: screenshot {} failed: {}", path, reason);
        shots->completed.push_back(ScreenshotResult{std::move(path), false, reason});
      }
      shots->pending.clear();
    }
    return;
  }
  RenderBackend* backend = ctx->backend.get();
  if (const auto* pw = world.resource<PrimaryWindow>(); pw && pw->window && pw->window->gone()) {
    // Presenting into a window the system destroyed fails in the driver, off this thread.
    if (gizmos) gizmos->clear();
    return;
  }
  FrameWatch& watch = ctx->watch;
  const auto* pw = world.resource<PrimaryWindow>();
  const Window* window = pw && pw->window ? pw->window.get() : nullptr;
  const glm::uvec2 fb = window ? window->framebuffer_size() : glm::uvec2(0);
  const std::uint64_t refreshes = window ? window->refresh_requests() : 0;
  const auto* ui = world.resource<UiDrawOutput>();
  const std::uint64_t ui_painted = ui ? ui->frames_painted() : 0;
  // When an extraction is already due, world_changed is not called at all.
  const bool extract = watch.extract_due || ctx->extractor->world_changed(world);
  // A frame is skipped only if all of these agree. A window going from 800x600 to 1024x768, for
  // example, differs from watch.size and is drawn even though the world stood still.
  if (!extract && !watch.draw_due && ui_painted == watch.ui_painted && fb == watch.size &&
      refreshes == watch.refreshes && !(backend && backend->wants_frame())) {
    // The same picture again: the driver and its threads rest.
    if (auto* diag = world.resource_mut<RenderDiagnostics>()) ++diag->unchanged;
    hand_back_screenshots(world, backend);
    return;
  }
  auto* diag = world.resource_mut<RenderDiagnostics>();
  if (!sink->begin_frame()) {
    // Debug drawing is for one frame: whoever draws it draws it again for the next one.
    if (gizmos) gizmos->clear();
    if (diag) ++diag->skipped;
    return;
  }
  if (backend != nullptr && window != nullptr) {
    // A framebuffer with a zero side, as a minimised window can have, is not passed on, so the
    // backend keeps its former size.
    if (fb.x > 0 && fb.y > 0) backend->resize(fb.x, fb.y);
    backend->set_vsync(window->present_mode() == PresentMode::AutoVsync);
  }
  // Read before extraction so that a limit met anywhere up to end_frame shows as a difference: 7
  // before and 8 after means this frame was limited.
  const std::uint64_t limits_before = backend ? backend->stats().frames_at_limit : 0;
  // A frame due only to the UI, the size or a refresh draws what the sink was given earlier.
  if (extract) ctx->extractor->extract(world, *sink);
  if (backend != nullptr) {
    if (const auto* ui = world.resource<UiDrawOutput>(); ui && ui->draw_data()) {
      backend->set_ui_overlay(ui->draw_data(), ui->display_size(), ui->fonts().atlas());
    } else {
      // The overlay stays set from frame to frame, so it is cleared explicitly once there is no UI
      // to draw.
      backend->set_ui_overlay(nullptr, {}, nullptr);
    }
  }
  const bool drawn = sink->end_frame();
  // What met a limit (an upload refused for room, a frame trimmed) comes in a later frame.
  const bool limited = backend != nullptr && backend->stats().frames_at_limit != limits_before;
  // A limited frame is both extracted and drawn again. One that merely failed to draw is due for
  // drawing, but does not force an extraction.
  watch.extract_due = limited;
  watch.draw_due = !drawn || limited;
  // Stores the values read at the start, not fresh ones, so a change that arrived while drawing
  // still counts as new next time.
  if (drawn) {
    watch.ui_painted = ui_painted;
    watch.size = fb;
    watch.refreshes = refreshes;
  }
  if (auto* presented = world.resource_mut<PresentedFrames>(); presented && drawn)
    ++presented->count;
  if (diag) {
    if (backend != nullptr) {
      diag->last = backend->timings();
      diag->stats = backend->stats();
    }
    if (drawn) ++diag->frames;
    for (auto& e : ctx->extractor->take_errors()) {
      log::warn("renderer: {}", e);
      diag->errors.push_back(std::move(e));
    }
    // Keeps the newest 32 messages: with 35 held, the oldest three go.
    if (diag->errors.size() > 32) diag->errors.erase(diag->errors.begin(), diag->errors.end() - 32);
    // Has to follow the update of diag->last above, since the pass times are read from there.
    if (drawn) record_render_pass_diagnostics(world);
  }
  hand_back_screenshots(world, backend);
}

// Inserts the settings resource that record_render_pass_diagnostics looks for; without it no pass
// times are stored.
void RenderDiagnosticsPlugin::build(App& app) {
  app.init_resource<DiagnosticsStore>();
  app.insert_resource(RenderPassDiagnostics{max_history});
}

void record_render_pass_diagnostics(World& world) {
  const auto* settings = world.resource<RenderPassDiagnostics>();
  const auto* diag = world.resource<RenderDiagnostics>();
  auto* store = world.resource_mut<DiagnosticsStore>();
  if (settings == nullptr || diag == nullptr || store == nullptr) return;
  // Passes that share a name are summed, so each path gets one measurement per frame: two of 1.5
  // and 2.0 ms are stored as 3.5.
  std::vector<std::pair<std::string, double>> sums;
  for (const auto& pass : diag->last.passes) {
    std::string path = "render/" + pass.name + "/elapsed_cpu";
    auto it =
        std::find_if(sums.begin(), sums.end(), [&](const auto& s) { return s.first == path; });
    if (it == sums.end())
      sums.emplace_back(std::move(path), pass.ms);
    else
      it->second += pass.ms;
  }
  for (auto& [path, ms] : sums) {
    // Pass names are known only once a frame has run, so a diagnostic is registered when its path
    // first appears.
    if (store->get(path) == nullptr) store->add(Diagnostic(path, settings->max_history, "ms"));
    store->add_measurement(path, ms);
  }
}

}  // namespace engine
