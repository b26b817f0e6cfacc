#pragma once
// The seven editable values of a grip as the grip editors show them (the model browser, the Admin
// and Tune windows): their labels, nudge steps and lower bound, their texts, and the grip's source
// form for pasting into the grip tables.

#include <cstddef>
#include <string>
#include <string_view>

#include "client/world/grip.hpp"

namespace client {

// Value index: 0-2 translation x, y, z; 3-5 rotation x, y, z; 6 scale.
inline constexpr std::size_t GRIP_VALUE_COUNT = 7;
// A nudge never takes the scale below this.
inline constexpr float SCALE_MIN = 0.05f;
std::string_view grip_value_label(std::size_t index);  // "Move X" .. "Scale"
float grip_nudge_step(std::size_t index);              // 0.01 for moves, 0.05 for the rest
float grip_value(const Grip& grip, std::size_t index);
// Adds `step` to one value; the scale is raised to 0.05 when lower. Out-of-range indices do
// nothing.
void nudge_grip(Grip& grip, std::size_t index, float step);

std::string signed_value(float v);  // "+0.00", "-0.05"
// "T=(+x,+y,+z)\nR=(+x,+y,+z)\nS=s", two decimals.
std::string readout_text(const Grip& grip);

// The grip's fields as designated initialisers, three decimals:
// ".translation = glm::vec3(0.180, -0.010, 0.477)", ".rotation = glm::vec3(...)", ".scale = 1.250".
std::string grip_translation_field(const Grip& grip);
std::string grip_rotation_field(const Grip& grip);
std::string grip_scale_field(const Grip& grip);
// "Grip{<translation>, <rotation>, <scale>}".
std::string grip_literal(const Grip& grip);

}  // namespace client
