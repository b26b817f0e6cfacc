#pragma once
// Shared constants of the in-game display: its UI scale and its recurring colours.

#include "engine/asset/color.hpp"

namespace client {

// The global UI scale while the world is shown.
inline constexpr float HUD_UI_SCALE = 1.3f;

namespace hud_colour {
inline constexpr engine::Color PANEL = engine::Color::srgb(0.12f, 0.12f, 0.16f, 0.92f);
inline constexpr engine::Color BUTTON = engine::Color::srgb(0.25f, 0.28f, 0.30f, 1.0f);
inline constexpr engine::Color FRAME = engine::Color::srgb(0.35f, 0.38f, 0.42f, 1.0f);
inline constexpr engine::Color SLOT_BG = engine::Color::srgb(0.08f, 0.08f, 0.10f, 1.0f);
inline constexpr engine::Color LIGHT_TEXT = engine::Color::srgb(0.95f, 0.95f, 0.95f, 1.0f);
// Light text whose alpha marks its rank, from 1 (values, labels) down to 0.5 (hints).
constexpr engine::Color text_rank(float alpha) {
  return engine::Color::srgb(0.95f, 0.95f, 0.95f, alpha);
}
}  // namespace hud_colour

}  // namespace client
