#pragma once
// Animation clips: curves of bone translation, rotation and scale, keyed by animation target ids.
// A target id comes from the bone's name alone, so a clip made for one body drives any other body
// whose bones carry the same names.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine {

struct AnimationTargetId {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;

  static AnimationTargetId from_name(std::string_view name);
  // "AnimationTargetId(<32 hex digits>)"
  std::string debug_string() const;
  friend constexpr bool operator==(const AnimationTargetId&, const AnimationTargetId&) = default;
  friend constexpr auto operator<=>(const AnimationTargetId&, const AnimationTargetId&) = default;
};

}  // namespace engine

template <>
struct std::hash<engine::AnimationTargetId> {
  std::size_t operator()(const engine::AnimationTargetId& id) const noexcept {
    return static_cast<std::size_t>(id.lo ^ (id.hi * 0x9E3779B97F4A7C15ull));
  }
};

namespace engine {

enum class Interpolation : std::uint8_t { Step, Linear, CubicSpline };
enum class AnimatedProperty : std::uint8_t { Translation, Rotation, Scale };

// Keyframes of one property. Rotations are quaternions stored as (x, y, z, w). Cubic splines hold
// three values per key: in-tangent, value, out-tangent.
struct VariableCurve {
  AnimatedProperty property = AnimatedProperty::Translation;
  Interpolation interpolation = Interpolation::Linear;
  std::vector<float> times;
  std::vector<glm::vec4> values;

  // Whether the value count matches the key count and interpolation, and times never decrease.
  bool valid() const;
  float last_time() const { return times.empty() ? 0.0f : times.back(); }
};

// Samples a valid curve at time t; times before the first key hold the first value, after the last
// key the last one. Rotations come back normalised.
glm::vec4 sample_curve(const VariableCurve& curve, float t);

class AnimationClip {
 public:
  // Invalid curves are dropped (returns false), so sampling never reads out of range.
  bool add_curve_to_target(AnimationTargetId target, VariableCurve curve);
  const std::vector<VariableCurve>* curves_for_target(AnimationTargetId target) const;
  const std::unordered_map<AnimationTargetId, std::vector<VariableCurve>>& curves() const {
    return curves_;
  }
  float duration() const { return duration_; }
  void set_duration(float d) { duration_ = d; }

 private:
  std::unordered_map<AnimationTargetId, std::vector<VariableCurve>> curves_;
  float duration_ = 0.0f;
};

// Local transform parts an animation writes.
struct BonePose {
  glm::vec3 translation{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};
};

// Writes the clip's values for one target at time t into pose; properties without a curve keep
// theirs. Returns whether the clip animates the target.
bool sample_clip(const AnimationClip& clip, AnimationTargetId target, float t, BonePose& pose);

}  // namespace engine
