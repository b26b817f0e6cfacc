#include "engine/render/camera_math.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

namespace {

using engine::CameraView;

CameraView camera_at(glm::vec3 eye, glm::vec3 target, float fov_y, glm::vec4 viewport) {
  CameraView c;
  c.world = engine::look_at_transform(eye, target, {0.0f, 1.0f, 0.0f});
  c.projection.fov_y = fov_y;
  c.viewport = {viewport.x, viewport.y, viewport.z, viewport.w};
  return c;
}

TEST(CameraMath, ProjectsKnownPoints) {
  // A 90 degree square frustum looking down -Z from the origin: x / -z maps straight onto NDC.
  const CameraView cam = camera_at({0, 0, 0}, {0, 0, -1}, glm::half_pi<float>(), {0, 0, 200, 200});
  struct Case {
    glm::vec3 world;
    glm::vec2 expected;
  };
  const Case cases[] = {
      {{0, 0, -10}, {100, 100}},   // straight ahead: centre
      {{1, 0, -1}, {200, 100}},    // right edge
      {{-1, 0, -1}, {0, 100}},     // left edge
      {{0, 0.5f, -1}, {100, 50}},  // above the centre is higher on screen (y grows down)
      {{0, -2, -4}, {100, 150}},  {{3, 0, -1}, {400, 100}},  // beside the viewport still projects
  };
  for (const auto& c : cases) {
    auto p = engine::world_to_viewport(cam, c.world);
    ASSERT_TRUE(p.has_value()) << c.world.x << "," << c.world.y << "," << c.world.z;
    EXPECT_NEAR(p->x, c.expected.x, 1e-3f);
    EXPECT_NEAR(p->y, c.expected.y, 1e-3f);
  }
}

TEST(CameraMath, RefusesPointsItCannotProject) {
  const CameraView cam = camera_at({0, 0, 0}, {0, 0, -1}, glm::half_pi<float>(), {0, 0, 200, 200});
  const glm::vec3 points[] = {
      {0, 0, 5},       // behind the camera
      {0, 0, -0.05f},  // nearer than the near plane
      {0, 0, -2000},   // beyond the far plane
  };
  for (auto p : points) EXPECT_FALSE(engine::world_to_viewport(cam, p).has_value()) << p.z;

  CameraView empty = cam;
  empty.viewport.width = 0;
  EXPECT_FALSE(engine::world_to_viewport(empty, {0, 0, -5}).has_value());
  EXPECT_FALSE(engine::viewport_to_world(empty, {0, 0}).has_value());
}

TEST(CameraMath, RayThroughProjectedPointHitsIt) {
  // Cameras as the game uses them: oblique, offset viewports, non-square.
  const CameraView cams[] = {
      camera_at({169.9f, 22, 509.9f}, {160, 0, 500}, glm::quarter_pi<float>(), {0, 0, 1920, 1080}),
      camera_at({3, 3, 3}, {0, 0.8f, 0}, 0.6f, {10, 20, 640, 480}),
      camera_at({600, 1.8f, -596.6f}, {600, 0.85f, -600}, glm::quarter_pi<float>(),
                {0, 0, 280, 280}),
  };
  const glm::vec3 offsets[] = {{0, 0, 0}, {1, 0.9f, -2}, {-3, 0, 1.5f}, {0.25f, 1.1f, 0.5f}};
  for (const auto& cam : cams) {
    const glm::vec3 target = glm::vec3(cam.world * glm::vec4(0, 0, -8, 1));
    for (auto off : offsets) {
      const glm::vec3 world = target + off;
      auto screen = engine::world_to_viewport(cam, world);
      ASSERT_TRUE(screen.has_value());
      auto ray = engine::viewport_to_world(cam, *screen);
      ASSERT_TRUE(ray.has_value());
      EXPECT_NEAR(glm::length(ray->direction), 1.0f, 1e-5f);
      // Distance from the point to the ray.
      const glm::vec3 to = world - ray->origin;
      const float along = glm::dot(to, ray->direction);
      EXPECT_GT(along, 0.0f);
      EXPECT_LT(glm::length(to - along * ray->direction), 2e-3f * glm::length(to));
    }
  }
}

TEST(CameraMath, CentreRayLooksAlongTheCamera) {
  const CameraView cam =
      camera_at({5, 5, 5}, {0, 0, 0}, glm::quarter_pi<float>(), {0, 0, 800, 600});
  auto ray = engine::viewport_to_world(cam, {400, 300});
  ASSERT_TRUE(ray.has_value());
  const glm::vec3 want = glm::normalize(glm::vec3(-1, -1, -1));
  EXPECT_NEAR(glm::dot(ray->direction, want), 1.0f, 1e-5f);
  // The ray starts on the near plane, 0.1 in front of the eye.
  EXPECT_NEAR(glm::length(ray->origin - glm::vec3(5, 5, 5)), 0.1f, 1e-3f);
}

TEST(Frustum, KeepsBoxesInViewAndThoseWithinTheMargin) {
  using engine::Frustum;
  using engine::PerspectiveProjection;
  // Looking down -Z from the origin, 90 degrees wide and high, 1..100 deep.
  const PerspectiveProjection p{1.5707964f, 1.0f, 100.0f};
  const Frustum tight = Frustum::of(glm::mat4(1.0f), p, 1.0f);
  const Frustum wide = Frustum::of(glm::mat4(1.0f), p, 1.0f, 5.0f);
  struct Case {
    glm::vec3 center, half;
    bool in_tight, in_wide;
  };
  const Case cases[] = {
      {{0, 0, -10}, {1, 1, 1}, true, true},     // straight ahead
      {{0, 0, 10}, {1, 1, 1}, false, false},    // behind
      {{0, 0, -150}, {1, 1, 1}, false, false},  // beyond far
      {{13, 0, -10}, {1, 1, 1}, false, true},   // just beside the right side
      {{13, 0, -10}, {4, 1, 1}, true, true},    // large enough to reach in
      {{0, -20, -10}, {1, 1, 1}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tight.overlaps(c.center, c.half), c.in_tight)
        << c.center.x << " " << c.center.y << " " << c.center.z;
    EXPECT_EQ(wide.overlaps(c.center, c.half), c.in_wide)
        << c.center.x << " " << c.center.y << " " << c.center.z;
  }
  // A camera turned to look down +X sees what lies there.
  const Frustum turned = Frustum::of(engine::look_at_transform({0, 0, 0}, {1, 0, 0}), p, 1.0f);
  EXPECT_TRUE(turned.overlaps({10, 0, 0}, {1, 1, 1}));
  EXPECT_FALSE(turned.overlaps({0, 0, -10}, {1, 1, 1}));
}

}  // namespace
