// A skinned model from one file, bent by a clip from another file, drawn by the real renderer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "engine/anim/plugin.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/gltf/testsupport/glb_builder.hpp"
#include "engine/render/camera_math.hpp"
#include "engine/render/render_backend.hpp"

namespace fs = std::filesystem;
using namespace engine;
using namespace engine::testsupport;

namespace {

constexpr std::uint32_t kW = 256, kH = 256;

// Truncates a viewport position to a pixel and reads its four-byte entry in a row-by-row image:
// (128.7, 10.2) becomes (10 * 256 + 128) * 4 = 10752. The position must lie inside the 256 by 256
// image. The limits leave a margin around the material's colour, roughly 230, 26, 26.
bool is_red(const std::vector<std::uint8_t>& px, glm::vec2 p) {
  const std::size_t i = (std::size_t(p.y) * kW + std::size_t(p.x)) * 4;
  return px[i] > 150 && px[i + 1] < 80 && px[i + 2] < 80;
}

}  // namespace

// Checks the whole path by pixels: the two files are loaded, the clip is sampled at a chosen time,
// the resulting joint matrices go to the renderer, and probe points tell whether the column stands
// upright or is bent.
TEST(SkinnedDraw, ClipFromAnotherFileBendsTheDrawnModel) {
  fs::path root = fs::temp_directory_path() / ("skinned_draw_" + std::to_string(::getpid()));
  skinned_two_bone_model("upper", "lower", 2.0f).write(root / "models/body.glb");
  GlbBuilder clips;
  int rig = clips.add_node("Rig");
  int up = clips.add_node("upper");
  int lo = clips.add_node("lower", {0, 1, 0});
  clips.add_child(rig, up);
  clips.add_child(up, lo);
  clips.add_scene({rig});
  // With a lift of 0 the first bone stays still, so the foot probe has to remain covered in both
  // poses.
  clips.add_animation("Bend", bend_channels(up, lo, 1.0f, 2.0f, 0.0f));
  clips.write(root / "models/anims.glb");

  App app;
  app.add_plugin(TransformPlugin{});
  app.add_plugin(AssetPlugin{root});
  app.add_plugin(GltfPlugin{});
  World& w = app.world();
  auto& server = *w.resource_mut<AssetServer>();
  Entity body = w.spawn(SceneRoot{server.load<Scene>("models/body.glb#Scene0")}, Transform{});
  auto clip = server.load<AnimationClip>("models/anims.glb#Animation0");
  for (int i = 0; i < 3; ++i) {
    w.resource_mut<AssetServer>()->wait_idle();
    app.update();
  }
  ASSERT_TRUE(w.has<SceneInstance>(body));
  Entity player = Entity::null(), mesh = Entity::null();
  // The player is taken from a scene node itself, while the skinned mesh is looked for among the
  // children of the nodes.
  for (Entity e : w.get<SceneInstance>(body)->nodes) {
    if (w.has<AnimationPlayer>(e)) player = e;
    if (auto* c = w.get<Children>(e))
      for (Entity ch : *c)
        if (w.has<SkinnedMesh>(ch)) mesh = ch;
  }
  ASSERT_FALSE(player.is_null() || mesh.is_null());
  auto [graph, nodes] = AnimationGraph::from_clips({clip});
  w.insert(player,
           AnimationGraphHandle{w.resource_mut<Assets<AnimationGraph>>()->add(std::move(graph))});

  std::string error;
  RenderSettings settings;
  settings.width = kW;
  settings.height = kH;
  auto backend = RenderBackend::create(settings, error);
  ASSERT_NE(backend, nullptr) << error;
  const Mesh* cpu = w.resource<Assets<Mesh>>()->get(w.get<Mesh3d>(mesh)->mesh);
  ASSERT_NE(cpu, nullptr);
  // The engine:: prefix is needed because testsupport has a MeshData as well and both namespaces
  // are imported. The numbers given to the backend are ids chosen here: mesh 1, material 2, camera
  // 3, instance 4.
  ASSERT_FALSE(backend->set_mesh(
      1, engine::MeshData{cpu->positions(), cpu->normals(), cpu->uv0(), cpu->colors(),
                          cpu->joint_indices(), cpu->joint_weights(), cpu->indices()}));
  // Replaces the material from the model file. Being unlit, its colour on screen does not depend
  // on lights or normals.
  StandardMaterialDesc red;
  red.base_color_srgb = {0.9f, 0.1f, 0.1f, 1.0f};
  red.unlit = true;
  ASSERT_FALSE(backend->set_standard_material(2, red));
  CameraView view;
  // The same matrix serves the probe projection and the drawn camera; if they differed, the probes
  // would land on unrelated pixels.
  view.world = look_at_transform({0, 1, 6}, {0, 1, 0});
  view.viewport = {0, 0, float(kW), float(kH)};
  CameraDesc cam;
  cam.world = view.world;
  backend->set_camera(3, cam);

  // Probes on the front face: the top of the upright column, and where the bent top goes.
  auto top = world_to_viewport(view, {0.0f, 1.85f, 0.2f});
  auto bent = world_to_viewport(view, {-0.72f, 1.46f, 0.2f});
  auto foot = world_to_viewport(view, {0.0f, 0.3f, 0.2f});
  ASSERT_TRUE(top && bent && foot);

  // The update has to come between the seek and set_instance, because it computes the joint
  // matrices that are handed over.
  auto draw_at = [&](float t, const char* name) {
    auto& p = *w.get_mut<AnimationPlayer>(player);
    p.start(nodes[0]).seek_to(t);
    app.update();
    const auto& joints = w.get<SkinJointMatrices>(mesh)->matrices;
    backend->set_instance(4, {1, 2, w.get<GlobalTransform>(mesh)->matrix, false, false, joints});
    auto px = backend->read_window_pixels();
    EXPECT_TRUE(px.has_value());
    if (const char* dir = std::getenv("QUORVEL_RENDER_DUMP"); dir && px) {
      write_png(std::string(dir) + "/" + name + ".png", kW, kH, *px);
    }
    // A failed readback has already been recorded, and a black image of full size keeps the probe
    // lookups within bounds.
    return px.value_or(std::vector<std::uint8_t>(std::size_t(kW) * kH * 4, 0));
  };

  auto rest = draw_at(0.0f, "skinned_rest");
  EXPECT_TRUE(is_red(rest, *top)) << "upright column reaches the top probe";
  EXPECT_FALSE(is_red(rest, *bent));
  EXPECT_TRUE(is_red(rest, *foot));

  // Two seconds is the clip's last key, where the turn reaches its full radian.
  auto bent_px = draw_at(2.0f, "skinned_bent");
  EXPECT_FALSE(is_red(bent_px, *top)) << "the top has left its upright place";
  EXPECT_TRUE(is_red(bent_px, *bent)) << "the top lies where the clip turned it";
  EXPECT_TRUE(is_red(bent_px, *foot)) << "the lower half follows the unmoved bone";

  backend.reset();
  std::error_code ec;
  fs::remove_all(root, ec);
}
