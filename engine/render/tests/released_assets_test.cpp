// Assets whose last holder went leave the renderer too: what the sink keeps uploaded follows what
// the world holds. Headless.
#include "engine/app/transform.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/render/components.hpp"
#include "engine/render/extract.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using namespace engine;

// The renderer's record of uploads: which keys it holds now, by kind.
struct UploadRecord final : RenderSink {
  std::set<RenderKey> meshes, images, materials, instances;

  std::optional<std::string> set_mesh(RenderKey k, const MeshData&) override {
    meshes.insert(k);
    return std::nullopt;
  }
  void remove_mesh(RenderKey k) override { meshes.erase(k); }
  std::optional<std::string> set_image(RenderKey k, const ImageData&) override {
    images.insert(k);
    return std::nullopt;
  }
  std::optional<std::string> set_render_target(RenderKey k, std::uint32_t, std::uint32_t) override {
    images.insert(k);
    return std::nullopt;
  }
  void remove_image(RenderKey k) override { images.erase(k); }
  std::optional<std::string> set_standard_material(RenderKey k,
                                                   const StandardMaterialDesc&) override {
    materials.insert(k);
    return std::nullopt;
  }
  std::optional<std::string> set_custom_material(RenderKey k, const std::string&,
                                                 const CustomMaterialParams&) override {
    materials.insert(k);
    return std::nullopt;
  }
  void remove_material(RenderKey k) override { materials.erase(k); }
  void set_instance(RenderKey k, const InstanceDesc&) override { instances.insert(k); }
  void set_instance_transform(RenderKey, const glm::mat4&) override {}
  void remove_instance(RenderKey k) override { instances.erase(k); }
  void set_directional_light(RenderKey, const DirectionalLightDesc&) override {}
  void set_point_light(RenderKey, const PointLightDesc&) override {}
  void remove_light(RenderKey) override {}
  void set_ambient(const AmbientDesc&) override {}
  void set_camera(RenderKey, const CameraDesc&) override {}
  void remove_camera(RenderKey) override {}
  void debug_line(const DebugLine&) override {}
  void debug_sphere(glm::vec3, float, glm::vec4, int) override {}
  void request_screenshot(const std::string&) override {}
};

struct Stage {
  App app;
  RenderExtractor extractor;
  UploadRecord gpu;

  Stage() {
    app.add_plugin(AssetPlugin{std::filesystem::temp_directory_path()});
    app.world().init_resource<Gizmos>();
    app.world().init_resource<Screenshots>();
  }
  World& w() { return app.world(); }
  template <class T>
  Assets<T>& store() {
    return *w().resource_mut<Assets<T>>();
  }
  void frame() {
    app.update();
    extractor.extract(w(), gpu);
  }
  // A textured box and a camera drawing into an image of its own, each made for this one entity.
  std::pair<Entity, Entity> spawn_own(const Handle<Mesh>& shared_mesh) {
    StandardMaterial m;
    m.base_color_texture = store<Image>().add(Image::solid(2, 2, 9, 9, 9, 255));
    Entity box = w().spawn(Mesh3d{shared_mesh}, MeshMaterial3d{store<StandardMaterial>().add(m)},
                           GlobalTransform(glm::mat4(1.0f)));
    Camera3d cam;
    cam.target = store<Image>().add(Image::new_render_target(16, 16));
    Entity camera = w().spawn(std::move(cam), GlobalTransform(glm::mat4(1.0f)));
    return {box, camera};
  }
  std::size_t stored() {
    return store<Mesh>().size() + store<StandardMaterial>().size() + store<Image>().size();
  }
};

TEST(ReleasedAssets, LeaveTheStoreAndTheRendererWithTheirLastHolder) {
  Stage s;
  Handle<Mesh> mesh = s.store<Mesh>().add(Mesh::box(1, 1, 1));
  auto [first, first_cam] = s.spawn_own(mesh);
  auto [second, second_cam] = s.spawn_own(mesh);
  s.frame();
  ASSERT_EQ(s.gpu.meshes.size(), 1u);
  ASSERT_EQ(s.gpu.materials.size(), 2u);
  ASSERT_EQ(s.gpu.images.size(), 4u);  // two textures, two render targets
  const RenderKey kept_material = s.w().get<MeshMaterial3d>(second)->material.id().value;

  s.w().despawn(first);
  s.w().despawn(first_cam);
  for (int i = 0; i < 3; ++i) s.frame();
  EXPECT_EQ(s.gpu.meshes.size(), 1u) << "the other box still holds the mesh";
  EXPECT_EQ(s.gpu.materials, std::set<RenderKey>{kept_material});
  EXPECT_EQ(s.gpu.images.size(), 2u);
  EXPECT_EQ(s.stored(), 4u);

  s.w().despawn(second);
  s.w().despawn(second_cam);
  mesh.reset();
  for (int i = 0; i < 3; ++i) s.frame();
  EXPECT_TRUE(s.gpu.meshes.empty());
  EXPECT_TRUE(s.gpu.materials.empty());
  EXPECT_TRUE(s.gpu.images.empty());
  EXPECT_TRUE(s.gpu.instances.empty());
  EXPECT_EQ(s.stored(), 0u);
}

}  // namespace
