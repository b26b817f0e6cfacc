/*
 * Turns bone names into two-part ids, keeps keyframe curves per id and samples them at a given
 * time. add_curve_to_target is the gate: it admits only curves that pass valid(), and sample_curve
 * leans on that by indexing keys without checks of its own. sample_clip looks up a bone's curves,
 * samples each and writes the results into a BonePose. Rotations travel as (x, y, z, w) vectors
 * and become glm quaternions, whose constructor takes w first, only at that last step.
 */
#include "engine/anim/clip.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {

namespace {

std::uint64_t fnv1a(std::string_view s, std::uint64_t basis) {
  std::uint64_t h = basis;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Each step can be undone, so two different hashes stay different; only their bits get spread.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

glm::quat to_quat(const glm::vec4& v) {
  return glm::quat(v.w, v.x, v.y, v.z);
}

glm::vec4 normalised_quat(glm::vec4 v) {
  float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
  // A negated test, so that a NaN length also ends in the identity instead of being divided by.
  if (!(len > 0.0f) || !std::isfinite(len)) return {0, 0, 0, 1};
  return v / len;
}

// Shortest-arc spherical interpolation of unit quaternions kept as (x, y, z, w).
glm::vec4 slerp(glm::vec4 a, glm::vec4 b, float s) {
  float c = glm::dot(a, b);
  if (c < 0.0f) {
    b = -b;
    c = -c;
  }
  glm::vec4 v;
  if (c > 0.9995f) {
    // Nearly equal: the arc is a line to float precision.
    v = a + s * (b - a);
  } else {
    const float theta = std::acos(c);
    const float inv_sin = 1.0f / std::sqrt(1.0f - c * c);
    v = (std::sin((1.0f - s) * theta) * inv_sin) * a + (std::sin(s * theta) * inv_sin) * b;
  }
  return normalised_quat(v);
}

}  // namespace

AnimationTargetId AnimationTargetId::from_name(std::string_view name) {
  return AnimationTargetId{mix(fnv1a(name, 0xcbf29ce484222325ull)),
                           mix(fnv1a(name, 0x84222325cbf29ce4ull) + 1)};
}

std::string AnimationTargetId::debug_string() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "AnimationTargetId(%016llx%016llx)",
                static_cast<unsigned long long>(hi), static_cast<unsigned long long>(lo));
  return buf;
}

bool VariableCurve::valid() const {
  if (times.empty()) return false;
  // A spline key holds in-tangent, value and out-tangent, so two keys need six values. Equal
  // neighbouring times pass the loop below; only a step back is refused.
  std::size_t per_key = interpolation == Interpolation::CubicSpline ? 3 : 1;
  if (values.size() != times.size() * per_key) return false;
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (!std::isfinite(times[i])) return false;
    if (i > 0 && times[i] < times[i - 1]) return false;
  }
  return true;
}

glm::vec4 sample_curve(const VariableCurve& c, float t) {
  const bool rot = c.property == AnimatedProperty::Rotation;
  const bool cubic = c.interpolation == Interpolation::CubicSpline;
  auto value_at = [&](std::size_t k) { return cubic ? c.values[k * 3 + 1] : c.values[k]; };
  auto finish = [&](glm::vec4 v) { return rot ? normalised_quat(v) : v; };
  const std::size_t n = c.times.size();
  // Times outside the keys hold the end values, and a NaN time takes the first key. Past both
  // checks t lies between the ends, so upper_bound finds a k1 from 1 to n - 1.
  if (n == 1 || !(t > c.times.front())) return finish(value_at(0));
  if (t >= c.times.back()) return finish(value_at(n - 1));
  // First key strictly after t; the segment is [k0, k1].
  std::size_t k1 = static_cast<std::size_t>(std::upper_bound(c.times.begin(), c.times.end(), t) -
                                            c.times.begin());
  // With times 0, 1, 1, 2 and t = 1, k1 is 3 and k0 is 2: of two keys at one time the later wins.
  std::size_t k0 = k1 - 1;
  float t0 = c.times[k0], t1 = c.times[k1];
  float td = t1 - t0;
  if (!(td > 0.0f)) return finish(value_at(k1));
  float s = (t - t0) / td;
  switch (c.interpolation) {
    case Interpolation::Step:
      return finish(value_at(k0));
    case Interpolation::Linear: {
      if (rot) return slerp(value_at(k0), value_at(k1), s);
      return value_at(k0) * (1.0f - s) + value_at(k1) * s;
    }
    case Interpolation::CubicSpline: {
      glm::vec4 v0 = c.values[k0 * 3 + 1], b0 = c.values[k0 * 3 + 2];
      glm::vec4 a1 = c.values[k1 * 3 + 0], v1 = c.values[k1 * 3 + 1];
      // Tangents are slopes over time, hence the factor td. With keys 2 apart and t 0.5 past the
      // first, s is 0.25 and v1 weighs 3/16 - 2/64 = 0.15625.
      float s2 = s * s, s3 = s2 * s;
      glm::vec4 v = (2 * s3 - 3 * s2 + 1) * v0 + td * (s3 - 2 * s2 + s) * b0 +
                    (-2 * s3 + 3 * s2) * v1 + td * (s3 - s2) * a1;
      return finish(v);
    }
  }
  return finish(value_at(k0));
}

bool AnimationClip::add_curve_to_target(AnimationTargetId target, VariableCurve curve) {
  if (!curve.valid()) return false;
  duration_ = std::max(duration_, curve.last_time());
  curves_[target].push_back(std::move(curve));
  return true;
}

const std::vector<VariableCurve>* AnimationClip::curves_for_target(AnimationTargetId target) const {
  auto it = curves_.find(target);
  return it == curves_.end() ? nullptr : &it->second;
}

// False means the clip has no curves for this bone and pose is untouched. Otherwise only
// properties with a curve are overwritten; if one has several, the last added wins.
bool sample_clip(const AnimationClip& clip, AnimationTargetId target, float t, BonePose& pose) {
  const auto* curves = clip.curves_for_target(target);
  if (!curves) return false;
  for (const auto& c : *curves) {
    glm::vec4 v = sample_curve(c, t);
    switch (c.property) {
      case AnimatedProperty::Translation:
        pose.translation = glm::vec3(v);
        break;
      case AnimatedProperty::Rotation:
        pose.rotation = to_quat(v);
        break;
      case AnimatedProperty::Scale:
        pose.scale = glm::vec3(v);
        break;
    }
  }
  return true;
}

}  // namespace engine
