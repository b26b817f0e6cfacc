#pragma once
// What game code puts into the world for the renderer: cameras, lights, sky, fog, shadow opt-outs,
// immediate-mode gizmos and screenshot requests. Meshes and materials come from engine/asset
// (Mesh3d, MeshMaterial3d, CustomMaterial3d, SkinJointMatrices).
#include "engine/asset/color.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/render/camera_math.hpp"
#include "engine/render/render_types.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <optional>
#include <string>
#include <vector>

namespace engine {

// A perspective 3D camera; its entity's GlobalTransform places it (looking along -Z).
struct Camera3d {
  PerspectiveProjection projection{};
  std::optional<Handle<Image>> target;  // none: the primary window; else a render-target image
  int order = 0;                        // lower orders draw first
  bool is_active = true;
  std::optional<Color> clear_color;  // none: the ClearColor resource
};

// The background of cameras without a colour of their own.
struct ClearColor {
  Color color = Color::srgb(0.169f, 0.169f, 0.169f);
};

struct CascadeShadowConfig {
  int num_cascades = 1;
  float minimum_distance = 0.1f;
  float maximum_distance = 150.0f;
  float first_cascade_far_bound = 10.0f;
  float overlap_proportion = 0.2f;
};

// Sunlight along the entity's forward (-Z) axis.
struct DirectionalLight {
  Color color = Color::white();
  float illuminance = 10000.0f;  // lux
  bool shadows_enabled = false;
  float shadow_depth_bias = 0.02f;
  float shadow_normal_bias = 1.8f;
};

struct PointLight {
  Color color = Color::white();
  float intensity = 1000000.0f;  // lumens
  float range = 20.0f;
  float radius = 0.0f;
  bool shadows_enabled = false;
  float shadow_depth_bias = 0.08f;
  float shadow_normal_bias = 0.6f;
  float shadow_map_near_z = 0.1f;
};

// Light from every direction, for every camera.
struct AmbientLight {
  Color color = Color::white();
  float brightness = 80.0f;
  bool affects_lightmapped_meshes = true;
};

// Sky behind everything a camera sees. The image holds six square faces stacked top to bottom
// (height = 6 x width) in the order +X, -X, +Y, -Y, +Z, -Z. Each face shows as drawn when seen
// from inside the cube looking along its axis: the four side faces upright (+Y up), the +Y face
// with its bottom edge against the top of the +Z face, the -Y face with its top edge against the
// bottom of the +Z face.
struct Skybox {
  Handle<Image> image;
  float brightness = 1000.0f;
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// Distance fog of a camera: clear up to `start`, fully fogged from `end` on.
struct DistanceFog {
  Color color = Color::srgb(1.0f, 1.0f, 1.0f);
  float start = 0.0f;
  float end = 100.0f;
  bool directional_light_tint = false;
};

// Markers: the mesh entity casts no shadow / receives none.
struct NotShadowCaster {};
struct NotShadowReceiver {};

// Immediate-mode debug drawing for the current frame.
class Gizmos {
 public:
  void line(glm::vec3 a, glm::vec3 b, Color color) { lines_.push_back({a, b, color.to_srgb()}); }
  void sphere(glm::vec3 center, float radius, Color color, int segments = 32) {
    spheres_.push_back({center, radius, color.to_srgb(), segments});
  }
  struct Sphere {
    glm::vec3 center;
    float radius;
    glm::vec4 color_srgb;
    int segments;
  };
  const std::vector<DebugLine>& lines() const { return lines_; }
  const std::vector<Sphere>& spheres() const { return spheres_; }
  void clear() {
    lines_.clear();
    spheres_.clear();
  }

 private:
  std::vector<DebugLine> lines_;
  std::vector<Sphere> spheres_;
};

// Screenshots of the primary window. A request is saved after the next drawn frame; its outcome
// lands in `completed` a frame or more later.
struct Screenshots {
  std::vector<std::string> pending;
  std::vector<ScreenshotResult> completed;
  void request(std::string path) { pending.push_back(std::move(path)); }
};

// Per-pass CPU render timings of the last frame, for diagnostics.
struct RenderDiagnostics {
  RenderTimings last;
  std::uint64_t frames = 0;         // drawn
  std::uint64_t skipped = 0;        // declined while the driver was on an earlier frame
  std::uint64_t unchanged = 0;      // not drawn: the picture would have been the last one again
  RenderStats stats;                // the backend's, after the last drawn frame
  std::vector<std::string> errors;  // upload failures (bad meshes or images), newest last, capped
};

// The camera maths inputs for a camera entity drawing into a target of `target_size` logical
// pixels.
inline CameraView camera_view(const Camera3d& cam, const glm::mat4& global, glm::vec2 target_size) {
  CameraView v;
  v.world = global;
  v.projection = cam.projection;
  v.viewport = {0.0f, 0.0f, target_size.x, target_size.y};
  return v;
}

}  // namespace engine
