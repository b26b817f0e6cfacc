// The render system where the renderer could not start: headless, no GPU.
#include "engine/render/render_plugin.hpp"

#include "engine/time/diagnostics.hpp"

#include <gtest/gtest.h>

namespace {

using namespace engine;

TEST(RenderWithoutBackend, DropsDebugDrawingAndFailsScreenshotsEachFrame) {
  World world;
  world.init_resource<Gizmos>();
  world.init_resource<Screenshots>();
  RenderContext ctx;
  ctx.start_error = "no X display";
  world.insert_resource(std::move(ctx));

  for (int frame = 0; frame < 3; ++frame) {
    world.resource_mut<Gizmos>()->line({0, 0, 0}, {1, 0, 0}, Color::white());
    world.resource_mut<Gizmos>()->sphere({0, 0, 0}, 0.05f, Color::white());
    render_frame_system(world);
    EXPECT_TRUE(world.resource<Gizmos>()->lines().empty()) << "frame " << frame;
    EXPECT_TRUE(world.resource<Gizmos>()->spheres().empty()) << "frame " << frame;
  }

  world.resource_mut<Screenshots>()->request("shot.png");
  render_frame_system(world);
  const Screenshots& shots = *world.resource<Screenshots>();
  EXPECT_TRUE(shots.pending.empty());
  ASSERT_EQ(shots.completed.size(), 1u);
  EXPECT_EQ(shots.completed[0].path, "shot.png");
  EXPECT_FALSE(shots.completed[0].ok);
  EXPECT_NE(shots.completed[0].error.find("no X display"), std::string::npos);
}

TEST(RenderPassDiagnostics, EachPassBecomesAMillisecondDiagnosticThatKeepsItsPath) {
  App app;
  app.add_plugin(RenderDiagnosticsPlugin{});
  World& world = app.world();
  world.init_resource<RenderDiagnostics>();
  auto frame = [&](std::vector<RenderTimings::Pass> passes) {
    world.resource_mut<RenderDiagnostics>()->last.passes = std::move(passes);
    record_render_pass_diagnostics(world);
  };
  frame({{"camera_image_0", 1.0}, {"camera_image_0", 0.5}, {"camera_window_0", 2.0}, {"ui", 0.25}});
  frame({{"camera_window_0", 4.0}, {"ui", 0.75}});

  const DiagnosticsStore& store = *world.resource<DiagnosticsStore>();
  struct Case {
    const char* path;
    double average;
    std::size_t samples;
  };
  const Case cases[] = {{"render/camera_image_0/elapsed_cpu", 1.5, 1},
                        {"render/camera_window_0/elapsed_cpu", 3.0, 2},
                        {"render/ui/elapsed_cpu", 0.5, 2}};
  for (const auto& c : cases) {
    const Diagnostic* d = store.get(c.path);
    ASSERT_NE(d, nullptr) << c.path;
    EXPECT_DOUBLE_EQ(*d->average(), c.average) << c.path;
    EXPECT_EQ(d->history().size(), c.samples) << c.path;
  }
  EXPECT_EQ(store.all().size(), 3u) << "two passes of one name in a frame are one measurement";
}

}  // namespace
