#pragma once

namespace client::theme {

// An sRGB colour with straight alpha, components from 0 to 1.
struct Srgb {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Srgb with_alpha(float alpha) const { return {r, g, b, alpha}; }
  constexpr bool operator==(const Srgb&) const = default;
};

// The front-end palette shared by every screen.
inline constexpr Srgb SCREEN_BG{0.10f, 0.10f, 0.15f};
inline constexpr Srgb TEXT{0.95f, 0.95f, 0.95f};
inline constexpr Srgb BUTTON{0.25f, 0.28f, 0.30f};
inline constexpr Srgb BUTTON_HOVER{0.35f, 0.40f, 0.42f};
inline constexpr Srgb BUTTON_PRESSED{0.20f, 0.60f, 0.70f};
inline constexpr Srgb FIELD_BG{0.15f, 0.15f, 0.18f};
inline constexpr Srgb FRAME_BORDER{0.35f, 0.38f, 0.42f};
inline constexpr Srgb NOTICE{0.9f, 0.3f, 0.3f};

}  // namespace client::theme
