#pragma once
// Plain descriptions handed to the render backend. No Filament types appear here, so game code and
// headless tests can build them without a GPU.
#include "engine/asset/image.hpp"
#include "engine/asset/material.hpp"
#include "engine/render/camera_math.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

// Caller-chosen identity of a backend object (mesh, image, material, instance, light, camera).
using RenderKey = std::uint64_t;

enum class GraphicsBackend { OpenGL, Vulkan };

// Views into CPU vertex data; the backend copies what it needs during the call.
struct MeshData {
  std::span<const glm::vec3> positions;
  std::span<const glm::vec3> normals;    // empty: flat +Y
  std::span<const glm::vec2> uv0;        // empty: zeros
  std::span<const glm::vec4> colors;     // linear RGBA; empty: white
  std::span<const glm::u16vec4> joints;  // skinning; both joints and weights or neither
  std::span<const glm::vec4> weights;
  std::span<const std::uint32_t> indices;  // triangle list
};

// Checks that a mesh can be uploaded: non-empty, per-vertex lists as long as the positions, a whole
// number of triangles and every index inside the vertex range. Returns the reason when it cannot.
std::optional<std::string> validate_mesh(const MeshData& mesh);

struct SamplerDesc {
  AddressMode address_u = AddressMode::ClampToEdge;
  AddressMode address_v = AddressMode::ClampToEdge;
  FilterMode mag = FilterMode::Linear;
  FilterMode min = FilterMode::Linear;
  bool mipmaps = true;
};

// RGBA8 pixels, rows top-down. layers == 6 makes a cube map with faces +X, -X, +Y, -Y, +Z, -Z.
struct ImageData {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t layers = 1;
  std::span<const std::uint8_t> rgba8;
  bool srgb = true;
  SamplerDesc sampler{};
};

std::optional<std::string> validate_image(const ImageData& image);

struct StandardMaterialDesc {
  glm::vec4 base_color_srgb{1.0f};              // sRGB colour, linear alpha
  std::optional<RenderKey> base_color_texture;  // an uploaded image or render target
  float perceptual_roughness = 0.5f;
  float metallic = 0.0f;
  float reflectance = 0.5f;
  glm::vec3 emissive_linear{0.0f};
  bool unlit = false;
  AlphaMode alpha_mode = AlphaMode::opaque();
  CullMode cull = CullMode::Back;
};

// Values for a custom material, bound by declaration order: `uniforms` to the source's
// non-sampler parameters, `textures` to its samplers. Extra values are ignored, missing ones stay
// at zero (uniforms) or white (textures).
struct CustomMaterialParams {
  std::vector<glm::vec4> uniforms;
  std::vector<RenderKey> textures;
  AlphaMode alpha_mode = AlphaMode::opaque();
  CullMode cull = CullMode::Back;
  bool unlit = false;
  bool operator==(const CustomMaterialParams&) const = default;
};

struct InstanceDesc {
  RenderKey mesh = 0;
  RenderKey material = 0;  // a standard or custom material
  glm::mat4 world{1.0f};
  bool cast_shadows = true;
  bool receive_shadows = true;
  // Skinning: per joint, in the instance's own space (inverse(world) * joint global * inverse
  // bind).
  std::span<const glm::mat4> joint_matrices;
};

struct ShadowCascades {
  int count = 1;
  float min_distance = 0.1f;
  float max_distance = 90.0f;
  float first_cascade_far_bound = 10.0f;
  float overlap_proportion = 0.2f;
};

struct DirectionalLightDesc {
  glm::vec3 color_srgb{1.0f};
  float illuminance = 10000.0f;            // lux
  glm::vec3 direction{0.0f, -1.0f, 0.0f};  // where the light travels
  bool shadows = false;
  float shadow_depth_bias = 0.02f;
  float shadow_normal_bias = 1.8f;
  ShadowCascades cascades{};
};

struct PointLightDesc {
  glm::vec3 color_srgb{1.0f};
  float intensity = 1000000.0f;  // lumens
  float range = 20.0f;
  float radius = 0.0f;
  glm::vec3 position{0.0f};
  bool shadows = false;
};

struct AmbientDesc {
  glm::vec3 color_srgb{1.0f};
  float brightness = 80.0f;
};

struct SkyboxDesc {
  RenderKey cube_image = 0;  // an image uploaded with six layers
  float brightness = 1000.0f;
};

// Distance fog: transparent up to `start`, dense by `end`.
struct FogDesc {
  glm::vec3 color_srgb{0.5f};
  float start = 0.0f;
  float end = 100.0f;
};

struct CameraDesc {
  glm::mat4 world{1.0f};
  PerspectiveProjection projection{};
  std::optional<RenderKey> target_image;  // none: the window
  int order = 0;                          // lower orders render first
  bool active = true;
  bool clear = true;
  glm::vec4 clear_color_srgb{0.0f, 0.0f, 0.0f, 1.0f};
  std::optional<SkyboxDesc> skybox;
  std::optional<FogDesc> fog;
};

struct DebugLine {
  glm::vec3 a{0.0f};
  glm::vec3 b{0.0f};
  glm::vec4 color_srgb{1.0f};
};

// Vertical sync of the window as last applied.
struct VsyncStatus {
  bool presented = false;       // a window frame went out since the last change
  std::optional<int> interval;  // frames between swaps as the driver then reported it; none when
                                // the driver has no swap control (a virtual X server has none)
};

// CPU-side cost of the last frame: each pass is one view rendered (camera, UI overlay).
struct RenderTimings {
  double frame_ms = 0.0;
  struct Pass {
    std::string name;
    double ms = 0.0;
  };
  std::vector<Pass> passes;
};

// What the renderer drew and skipped, and how close it came to its driver's limits.
struct RenderStats {
  std::uint64_t frames_drawn = 0;
  std::uint64_t frames_skipped = 0;   // declined while the driver was still on an earlier frame
  std::uint64_t frames_at_limit = 0;  // drawn without some objects, or skipped, at a limit
  std::uint64_t flushes = 0;          // hand-overs of commands to the driver
  std::size_t command_ring = 0;       // bytes of commands the driver may be behind by
  std::size_t largest_hand_over = 0;  // the most commands handed over at once, in bytes
  std::size_t handles_used = 0;       // driver handles held, in the fullest pool
  std::size_t handles_capacity = 0;   // that pool's size
  std::size_t instances_waiting = 0;  // instances not drawn for want of room
};

struct ScreenshotResult {
  std::string path;
  bool ok = false;
  std::string error;
};

}  // namespace engine
