/*
 * Converts between viewport points and world space for a perspective camera, and tests boxes
 * against its view volume. Both conversions first refuse an unusable camera, and all paths share
 * projection_matrix, so picking, projecting and culling agree. The convention is right-handed,
 * looking down -Z, with clip depth from -1 to 1. No state is kept between calls.
 */
#include "engine/render/camera_math.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace engine {
namespace {

bool finite(glm::vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Each test is written so that a NaN fails it. A near distance of zero is refused as well.
bool usable(const CameraView& c) {
  return c.viewport.width > 0.0f && c.viewport.height > 0.0f && c.projection.near > 0.0f &&
         c.projection.far > c.projection.near && c.projection.fov_y > 0.0f;
}

}  // namespace

glm::mat4 projection_matrix(const PerspectiveProjection& p, float aspect) {
  return glm::perspectiveRH_NO(p.fov_y, aspect, p.near, p.far);
}

std::optional<Ray3> viewport_to_world(const CameraView& camera, glm::vec2 point) {
  if (!usable(camera)) return std::nullopt;
  const float aspect = camera.viewport.width / camera.viewport.height;
  const glm::mat4 proj = projection_matrix(camera.projection, aspect);
  // The inverse of projection * view is world * inverse(projection), as the camera's world matrix
  // is already the inverse view.
  const glm::mat4 inv_view_proj = camera.world * glm::inverse(proj);
  // In an 800 by 600 viewport at the origin, the point (600, 150) gives nx = 0.5 and ny = 0.5; y
  // is flipped because viewport rows run downwards.
  const float nx = (point.x - camera.viewport.x) / camera.viewport.width * 2.0f - 1.0f;
  const float ny = 1.0f - (point.y - camera.viewport.y) / camera.viewport.height * 2.0f;
  const glm::vec4 near_h = inv_view_proj * glm::vec4(nx, ny, -1.0f, 1.0f);
  const glm::vec4 far_h = inv_view_proj * glm::vec4(nx, ny, 1.0f, 1.0f);
  if (near_h.w == 0.0f || far_h.w == 0.0f) return std::nullopt;
  const glm::vec3 near_p = glm::vec3(near_h) / near_h.w;
  const glm::vec3 far_p = glm::vec3(far_h) / far_h.w;
  const glm::vec3 d = far_p - near_p;
  const float len = glm::length(d);
  if (!finite(near_p) || !std::isfinite(len) || len <= 0.0f) return std::nullopt;
  return Ray3{near_p, d / len};
}

std::optional<glm::vec2> world_to_viewport(const CameraView& camera, glm::vec3 world_point) {
  if (!usable(camera)) return std::nullopt;
  const float aspect = camera.viewport.width / camera.viewport.height;
  const glm::mat4 view = glm::inverse(camera.world);
  const glm::vec4 eye = view * glm::vec4(world_point, 1.0f);
  const float depth = -eye.z;  // distance along the viewing direction
  // For this projection clip.w equals the depth, so this test also keeps the division below away
  // from zero.
  if (!std::isfinite(depth) || depth < camera.projection.near || depth > camera.projection.far)
    return std::nullopt;
  const glm::vec4 clip = projection_matrix(camera.projection, aspect) * eye;
  const glm::vec3 ndc = glm::vec3(clip) / clip.w;
  if (!finite(ndc)) return std::nullopt;
  return glm::vec2(camera.viewport.x + (ndc.x + 1.0f) * 0.5f * camera.viewport.width,
                   camera.viewport.y + (1.0f - ndc.y) * 0.5f * camera.viewport.height);
}

Frustum Frustum::of(const glm::mat4& camera_world, const PerspectiveProjection& p, float aspect,
                    float margin) {
  // Rows of the clip matrix combine into the planes (left, right, bottom, top, near, far).
  const glm::mat4 m =
      projection_matrix(p, aspect > 0.0f ? aspect : 1.0f) * glm::inverse(camera_world);
  const glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
  const glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
  const glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
  const glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
  Frustum f;
  // A point is inside when -w <= x <= w, and likewise for y and z, so each sum or difference of
  // rows is non-negative there.
  f.planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
  for (glm::vec4& plane : f.planes) {
    const float len = glm::length(glm::vec3(plane));
    // Unit normals make plane.w a distance in world units, so the margin moves each plane outwards
    // by that length.
    if (len > 0.0f && std::isfinite(len)) plane /= len;
    plane.w += margin;
  }
  return f;
}

// A box is rejected when it lies wholly behind one plane. Near the frustum's corners a box outside
// can still pass, so true means "may be visible".
bool Frustum::overlaps(glm::vec3 center, glm::vec3 half_extents) const {
  for (const glm::vec4& plane : planes) {
    const glm::vec3 n(plane);
    const float reach = glm::dot(glm::abs(n), half_extents);
    if (glm::dot(n, center) + plane.w < -reach) return false;
  }
  return true;
}

glm::mat4 look_at_transform(glm::vec3 eye, glm::vec3 target, glm::vec3 up) {
  return glm::inverse(glm::lookAtRH(eye, target, up));
}

}  // namespace engine
