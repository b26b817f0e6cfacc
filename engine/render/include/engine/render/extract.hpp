#pragma once
// Mirrors the world into a RenderSink once per frame, sending only what changed since the last
// frame: new or re-uploaded meshes, images and materials (by store and mesh revisions), instances
// whose mesh, material, shadow flags, transform or joints changed, lights, cameras, and removals of
// what left the world. Headless: no GPU is involved.
#include "engine/asset/assets.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/render_sink.hpp"

#include <glm/glm.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

class RenderExtractor {
 public:
  void extract(World& world, RenderSink& sink);

  // Custom material sources are read from this folder (the asset root).
  void set_source_root(std::filesystem::path root) { source_root_ = std::move(root); }

  // Upload failures of the last frames, newest last (bad meshes, bad images, bad materials).
  std::vector<std::string> take_errors();

 private:
  struct Uploaded {
    std::uint64_t store_rev = 0;
    std::uint64_t own_rev = 0;
    bool cube = false;
    std::uint32_t frame = 0;
    bool ok = true;  // the last upload was accepted
  };
  struct InstanceState {
    RenderKey mesh = 0, material = 0;
    bool cast = true, receive = true;
    glm::mat4 world{1.0f};
    std::vector<glm::mat4> joints;
    std::uint32_t frame = 0;
  };
  template <class D>
  struct Cached {
    D desc;
    std::uint32_t frame = 0;
  };

  void error(std::string text);
  std::optional<std::string> read_source(const std::string& path);

  void extract_images(World& world, RenderSink& sink);
  void extract_instances(World& world, RenderSink& sink);
  void extract_lights(World& world, RenderSink& sink);
  void extract_cameras(World& world, RenderSink& sink);
  void extract_requests(World& world, RenderSink& sink);
  void upload_mesh(const Assets<Mesh>* store, Handle<Mesh> h, RenderSink& sink);
  void upload_standard(const Assets<StandardMaterial>* store, Handle<StandardMaterial> h,
                       RenderSink& sink);
  void upload_custom(const Assets<CustomMaterial>* store, Handle<CustomMaterial> h,
                     RenderSink& sink);

  std::uint32_t frame_ = 0;
  std::unordered_map<RenderKey, Uploaded> meshes_;
  std::unordered_map<RenderKey, Uploaded> images_;
  std::unordered_map<RenderKey, Uploaded> materials_;
  std::unordered_map<RenderKey, InstanceState> instances_;
  std::unordered_map<RenderKey, Cached<DirectionalLightDesc>> dir_lights_;
  std::unordered_map<RenderKey, Cached<PointLightDesc>> point_lights_;
  std::unordered_map<RenderKey, Cached<CameraDesc>> cameras_;
  bool ambient_sent_ = false;
  AmbientDesc ambient_{};
  std::vector<std::uint32_t> scratch_indices_;
  std::vector<std::uint8_t> scratch_pixels_;
  std::vector<std::string> errors_;
  std::filesystem::path source_root_{"assets"};
};

}  // namespace engine
