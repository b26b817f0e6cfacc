#pragma once
// Shared by the backend's files: the engine state behind RenderBackend and small helpers.
#include "engine/render/camera_math.hpp"
#include "engine/render/render_backend.hpp"

#include "driver_limits.hpp"
#include "frame_budget.hpp"
#include "material_source.hpp"
#include "swap_interval.hpp"

#include <filament/Camera.h>
#include <filament/ColorGrading.h>
#include <filament/Engine.h>
#include <filament/Fence.h>
#include <filament/IndexBuffer.h>
#include <filament/IndirectLight.h>
#include <filament/LightManager.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderTarget.h>
#include <filament/RenderableManager.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/Skybox.h>
#include <filament/SwapChain.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <geometry/SurfaceOrientation.h>
#include <imgui.h>
#include <utils/EntityManager.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <new>
#include <unordered_map>

namespace engine {

using namespace filament;
using filament::math::float3;
using filament::math::float4;
using filament::math::mat4f;

namespace backend_detail {

inline constexpr std::size_t kMaxBones = 255;

static_assert(sizeof(mat4f) == sizeof(glm::mat4), "bones are copied as they are");

inline mat4f to_mat4f(const glm::mat4& m) {
  mat4f r;
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) r[c][k] = m[c][k];
  return r;
}

// Takes at most kMaxBones joint matrices, copied as they are.
inline void copy_bones(std::vector<mat4f>& bones, std::span<const glm::mat4> joints) {
  bones.resize(std::min(joints.size(), kMaxBones));
  if (!bones.empty())
    std::memcpy(static_cast<void*>(bones.data()), joints.data(), bones.size() * sizeof(mat4f));
}

// Bytes copied for the driver that it has not consumed yet.
inline std::atomic<std::size_t> g_uploads_pending{0};

inline void free_upload(void* p, size_t bytes, void*) {
  std::free(p);
  g_uploads_pending.fetch_sub(bytes, std::memory_order_relaxed);
}

// A malloc'd copy that the driver frees when it has consumed it. Throws std::bad_alloc when memory
// runs out; the backend's entry points turn that into a refused upload or a skipped frame.
inline void* copy_bytes(const void* data, std::size_t bytes) {
  void* mem = std::malloc(bytes == 0 ? 1 : bytes);
  if (mem == nullptr) throw std::bad_alloc();
  if (bytes) std::memcpy(mem, data, bytes);
  g_uploads_pending.fetch_add(bytes, std::memory_order_relaxed);
  return mem;
}

template <typename T>
inline backend::PixelBufferDescriptor copy_pixels(const T* data, std::size_t count) {
  const std::size_t bytes = sizeof(T) * count;
  return backend::PixelBufferDescriptor(copy_bytes(data, bytes), bytes,
                                        backend::PixelDataFormat::RGBA,
                                        backend::PixelDataType::UBYTE, &free_upload);
}

template <typename T>
inline backend::BufferDescriptor copy_buffer(const T* data, std::size_t count) {
  const std::size_t bytes = sizeof(T) * count;
  return backend::BufferDescriptor(copy_bytes(data, bytes), bytes, &free_upload);
}

inline TextureSampler::WrapMode wrap(AddressMode m) {
  switch (m) {
    case AddressMode::Repeat:
      return TextureSampler::WrapMode::REPEAT;
    case AddressMode::MirrorRepeat:
      return TextureSampler::WrapMode::MIRRORED_REPEAT;
    case AddressMode::ClampToEdge:
      break;
  }
  return TextureSampler::WrapMode::CLAMP_TO_EDGE;
}

inline TextureSampler make_sampler(const SamplerDesc& s) {
  TextureSampler ts;
  ts.setMagFilter(s.mag == FilterMode::Linear ? TextureSampler::MagFilter::LINEAR
                                              : TextureSampler::MagFilter::NEAREST);
  if (s.mipmaps) {
    ts.setMinFilter(s.min == FilterMode::Linear
                        ? TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR
                        : TextureSampler::MinFilter::NEAREST_MIPMAP_NEAREST);
  } else {
    ts.setMinFilter(s.min == FilterMode::Linear ? TextureSampler::MinFilter::LINEAR
                                                : TextureSampler::MinFilter::NEAREST);
  }
  ts.setWrapModeS(wrap(s.address_u));
  ts.setWrapModeT(wrap(s.address_v));
  return ts;
}

inline MaterialInstance::CullingMode cull_mode(CullMode c) {
  switch (c) {
    case CullMode::Front:
      return MaterialInstance::CullingMode::FRONT;
    case CullMode::None:
      return MaterialInstance::CullingMode::NONE;
    case CullMode::Back:
      break;
  }
  return MaterialInstance::CullingMode::BACK;
}

inline glm::vec3 srgb_to_linear(glm::vec3 c) {
  return {engine::srgb_to_linear(c.x), engine::srgb_to_linear(c.y), engine::srgb_to_linear(c.z)};
}

inline float3 linear(glm::vec3 srgb) {
  const glm::vec3 l = srgb_to_linear(srgb);
  return {l.x, l.y, l.z};
}

inline std::uint32_t mip_levels(std::uint32_t w, std::uint32_t h) {
  std::uint32_t levels = 1;
  while ((w | h) >> levels) ++levels;
  return levels;
}

}  // namespace backend_detail

struct RenderBackend::Impl {
  struct Mesh {
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    std::uint32_t index_count = 0;
    Box aabb;
    bool skinned = false;
    std::uint32_t max_joint = 0;
    // Skinned meshes: per joint, a sphere (centre, radius) around the vertices it moves, in the
    // mesh's bind space; a negative radius for joints that move none.
    std::vector<glm::vec4> joint_spheres;
  };
  struct Image {
    Texture* texture = nullptr;
    // Colour (sRGB) 2D images also keep their bytes as plain RGBA8: the UI overlay blends in
    // display space and must read those bytes as they are, while `texture` decodes them to linear
    // on sampling.
    Texture* ui_texture = nullptr;
    Texture* depth = nullptr;
    RenderTarget* target = nullptr;
    TextureSampler sampler;
    bool cube = false;
    std::uint32_t width = 0, height = 0;
    detail::HandleCost held;
  };
  struct Mat {
    MaterialInstance* mi = nullptr;
    int variant = -1;  // standard variant; -1 for custom materials
    StandardMaterialDesc desc;
    // Custom materials only.
    const void* compiled = nullptr;
    CustomMaterialParams params;
  };
  struct Compiled {
    Material* material = nullptr;
    std::vector<detail::DeclaredParam> params;
    bool states_culling = false;
    bool timed = false;  // its picture moves with time on its own
    std::string error;
  };
  struct Instance {
    utils::Entity entity;
    InstanceDesc desc;  // joint span cleared; bones kept below
    std::vector<mat4f> bones;
    bool built = false;
    bool skinned = false;    // built with bones
    bool bones_due = false;  // bones changed since they were last given to the engine
    bool waiting = false;    // not built for want of room; tried again each frame
    RenderKey key = 0;
    detail::HandleCost held;  // what the built renderable holds
    // Bounds in the instance's own space: the mesh's, or around the posed joints when skinned.
    glm::vec3 box_center{0.0f}, box_half{0.0f};
    bool left_out = false;          // hidden for a frame that could not carry everything in view
    bool posed = true;              // skinned parts are hidden until their first bones are given
    std::uint32_t passed_over = 0;  // frames in view whose bones it could not carry
    bool shown = true;              // what the engine was last told
    bool in_view = true;            // in some camera's view (shadow margin included) last frame
  };
  struct Light {
    utils::Entity entity;
    bool directional = false;
    bool created = false;  // has a light component
    DirectionalLightDesc dir;
    PointLightDesc point;
  };
  struct Cam {
    View* view = nullptr;
    Scene* scene = nullptr;
    Camera* camera = nullptr;
    utils::Entity entity;
    Skybox* skybox = nullptr;
    IndirectLight* ambient = nullptr;
    CameraDesc desc;
  };
  struct PendingShot {
    Impl* impl = nullptr;
    std::string path;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
  };
  struct PendingRead {
    RenderKey image = 0;
    std::vector<std::uint8_t>* out = nullptr;
    bool* done = nullptr;
  };

  RenderSettings settings;
  Engine* engine = nullptr;
  SwapChain* swap_chain = nullptr;
  Renderer* renderer = nullptr;
  Material* variants[6] = {};
  Material* line_material = nullptr;
  Texture* white = nullptr;
  AmbientDesc ambient{};
  glm::vec3 ambient_radiance{0.0f};
  ColorGrading* grading = nullptr;

  std::unordered_map<RenderKey, Mesh> meshes;
  std::unordered_map<RenderKey, Image> images;
  std::unordered_map<RenderKey, Mat> materials;
  std::map<std::string, Compiled> compiled;  // by source text and fallbacks
  std::unordered_map<RenderKey, Instance> instances;
  // Instances by the low half of their key (an entity's slot), so the calls of every frame find
  // them without hashing; a key whose place another holds is found in the map.
  std::vector<Instance*> instance_at;
  static constexpr std::size_t kInstanceSlots = std::size_t{1} << 20;
  Instance* find_instance(RenderKey key) {
    const std::size_t slot = static_cast<std::uint32_t>(key);
    if (slot < instance_at.size() && instance_at[slot] && instance_at[slot]->key == key)
      return instance_at[slot];
    auto it = instances.find(key);
    return it == instances.end() ? nullptr : &it->second;
  }
  std::map<RenderKey, Light> lights;  // ordered: the first shadow caster (or first) is the sun
  std::unordered_map<RenderKey, Cam> cameras;
  RenderKey sun_key = 0;
  bool has_sun = false;

  // Debug lines of the coming frame.
  std::vector<float> line_vertices;  // x y z r g b a
  utils::Entity line_entity;
  VertexBuffer* line_vb = nullptr;
  IndexBuffer* line_ib = nullptr;
  MaterialInstance* line_mi = nullptr;
  std::size_t line_capacity = 0;
  bool line_in_scenes = false;

  // UI overlay: ImGui draw lists as one renderable in a view of its own over the window. Each
  // draw command is one primitive. The renderable is kept from frame to frame and only rebuilt
  // when the UI needs more primitives than it has: a primitive is a driver handle, freed only
  // once the driver gets to it, and frames that are skipped still hand the UI over.
  struct UiBuffers {
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    std::size_t vertices = 0, indices = 0;  // capacities
  };
  struct UiPrimitive {
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    std::size_t offset = 0, count = 0;
  };
  View* ui_view = nullptr;
  Scene* ui_scene = nullptr;
  Camera* ui_camera = nullptr;
  utils::Entity ui_camera_entity;
  Material* ui_material = nullptr;
  utils::Entity ui_entity;
  std::vector<MaterialInstance*> ui_mis;  // one per primitive
  std::vector<const Texture*> ui_mi_textures;
  std::vector<UiPrimitive> ui_prims;  // what each primitive is set to now
  std::vector<UiBuffers> ui_buffers;  // one pair per draw list
  Texture* ui_atlas = nullptr;
  const ImFontAtlas* ui_atlas_source = nullptr;
  int ui_atlas_w = 0, ui_atlas_h = 0;
  Texture* transparent = nullptr;
  ImDrawData* ui_data = nullptr;
  glm::vec2 ui_size{0.0f};
  ImFontAtlas* ui_fonts = nullptr;
  bool ui_failed = false;

  std::vector<std::string> shot_requests;
  // Screenshots read but not yet handed back: the engine calls back when it starts a later frame.
  std::size_t shots_in_flight = 0;
  std::vector<ScreenshotResult> shot_results;
  std::vector<PendingRead> reads;
  std::vector<std::uint8_t> window_pixels;
  bool window_read_done = false;
  RenderTimings timings;

  // What the frames may issue (frame_budget.hpp), and the drawn frames the driver has not
  // finished yet, oldest first.
  detail::FrameBudget budget{detail::DriverLimits{}};
  std::deque<Fence*> fences;
  RenderStats stats;
  std::size_t built_instances = 0;
  std::vector<RenderKey> waiting;     // instances not built for want of room, oldest first
  std::vector<RenderKey> bones_due;   // instances whose new bones wait for the next frame
  std::size_t materials_changed = 0;  // material instances to commit in the next frame
  // The UI's pieces, each a material instance the engine commits: set afresh for every frame
  // (never carried over from a skipped one), reserved before the scene takes its share.
  std::size_t ui_pieces = 0;
  std::size_t bones_this_frame = 0;  // bytes of bones the engine will upload
  std::size_t objects_in_view = 0;   // built instances in some camera's view, per camera
  bool refused_for_room = false;     // why the last upload was refused
  // Scratch of each frame, kept so that frames allocate nothing once the scene has its size.
  struct Eye {
    Frustum volume;
    glm::vec3 position;
  };
  struct Seen {
    float distance;
    Instance* inst;
  };
  std::vector<RenderKey> settle_still;
  std::vector<Eye> settle_eyes;
  std::vector<Seen> settle_seen, settle_moved;
  std::vector<Cam*> frame_cameras;
  bool limit_this_frame = false;
  bool limit_reported = false;  // one log line per stretch at a limit
  bool skip_reported = false;   // and one more when the stretch also skips frames

  ~Impl();
  // The X window presented into on the OpenGL backend, 0 otherwise.
  unsigned long window_drawable() const {
    return settings.backend == GraphicsBackend::OpenGL
               ? reinterpret_cast<std::uintptr_t>(settings.native_window)
               : 0;
  }
  std::optional<std::string> init();
  // Commands issued; handed over to the driver every few hundred KiB.
  void issue(std::size_t commands);
  void flush();
  // Handles: `make` refuses when a pool has no room left (the refusal is noted once); `take`
  // counts what must exist anyway.
  bool make(const detail::HandleCost& c, const char* what);
  void take(const detail::HandleCost& c) { budget.made(c); }
  void drop(const detail::HandleCost& c);
  // Frames the driver has finished; with `wait`, waits for all of them.
  void retire_frames(bool wait);
  void at_limit(const std::string& what);
  // Runs an upload; running out of memory refuses it (noted as a limit) instead of ending the
  // program, so the caller may send it again later.
  template <class Upload>
  std::optional<std::string> guarded_upload(const char* kind, Upload&& upload) {
    refused_for_room = false;
    try {
      return upload();
    } catch (const std::bad_alloc&) {
      refused_for_room = true;
      at_limit(std::string("no memory to upload the ") + kind);
      return std::string("no memory for the ") + kind;
    }
  }
  // Gives waiting instances and due bones to the engine, within what one frame may carry.
  void settle_instances();
  // Bounds of a skinned instance in its current pose.
  void pose_bounds(Instance& inst, const Mesh& mesh);
  void set_left_out(Instance& inst, bool out);
  void update_shown(Instance& inst);
  std::size_t draw_estimate() const;
  std::size_t ui_piece_count() const;  // draw commands in the UI overlay
  void finish_frame_stats(bool drawn);
  Material* variant(bool unlit, AlphaMode::Kind alpha, std::string& error);
  void apply_standard(Mat& m);
  void apply_custom(Mat& m);
  void apply_material(Mat& m) {
    if (m.variant >= 0)
      apply_standard(m);
    else
      apply_custom(m);
  }
  static bool uses_image(const Mat& m, RenderKey key) {
    if (m.variant >= 0) return m.desc.base_color_texture == key;
    return std::find(m.params.textures.begin(), m.params.textures.end(), key) !=
           m.params.textures.end();
  }
  Texture* texture_of(std::optional<RenderKey> key, TextureSampler& sampler);
  // Builds the instance's renderable when its mesh and material exist and there is room; false
  // when it could not.
  bool rebuild_instance(Instance& inst);
  detail::HandleCost instance_cost(const Instance& inst) const;
  void unbuild_instance(Instance& inst);
  void rebuild_instances_using_mesh(RenderKey key);
  void rebuild_instances_using_material(RenderKey key);
  // Puts a new instance under `key` (replacing and freeing an old one) and points its meshes at it.
  void install_material(RenderKey key, const Mat& m);
  // A new instance of `material`, or none (noted as a refusal for room) when there is no room.
  MaterialInstance* new_material_instance(const Material& material);
  // Whether one more material may change in this frame (noted as a refusal for room if not).
  bool material_room();
  void for_each_scene(auto&& fn) {
    for (auto& [k, c] : cameras) fn(c.scene);
  }
  void add_to_scenes(utils::Entity e) {
    for_each_scene([&](Scene* s) { s->addEntity(e); });
  }
  void remove_from_scenes(utils::Entity e) {
    for_each_scene([&](Scene* s) { s->remove(e); });
  }
  void refresh_lights();
  void rebuild_ambient();
  void apply_camera(Cam& c);
  void apply_skybox(Cam& c);
  void apply_ambient(Cam& c);
  std::optional<std::string> upload_mesh(RenderKey key, const MeshData& m);
  void destroy_mesh(Mesh& m);
  std::optional<std::string> upload_image(RenderKey key, const ImageData& img);
  // Puts `image` under `key`, destroying what was there once nothing uses it.
  void replace_image(RenderKey key, const Image& image);
  void remove_image(RenderKey key);
  void destroy_image(Image& img);
  void upload_lines();
  void draw_ui();
};

}  // namespace engine
