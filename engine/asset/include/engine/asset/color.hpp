#pragma once
// An RGBA colour kept in sRGB space (what people write down); the alpha channel is linear.

#include <cmath>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine {

inline float srgb_to_linear(float c) {
  if (c <= 0.04045f) return c / 12.92f;
  return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

inline float linear_to_srgb(float c) {
  if (c <= 0.0031308f) return c * 12.92f;
  return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

struct Color {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;  // sRGB components, linear alpha

  static constexpr Color srgb(float r, float g, float b, float a = 1.0f) {
    return Color{r, g, b, a};
  }
  static Color linear(float r, float g, float b, float a = 1.0f) {
    return Color{linear_to_srgb(r), linear_to_srgb(g), linear_to_srgb(b), a};
  }
  static constexpr Color white() { return Color{1, 1, 1, 1}; }
  static constexpr Color black() { return Color{0, 0, 0, 1}; }

  glm::vec4 to_srgb() const { return {r, g, b, a}; }
  glm::vec4 to_linear() const {
    return {srgb_to_linear(r), srgb_to_linear(g), srgb_to_linear(b), a};
  }

  friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace engine
