#pragma once
// The stages that show a character away from the island (the character previews and the paper
// doll) share one light and one backdrop.

#include "engine/render/components.hpp"

namespace client {

inline constexpr engine::Color STAGE_CLEAR = engine::Color::srgb(0.15f, 0.15f, 0.18f, 1.0f);

// The white, shadowless point light that lights a stage.
inline engine::PointLight stage_light() {
  engine::PointLight light;
  light.color = engine::Color::white();
  light.intensity = 400000.0f;
  light.range = 80.0f;
  light.radius = 0.0f;
  light.shadows_enabled = false;
  return light;
}

}  // namespace client
