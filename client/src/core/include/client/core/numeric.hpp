#pragma once
// Float-to-integer conversions for world positions: one rule everywhere, so the camera, picking and
// placement never disagree about which tile a point lies on.

#include <cmath>
#include <cstdint>
#include <limits>

namespace client {

// Saturates to the 32-bit range; NaN gives 0. Fractions are cut towards zero.
constexpr std::int32_t saturate_i32(double v) {
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  if (!(v == v)) return 0;
  if (v <= lo) return std::numeric_limits<std::int32_t>::min();
  if (v >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

// The tile a coordinate lies in: the floor, saturated.
inline std::int32_t floor_i32(float v) {
  return saturate_i32(std::floor(static_cast<double>(v)));
}

// Nearest integer with halves rounded away from zero, saturated.
inline std::int32_t round_i32(float v) {
  return saturate_i32(std::round(static_cast<double>(v)));
}

}  // namespace client
