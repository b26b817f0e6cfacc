#pragma once

// For drawing tests that link the renderer: one screenshot of the primary window through the
// render plug-in's request queue, the way the program's timed screenshot takes it.

#include <gtest/gtest.h>

#include <string>

#include "engine/app/app.hpp"
#include "engine/render/components.hpp"
#include "engine/render/render_plugin.hpp"

namespace testsupport {

// Requests a screenshot written to `png` and runs frames, waiting for the GPU after each, until the
// renderer has written it (at most `max_frames`); fails with the renderer's reason.
inline ::testing::AssertionResult take_screenshot(engine::App& app, const std::string& png,
                                                  int max_frames = 6) {
  engine::World& w = app.world();
  w.resource_mut<engine::Screenshots>()->request(png);
  for (int i = 0; i < max_frames && w.resource<engine::Screenshots>()->completed.empty(); ++i) {
    app.update();
    w.resource<engine::RenderContext>()->backend->finish();
  }
  const auto& done = w.resource<engine::Screenshots>()->completed;
  if (done.size() != 1)
    return ::testing::AssertionFailure() << done.size() << " screenshots completed, expected 1";
  if (!done[0].ok) return ::testing::AssertionFailure() << "screenshot failed: " << done[0].error;
  return ::testing::AssertionSuccess();
}

}  // namespace testsupport
