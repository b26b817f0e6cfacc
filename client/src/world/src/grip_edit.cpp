/*
 * Supports adjusting a grip by hand: its seven numbers can be labelled, read, nudged and printed.
 * One index runs through these functions, with 0 to 2 for translation, 3 to 5 for rotation and 6
 * for scale. An index beyond that gives an empty label or zero, and a nudge with it changes
 * nothing.
 */
#include "client/world/grip_edit.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace client {
namespace {

struct GripValueRow {
  std::string_view label;
  float step;
};
// Rows are found by position, so their order must match the index ranges in grip_value and
// nudge_grip.
constexpr std::array<GripValueRow, GRIP_VALUE_COUNT> GRIP_VALUES = {{
    {"Move X", 0.01f},
    {"Move Y", 0.01f},
    {"Move Z", 0.01f},
    {"Rot X", 0.05f},
    {"Rot Y", 0.05f},
    {"Rot Z", 0.05f},
    {"Scale", 0.05f},
}};

}  // namespace

std::string_view grip_value_label(std::size_t index) {
  return index < GRIP_VALUE_COUNT ? GRIP_VALUES[index].label : std::string_view{};
}

float grip_nudge_step(std::size_t index) {
  return index < GRIP_VALUE_COUNT ? GRIP_VALUES[index].step : 0.0f;
}

float grip_value(const Grip& grip, std::size_t index) {
  if (index < 3) return grip.translation[static_cast<int>(index)];
  if (index < 6) return grip.rotation[static_cast<int>(index - 3)];
  if (index == 6) return grip.scale;
  return 0.0f;
}

void nudge_grip(Grip& grip, std::size_t index, float step) {
  if (index < 3) {
    grip.translation[static_cast<int>(index)] += step;
  } else if (index < 6) {
    grip.rotation[static_cast<int>(index - 3)] += step;
  } else if (index == 6) {
    // Only the scale has a limit: large negative steps stop at SCALE_MIN, while angles are not
    // wrapped.
    grip.scale = std::max(SCALE_MIN, grip.scale + step);
  }
}

// The sign is printed for positive values too, so 0.5 becomes "+0.50".
std::string signed_value(float v) {
  return fmt::format("{:+.2f}", v);
}

std::string readout_text(const Grip& g) {
  return fmt::format("T=({:+.2f},{:+.2f},{:+.2f})\nR=({:+.2f},{:+.2f},{:+.2f})\nS={:.2f}",
                     g.translation.x, g.translation.y, g.translation.z, g.rotation.x, g.rotation.y,
                     g.rotation.z, g.scale);
}

std::string grip_translation_field(const Grip& g) {
  return fmt::format(".translation = glm::vec3({:.3f}, {:.3f}, {:.3f})", g.translation.x,
                     g.translation.y, g.translation.z);
}

std::string grip_rotation_field(const Grip& g) {
  return fmt::format(".rotation = glm::vec3({:.3f}, {:.3f}, {:.3f})", g.rotation.x, g.rotation.y,
                     g.rotation.z);
}

std::string grip_scale_field(const Grip& g) {
  return fmt::format(".scale = {:.3f}", g.scale);
}

// Joins the fields into a C++ initializer with three decimals, one more than the readout shows.
std::string grip_literal(const Grip& g) {
  return "Grip{" + grip_translation_field(g) + ", " + grip_rotation_field(g) + ", " +
         grip_scale_field(g) + "}";
}

}  // namespace client
