#pragma once
// Headless render tests: a render sink that counts calls by kind and keeps the last arguments that
// the tests look at (it declines frames while `decline` is set), and the world it extracts from.
#include "engine/asset/assets.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/components.hpp"
#include "engine/render/render_sink.hpp"

#include <map>
#include <string>
#include <vector>

namespace engine::testing {

struct RecordingSink final : RenderSink {
  bool decline = false;
  bool take_joints = true;  // false: as a sink that poses no part out of view
  std::vector<RenderKey> removed;
  std::map<std::string, int> calls;
  std::vector<std::uint32_t> last_indices;
  InstanceDesc last_instance;
  glm::mat4 last_transform{1.0f};
  std::vector<glm::mat4> last_joints;
  ImageData last_image;
  CameraDesc last_camera;
  DirectionalLightDesc last_dir;
  std::string last_source;
  void reset() { calls.clear(); }
  int n(const std::string& k) const {
    auto it = calls.find(k);
    return it == calls.end() ? 0 : it->second;
  }
  int total() const {
    int t = 0;
    for (auto& [k, v] : calls) t += v;
    return t;
  }

  std::optional<std::string> set_mesh(RenderKey, const MeshData& m) override {
    ++calls["set_mesh"];
    last_indices.assign(m.indices.begin(), m.indices.end());
    return validate_mesh(m);
  }
  void remove_mesh(RenderKey) override { ++calls["remove_mesh"]; }
  std::optional<std::string> set_image(RenderKey, const ImageData& i) override {
    ++calls["set_image"];
    last_image = i;
    return validate_image(i);
  }
  std::optional<std::string> set_render_target(RenderKey, std::uint32_t, std::uint32_t) override {
    ++calls["set_render_target"];
    return std::nullopt;
  }
  void remove_image(RenderKey) override { ++calls["remove_image"]; }
  std::optional<std::string> set_standard_material(RenderKey,
                                                   const StandardMaterialDesc&) override {
    ++calls["set_standard_material"];
    return std::nullopt;
  }
  std::optional<std::string> set_custom_material(RenderKey, const std::string& source,
                                                 const CustomMaterialParams&) override {
    ++calls["set_custom_material"];
    last_source = source;
    return std::nullopt;
  }
  void remove_material(RenderKey) override { ++calls["remove_material"]; }
  void set_instance(RenderKey, const InstanceDesc& d) override {
    ++calls["set_instance"];
    last_instance = d;
    last_joints.assign(d.joint_matrices.begin(), d.joint_matrices.end());
  }
  void set_instance_transform(RenderKey, const glm::mat4& world) override {
    ++calls["set_instance_transform"];
    last_transform = world;
  }
  bool set_instance_joints(RenderKey, std::span<const glm::mat4> joints) override {
    ++calls["set_instance_joints"];
    last_joints.assign(joints.begin(), joints.end());
    return take_joints;
  }
  void remove_instance(RenderKey key) override {
    ++calls["remove_instance"];
    removed.push_back(key);
  }
  void set_directional_light(RenderKey, const DirectionalLightDesc& d) override {
    ++calls["set_directional_light"];
    last_dir = d;
  }
  void set_point_light(RenderKey, const PointLightDesc&) override { ++calls["set_point_light"]; }
  void remove_light(RenderKey) override { ++calls["remove_light"]; }
  void set_ambient(const AmbientDesc&) override { ++calls["set_ambient"]; }
  void set_camera(RenderKey, const CameraDesc& d) override {
    ++calls["set_camera"];
    last_camera = d;
  }
  void remove_camera(RenderKey) override { ++calls["remove_camera"]; }
  void debug_line(const DebugLine&) override { ++calls["debug_line"]; }
  void debug_sphere(glm::vec3, float, glm::vec4, int) override { ++calls["debug_sphere"]; }
  void request_screenshot(const std::string&) override { ++calls["request_screenshot"]; }
  bool begin_frame() override {
    ++frames_begun;
    return !decline;
  }
  int frames_begun = 0;
  bool end_frame() override {
    ++frames_drawn;
    return true;
  }
  int frames_drawn = 0;
};

// The resources extraction reads: the asset stores, debug drawing and screenshot requests.
inline void init_extraction_resources(World& world) {
  world.init_resource<Assets<Mesh>>();
  world.init_resource<Assets<StandardMaterial>>();
  world.init_resource<Assets<CustomMaterial>>();
  world.init_resource<Assets<Image>>();
  world.init_resource<Gizmos>();
  world.init_resource<Screenshots>();
}

inline Mesh triangle() {
  Mesh m;
  m.set_positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).set_indices({0, 1, 2});
  return m;
}

}  // namespace engine::testing
