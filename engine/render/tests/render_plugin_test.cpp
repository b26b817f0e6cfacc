// The render system where the renderer could not start: headless, no GPU.
#include "engine/render/render_plugin.hpp"

#include "engine/app/transform.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/time/diagnostics.hpp"
#include "engine/ui/plugin.hpp"
#include "recording_sink.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <functional>

namespace {

using namespace engine;
using engine::testing::RecordingSink;

// The render system over a recording sink: a moving mesh and a skinned one that keeps bending.
class RenderFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::testing::init_extraction_resources(world);
    world.init_resource<RenderDiagnostics>();
    const auto mesh = world.resource_mut<Assets<Mesh>>()->add(engine::testing::triangle());
    const auto material = world.resource_mut<Assets<StandardMaterial>>()->add(StandardMaterial{});
    moving = world.spawn(Mesh3d{mesh}, MeshMaterial3d{material}, GlobalTransform(glm::mat4(1.0f)));
    bending = world.spawn(Mesh3d{mesh}, MeshMaterial3d{material}, GlobalTransform(glm::mat4(1.0f)),
                          SkinJointMatrices{{glm::mat4(1.0f), glm::mat4(1.0f)}});
    RenderContext ctx;
    ctx.extractor = std::make_shared<RenderExtractor>();
    ctx.sink = sink;
    world.insert_resource(std::move(ctx));
  }
  // One frame of the game: everything moves a step, a debug line is drawn, then the render system.
  void frame(float step) {
    world.get_mut<GlobalTransform>(moving)->matrix =
        glm::translate(glm::mat4(1.0f), glm::vec3(step, 0.0f, 0.0f));
    world.get_mut<SkinJointMatrices>(bending)->matrices[1] =
        glm::rotate(glm::mat4(1.0f), step, glm::vec3(0.0f, 0.0f, 1.0f));
    world.resource_mut<Gizmos>()->line({0, 0, 0}, {step, 0, 0}, Color::white());
    sink->reset();
    render_frame_system(world);
  }

  World world;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  Entity moving, bending;
};

TEST_F(RenderFrames, NothingIsSentForDeclinedFramesAndTheNextDrawnOneCarriesTheLatestState) {
  frame(0.0f);
  ASSERT_EQ(sink->frames_drawn, 1);
  ASSERT_EQ(sink->n("set_instance"), 2);

  sink->decline = true;
  for (int i = 1; i <= 5; ++i) {
    frame(float(i));
    EXPECT_EQ(sink->total(), 0) << "declined frame " << i << " sent something";
    EXPECT_TRUE(world.resource<Gizmos>()->lines().empty()) << "lines pile up behind frame " << i;
  }
  EXPECT_EQ(sink->frames_drawn, 1);
  EXPECT_EQ(world.resource<RenderDiagnostics>()->skipped, 5u);

  sink->decline = false;
  frame(6.0f);
  EXPECT_EQ(sink->frames_drawn, 2);
  // Each change once, as it stands now; the steps in between are never sent.
  EXPECT_EQ(sink->n("set_instance_transform"), 1);
  EXPECT_FLOAT_EQ(sink->last_transform[3].x, 6.0f);
  EXPECT_EQ(sink->n("set_instance_joints"), 1);
  ASSERT_EQ(sink->last_joints.size(), 2u);
  EXPECT_EQ(sink->last_joints[1], glm::rotate(glm::mat4(1.0f), 6.0f, glm::vec3(0.0f, 0.0f, 1.0f)));
  EXPECT_EQ(sink->n("debug_line"), 1);
  EXPECT_EQ(world.resource<RenderDiagnostics>()->frames, 2u);
}

// A running app over a recording sink: a camera, a light, a mesh and a UI label. A frame that
// changes nothing is neither extracted, laid out, painted nor drawn; every kind of change that
// alters the picture brings exactly one drawn frame back.
class StillFrames : public ::testing::Test {
 public:
  void SetUp() override {
    app.add_plugin(UiPlugin{});
    World& w = app.world();
    engine::testing::init_extraction_resources(w);
    w.init_resource<RenderDiagnostics>();
    w.init_resource<AmbientLight>();
    w.init_resource<ClearColor>();
    w.insert_resource(UiViewport{{640.0f, 360.0f}});
    material = w.resource_mut<Assets<StandardMaterial>>()->add(StandardMaterial{});
    mesh = w.resource_mut<Assets<Mesh>>()->add(engine::testing::triangle());
    thing = w.spawn(Mesh3d{mesh}, MeshMaterial3d{material}, GlobalTransform(glm::mat4(1.0f)),
                    InheritedVisibility{});
    camera = w.spawn(Camera3d{}, GlobalTransform(glm::mat4(1.0f)));
    sun = w.spawn(DirectionalLight{}, GlobalTransform(glm::mat4(1.0f)));
    label = w.spawn(Node{}, Text{"still", 16.0f, Color::white()});
    RenderContext ctx;
    ctx.extractor = std::make_shared<RenderExtractor>();
    ctx.sink = sink;
    w.insert_resource(std::move(ctx));
    app.add_systems(Last, system(&render_frame_system).named("render_frame_system"));
    app.update();
  }
  World& world() { return app.world(); }
  std::uint64_t layouts() { return world().resource<UiLayoutState>()->layouts(); }
  std::uint64_t paints() { return world().resource<UiDrawOutput>()->frames_painted(); }

  App app;
  std::shared_ptr<engine::testing::RecordingSink> sink =
      std::make_shared<engine::testing::RecordingSink>();
  Handle<StandardMaterial> material;
  Handle<Mesh> mesh;
  Entity thing, camera, sun, label;
};

TEST_F(StillFrames, AStillFrameDoesNoDrawingWorkAndEachChangeDrawsOneFrame) {
  const auto moved = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 0.0f, 0.0f));
  struct Case {
    const char* change;
    std::function<void(StillFrames&)> apply;
  };
  const std::vector<Case> cases = {
      {"mesh moves",
       [&](StillFrames& f) { f.world().get_mut<GlobalTransform>(f.thing)->matrix = moved; }},
      {"mesh hidden",
       [](StillFrames& f) { f.world().get_mut<InheritedVisibility>(f.thing)->visible = false; }},
      {"shadow flag", [](StillFrames& f) { f.world().insert(f.thing, NotShadowCaster{}); }},
      {"mesh despawned", [](StillFrames& f) { f.world().despawn(f.thing); }},
      {"mesh spawned",
       [](StillFrames& f) {
         f.thing = f.world().spawn(Mesh3d{f.mesh}, MeshMaterial3d{f.material},
                                   GlobalTransform(glm::mat4(1.0f)));
       }},
      {"material edited",
       [](StillFrames& f) {
         f.world().resource_mut<Assets<StandardMaterial>>()->get_mut(f.material)->metallic = 1.0f;
       }},
      {"image loaded",
       [](StillFrames& f) {
         f.world().resource_mut<Assets<Image>>()->add(Image::solid(2, 2, 255, 0, 0));
       }},
      {"camera moves",
       [&](StillFrames& f) { f.world().get_mut<GlobalTransform>(f.camera)->matrix = moved; }},
      {"light dims",
       [](StillFrames& f) { f.world().get_mut<DirectionalLight>(f.sun)->illuminance = 1.0f; }},
      {"ambient light",
       [](StillFrames& f) { f.world().resource_mut<AmbientLight>()->brightness = 1.0f; }},
      {"clear colour",
       [](StillFrames& f) { f.world().resource_mut<ClearColor>()->color = Color::black(); }},
      {"debug line",
       [](StillFrames& f) {
         f.world().resource_mut<Gizmos>()->line({0, 0, 0}, {1, 0, 0}, Color::white());
       }},
      {"screenshot",
       [](StillFrames& f) { f.world().resource_mut<Screenshots>()->request("shot.png"); }},
      {"ui text", [](StillFrames& f) { f.world().get_mut<Text>(f.label)->text = "changed"; }},
      {"window resized",
       [](StillFrames& f) {
         f.world().resource_mut<UiViewport>()->size = {800.0f, 600.0f};
       }},
  };
  auto expect_still = [&](const char* after) {
    const int begun = sink->frames_begun;
    const auto laid = layouts(), painted = paints();
    sink->reset();
    for (int i = 0; i < 3; ++i) app.update();
    EXPECT_EQ(sink->frames_begun, begun) << "drawn while still, after " << after;
    EXPECT_EQ(sink->total(), 0) << "extracted while still, after " << after;
    EXPECT_EQ(layouts(), laid) << "laid out while still, after " << after;
    EXPECT_EQ(paints(), painted) << "painted while still, after " << after;
  };
  expect_still("the first frame");
  for (const Case& c : cases) {
    const int drawn = sink->frames_drawn;
    c.apply(*this);
    app.update();
    EXPECT_EQ(sink->frames_drawn, drawn + 1) << c.change;
    expect_still(c.change);
  }
  EXPECT_GT(world().resource<RenderDiagnostics>()->unchanged, 0u);
}

TEST_F(StillFrames, AChangeInADeclinedFrameIsDrawnInTheNextFrameTaken) {
  sink->decline = true;
  world().get_mut<Text>(label)->text = "changed";
  app.update();
  world().get_mut<GlobalTransform>(thing)->matrix = glm::mat4(2.0f);
  app.update();
  const int drawn = sink->frames_drawn;
  sink->decline = false;
  sink->reset();
  app.update();
  EXPECT_EQ(sink->frames_drawn, drawn + 1);
  EXPECT_EQ(sink->n("set_instance_transform"), 1);
  app.update();
  EXPECT_EQ(sink->frames_drawn, drawn + 1);
}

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
