#pragma once
// Camera projection maths shared by the renderer and game code (picking, labels). No GPU needed.
#include <glm/glm.hpp>

#include <array>
#include <optional>

namespace engine {

// Perspective projection of a 3D camera. Angles in radians, distances in world units.
struct PerspectiveProjection {
  float fov_y = 0.78539816f;  // vertical field of view (45 degrees)
  float near = 0.1f;
  float far = 1000.0f;
};

// A rectangle of the render target in logical pixels, origin top-left, y growing downwards.
struct ViewportRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

struct Ray3 {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, -1.0f};  // unit length

  glm::vec3 at(float t) const { return origin + direction * t; }
};

// Everything needed to go between world space and a camera's viewport.
struct CameraView {
  glm::mat4 world{1.0f};  // the camera's global transform; it looks along its local -Z with +Y up
  PerspectiveProjection projection{};
  ViewportRect viewport{};
};

// OpenGL-style clip matrix (depth -1..1) for the projection and an aspect ratio of width / height.
glm::mat4 projection_matrix(const PerspectiveProjection& p, float aspect);

// The ray from the camera through a point of the viewport (logical pixels). It starts on the near
// plane. None when the viewport is empty or the camera transform cannot be inverted.
std::optional<Ray3> viewport_to_world(const CameraView& camera, glm::vec2 viewport_point);

// Where a world point appears in the viewport (logical pixels). None when the point lies behind the
// camera, outside the near..far depth range, or the result is not finite. Points beside the
// viewport still project (the caller decides what is on screen).
std::optional<glm::vec2> world_to_viewport(const CameraView& camera, glm::vec3 world_point);

// A camera's view volume in world space: six planes, a point p inside all of them where
// dot(plane.xyz, p) + plane.w >= 0.
struct Frustum {
  std::array<glm::vec4, 6> planes{};

  // The volume of a camera (its global transform, projection and aspect ratio), each side pushed
  // outwards by `margin` world units.
  static Frustum of(const glm::mat4& camera_world, const PerspectiveProjection& p, float aspect,
                    float margin = 0.0f);
  // Whether an axis-aligned box (centre, half extents) may overlap it; conservative near edges.
  bool overlaps(glm::vec3 center, glm::vec3 half_extents) const;
};

// A transform at `eye` whose -Z axis points at `target`, with `up` as the up hint.
glm::mat4 look_at_transform(glm::vec3 eye, glm::vec3 target, glm::vec3 up = {0.0f, 1.0f, 0.0f});

}  // namespace engine
