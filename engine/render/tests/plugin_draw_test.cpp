// The renderer as an app plug-in, drawing a small scene into a window under Xvfb.
#include "engine/render/render_plugin.hpp"

#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/time/diagnostics.hpp"
#include "engine/window/window.hpp"
#include "testsupport/render_shot.hpp"

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace {

using namespace engine;

constexpr const char* kTintSource = R"(
material {
    name : tint,
    shadingModel : unlit,
    parameters : [ { type : float4, name : color } ]
}
fragment {
    void material(inout MaterialInputs material) {
        prepareMaterial(material);
        material.baseColor = materialParams.color;
    }
}
)";

Mesh plane(float half) {
  Mesh m;
  m.set_positions({{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}})
      .set_normals({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}})
      .set_indices({0, 2, 1, 0, 3, 2});
  return m;
}

struct Px {
  int r, g, b;
};

TEST(RenderPlugin, DemoSceneInAWindowAndAScreenshot) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("quorvel_render_plugin_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "shaders");
  std::ofstream(dir / "shaders" / "tint.mat") << kTintSource;
  const auto shot = (dir / "shot.png").string();
  std::filesystem::remove(shot);

  std::string error;
  WindowSettings ws;
  ws.title = "render plug-in test";
  ws.width = 320;
  ws.height = 240;
  std::shared_ptr<Window> window = Window::create(ws, error);
  ASSERT_NE(window, nullptr) << error;

  App app;
  app.insert_resource(PrimaryWindow{window});
  app.add_plugin(TransformPlugin{});
  app.add_plugin(VisibilityPlugin{});
  RenderPlugin rp;
  rp.asset_root = dir;
  app.add_plugin(rp);
  app.add_plugin(RenderDiagnosticsPlugin{});
  ASSERT_TRUE(app.world().resource<RenderContext>()->backend)
      << app.world().resource<RenderContext>()->start_error;

  World& w = app.world();
  auto& meshes = *w.resource_mut<Assets<Mesh>>();
  auto& standard = *w.resource_mut<Assets<StandardMaterial>>();
  auto& custom = *w.resource_mut<Assets<CustomMaterial>>();
  StandardMaterial red;
  red.base_color = Color::srgb(0.9f, 0.1f, 0.1f);
  CustomMaterial tint;
  tint.source = "shaders/tint.mat";
  tint.uniforms = {{0.1f, 0.2f, 0.9f, 1.0f}};
  const auto box = meshes.add(Mesh::box(1, 1, 1));
  const auto ground = meshes.add(plane(10));

  w.spawn(Mesh3d{ground}, CustomMaterial3d{custom.add(tint)}, Transform::from_xyz(0, 0, 0));
  w.spawn(Mesh3d{box}, MeshMaterial3d{standard.add(red)}, Transform::from_xyz(0, 0.5f, 0));
  w.spawn(DirectionalLight{Color::white(), 5500.0f, true},
          Transform::from_xyz(0, 0, 0).looking_at({-0.3f, -1.0f, -0.2f}));
  const Transform cam_t = Transform::from_xyz(0, 3, 5).looking_at({0, 0.5f, 0});
  w.spawn(Camera3d{}, cam_t);

  for (int i = 0; i < 3; ++i) app.update();
  ASSERT_TRUE(testsupport::take_screenshot(app, shot));
  EXPECT_GE(w.resource<RenderDiagnostics>()->last.passes.size(), 1u);
  const Diagnostic* window_pass =
      w.resource<DiagnosticsStore>()->get("render/camera_window_0/elapsed_cpu");
  ASSERT_NE(window_pass, nullptr);
  EXPECT_FALSE(window_pass->history().empty());
  EXPECT_TRUE(w.resource<RenderDiagnostics>()->errors.empty());

  int iw = 0, ih = 0, comp = 0;
  std::uint8_t* data = stbi_load(shot.c_str(), &iw, &ih, &comp, 4);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(iw, 320);
  ASSERT_EQ(ih, 240);
  auto at = [&](glm::vec3 world_point) {
    CameraView view = camera_view(Camera3d{}, cam_t.compute_matrix(), {320.0f, 240.0f});
    auto p = world_to_viewport(view, world_point);
    EXPECT_TRUE(p.has_value());
    const std::size_t i = (std::size_t(p->y) * 320 + std::size_t(p->x)) * 4;
    return Px{data[i], data[i + 1], data[i + 2]};
  };
  const Px cube = at({0, 1.0f, 0.2f});   // top face of the red box
  const Px floor = at({2.5f, 0, 1.5f});  // the custom-material ground
  stbi_image_free(data);
  EXPECT_GT(cube.r, cube.g + 40) << cube.r << "," << cube.g << "," << cube.b;
  EXPECT_GT(floor.b, floor.r + 60) << floor.r << "," << floor.g << "," << floor.b;
  if (const char* keep = std::getenv("QUORVEL_RENDER_DUMP"))
    std::filesystem::copy_file(shot, std::filesystem::path(keep) / "plugin_scene.png",
                               std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove_all(dir);
}

// Vertical sync follows the window's presentation mode, at start and when it changes later.
TEST(RenderPlugin, VerticalSyncFollowsThePresentationMode) {
  std::string error;
  WindowSettings ws;
  ws.title = "vsync test";
  ws.width = 160;
  ws.height = 120;
  ws.present_mode = PresentMode::AutoNoVsync;
  std::shared_ptr<Window> window = Window::create(ws, error);
  ASSERT_NE(window, nullptr) << error;

  App app;
  app.insert_resource(PrimaryWindow{window});
  app.add_plugin(RenderPlugin{});
  RenderBackend* backend = app.world().resource<RenderContext>()->backend.get();
  ASSERT_NE(backend, nullptr) << app.world().resource<RenderContext>()->start_error;
  // The change reaches the presented frames; a driver with swap control reports the interval.
  auto expect_applied = [&](int interval) {
    for (int i = 0; i < 2; ++i) {
      app.update();
      backend->finish();
    }
    const VsyncStatus status = backend->vsync_status();
    EXPECT_TRUE(status.presented) << interval;
    if (status.interval) {
      EXPECT_EQ(*status.interval, interval);
    }
  };
  expect_applied(0);
  window->set_present_mode(PresentMode::AutoVsync);
  expect_applied(1);
  window->set_present_mode(PresentMode::AutoNoVsync);
  expect_applied(0);
}

}  // namespace
