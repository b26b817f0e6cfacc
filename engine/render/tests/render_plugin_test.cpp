// The render system where the renderer could not start: headless, no GPU.
#include "engine/render/render_plugin.hpp"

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

}  // namespace
