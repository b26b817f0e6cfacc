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

#include <array>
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

  // Whether anything extract() reads may have changed since it last ran: the change ticks and
  // counts of those components and resources, and pending debug drawing or screenshots. False
  // means extracting would send nothing, so a still frame skips it. Whatever extract() comes to
  // read must be watched here too (extract_watch.cpp).
  bool world_changed(const World& world) const;

 private:
  struct Uploaded {
    RenderKey key = 0;  // 0: a free slot
    std::uint64_t store_rev = 0;
    std::uint64_t own_rev = 0;
    bool cube = false;
    bool sent = false;  // false: (re)send at the next check
    std::uint32_t frame = 0;
    bool ok = true;  // the last upload was accepted
  };
  // Uploaded meshes or materials in slots that stay put, so instances can keep the slot of their
  // asset from frame to frame and find it without a hash look-up.
  struct UploadTable {
    static constexpr std::uint32_t npos = ~std::uint32_t{0};
    std::vector<Uploaded> slots;
    std::vector<std::uint32_t> free;
    std::unordered_map<RenderKey, std::uint32_t> index;
    std::uint32_t find(RenderKey key, std::uint32_t hint) const;
    bool checked(RenderKey key, std::uint32_t slot, std::uint32_t frame) const {
      return slot < slots.size() && slots[slot].key == key && slots[slot].frame == frame;
    }
    std::uint32_t add(RenderKey key);
    void remove(std::uint32_t slot);
  };
  struct InstanceState {
    RenderKey key = 0;  // the entity's bits: another entity in the same slot has other bits
    RenderKey mesh = 0, material = 0;
    std::uint32_t mesh_slot = UploadTable::npos, material_slot = UploadTable::npos;
    bool cast = true, receive = true;
    bool joints_pending = false;  // the sink has not taken the latest joints yet
    std::uint32_t joint_count = 0;
    glm::mat4 world{1.0f};
    std::uint32_t frame = 0;
  };
  template <class D>
  struct Cached {
    D desc;
    std::uint32_t frame = 0;
  };

  void error(std::string text);
  void note_watched(const World& world);
  std::optional<std::string> read_source(const std::string& path);

  void extract_images(World& world, RenderSink& sink);
  void extract_instances(World& world, RenderSink& sink);
  void extract_lights(World& world, RenderSink& sink);
  void extract_cameras(World& world, RenderSink& sink);
  void extract_requests(World& world, RenderSink& sink);
  // Each checks its asset at most once a frame and (re)uploads it when its store changed it;
  // `slot` is the instance's slot of the asset, updated.
  void upload_mesh(const Assets<Mesh>* store, AssetId id, RenderSink& sink, std::uint32_t& slot);
  void upload_standard(const Assets<StandardMaterial>* store, AssetId id, RenderSink& sink,
                       std::uint32_t& slot);
  void upload_custom(const Assets<CustomMaterial>* store, AssetId id, RenderSink& sink,
                     std::uint32_t& slot);
  // Whether the asset of `id` must be (re)sent now, checked at most once a frame: its store
  // changed it since it was last sent, or it was refused for room. `slot` is the instance's slot
  // of it, updated; `asset` the stored one.
  template <class T>
  bool due(UploadTable& table, const Assets<T>* store, AssetId id, std::uint32_t& slot,
           const T*& asset);
  InstanceState& instance_state(Entity e, RenderSink& sink, bool& fresh);
  void sweep_instances(RenderSink& sink);

  std::uint32_t frame_ = 0;
  Tick last_tick_ = 0;  // the world's change tick at the last extraction
  // What world_changed() compares with: the tick and counts at the last extraction.
  static constexpr std::size_t kWatched = 14;
  bool watched_ = false;
  Tick watched_tick_ = 0;
  std::array<std::size_t, kWatched> watched_sizes_{};
  UploadTable meshes_;
  std::unordered_map<RenderKey, Uploaded> images_;
  UploadTable materials_;  // standard and custom (their ids never clash)
  // Drawn entities, densely, and each entity slot's place among them.
  std::vector<InstanceState> instances_;
  std::vector<std::uint32_t> instance_at_;
  std::unordered_map<RenderKey, Cached<DirectionalLightDesc>> dir_lights_;
  std::unordered_map<RenderKey, Cached<PointLightDesc>> point_lights_;
  std::unordered_map<RenderKey, Cached<CameraDesc>> cameras_;
  bool ambient_sent_ = false;
  AmbientDesc ambient_{};
  std::vector<std::uint32_t> scratch_indices_;
  std::vector<RenderKey> scratch_cubes_;
  std::vector<std::uint8_t> scratch_pixels_;
  std::vector<std::string> errors_;
  std::filesystem::path source_root_{"assets"};
};

}  // namespace engine
