/*
 * Supplies the scene's fixed light settings: a warm main light with shadows, a cooler fill light
 * without, their rotations and the ambient light. Both directional lights come from one helper, so
 * a changed shadow bias reaches both.
 */
#include "client/world/sun_light.hpp"

#include "client/core/euler.hpp"

namespace client {

namespace {

engine::DirectionalLight directional(engine::Color colour, float lux, bool shadows) {
  engine::DirectionalLight l;
  l.color = colour;
  l.illuminance = lux;
  l.shadows_enabled = shadows;
  l.shadow_depth_bias = 0.02f;
  l.shadow_normal_bias = 1.8f;
  return l;
}

}  // namespace

engine::DirectionalLight sun_light() {
  return directional(engine::Color::srgb(1.0f, 0.87f, 0.7f), 5500.0f, true);
}

engine::CascadeShadowConfig sun_cascades() {
  engine::CascadeShadowConfig c;
  // One cascade covers the whole range, so a larger maximum_distance spreads the same shadow map
  // over more ground.
  c.num_cascades = 1;
  c.minimum_distance = 0.1f;
  c.maximum_distance = 90.0f;
  c.first_cascade_far_bound = 10.0f;
  c.overlap_proportion = 0.2f;
  return c;
}

glm::quat sun_rotation() {
  return quat_yxz(-0.6f, -0.9f, 0.0f);
}

engine::DirectionalLight fill_light() {
  return directional(engine::Color::srgb(0.55f, 0.63f, 0.8f), 1300.0f, false);
}

glm::quat fill_rotation() {
  return quat_yxz(2.4f, -0.5f, 0.0f);
}

engine::AmbientLight island_ambient() {
  return engine::AmbientLight{engine::Color::srgb(0.3f, 0.36f, 0.48f), 70.0f, true};
}

}  // namespace client
