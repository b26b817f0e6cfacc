#pragma once
// Shared by the backend's files: the engine state behind RenderBackend and small helpers.
#include "engine/render/render_backend.hpp"

#include "material_source.hpp"
#include "swap_interval.hpp"

#include <filament/Camera.h>
#include <filament/ColorGrading.h>
#include <filament/Engine.h>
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
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>

namespace engine {

using namespace filament;
using filament::math::float3;
using filament::math::float4;
using filament::math::mat4f;

namespace backend_detail {

inline constexpr std::size_t kMaxBones = 255;

inline mat4f to_mat4f(const glm::mat4& m) {
  mat4f r;
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) r[c][k] = m[c][k];
  return r;
}

// A malloc'd copy that the driver frees when it has consumed it.
template <typename T>
inline backend::PixelBufferDescriptor copy_pixels(const T* data, std::size_t count) {
  const std::size_t bytes = sizeof(T) * count;
  void* mem = std::malloc(bytes == 0 ? 1 : bytes);
  if (bytes) std::memcpy(mem, data, bytes);
  return backend::PixelBufferDescriptor(mem, bytes, backend::PixelDataFormat::RGBA,
                                        backend::PixelDataType::UBYTE,
                                        [](void* p, size_t, void*) { std::free(p); });
}

template <typename T>
inline backend::BufferDescriptor copy_buffer(const T* data, std::size_t count) {
  const std::size_t bytes = sizeof(T) * count;
  void* mem = std::malloc(bytes == 0 ? 1 : bytes);
  if (bytes) std::memcpy(mem, data, bytes);
  return backend::BufferDescriptor(mem, bytes, [](void* p, size_t, void*) { std::free(p); });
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
    std::string error;
  };
  struct Instance {
    utils::Entity entity;
    InstanceDesc desc;  // joint span cleared; bones kept below
    std::vector<mat4f> bones;
    bool built = false;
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
  std::vector<ScreenshotResult> shot_results;
  std::vector<PendingRead> reads;
  std::vector<std::uint8_t> window_pixels;
  bool window_read_done = false;
  RenderTimings timings;

  ~Impl();
  // The X window presented into on the OpenGL backend, 0 otherwise.
  unsigned long window_drawable() const {
    return settings.backend == GraphicsBackend::OpenGL
               ? reinterpret_cast<std::uintptr_t>(settings.native_window)
               : 0;
  }
  std::optional<std::string> init();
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
  void rebuild_instance(Instance& inst);
  void unbuild_instance(Instance& inst);
  void rebuild_instances_using_mesh(RenderKey key);
  void rebuild_instances_using_material(RenderKey key);
  // Puts a new instance under `key` (replacing and freeing an old one) and points its meshes at it.
  void install_material(RenderKey key, const Mat& m);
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
  void destroy_mesh(Mesh& m);
  void destroy_image(Image& img);
  void upload_lines();
  void draw_ui();
};

}  // namespace engine
