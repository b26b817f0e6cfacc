#pragma once
// What the backend may issue to the render engine's driver layer, kept inside its fixed limits
// (driver_limits.hpp). No engine types here: the policy is tested headless.
//
// Commands go into a ring that the driver thread reads; the engine hands them over on a flush,
// which waits until the ring has its reserve free again. Anything written between two flushes must
// fit that reserve, so the backend flushes after every few hundred KiB of its own calls. What the
// engine writes itself while it draws (uniforms of every drawn object, bones of skinned ones,
// material parameters) is estimated beforehand: a frame that would not fit is trimmed or skipped.
//
// Handles (vertex and index buffers, drawn primitives, skinned parts' bones, material instances,
// textures) come from fixed pools. A destroyed handle returns to its pool only when the driver
// thread reaches the destroy command, so it still counts until the frame that destroyed it has
// been passed by the driver.
#include <glm/vec3.hpp>

#include "driver_limits.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace engine::detail {

// Handles an object holds, by class.
struct HandleCost {
  std::array<std::size_t, kHandleClasses> n{};
  static HandleCost of(std::size_t small, std::size_t medium, std::size_t large) {
    return HandleCost{{small, medium, large}};
  }
  HandleCost operator*(std::size_t k) const { return of(n[0] * k, n[1] * k, n[2] * k); }
  HandleCost operator+(const HandleCost& o) const {
    return of(n[0] + o.n[0], n[1] + o.n[1], n[2] + o.n[2]);
  }
};

// What the backend's objects hold and write. Sizes are generous upper bounds of the engine's own.
namespace cost {
inline constexpr std::size_t kCommand = 128;              // one driver command with its arguments
inline const HandleCost kMesh = HandleCost::of(1, 0, 1);  // index + vertex buffer
inline const HandleCost kPrimitive = HandleCost::of(0, 1, 0);         // one drawn primitive
inline const HandleCost kBones = HandleCost::of(0, 1, 0);             // a skinned part's bones
inline const HandleCost kMaterialInstance = HandleCost::of(1, 1, 0);  // samplers + uniforms
inline const HandleCost kTexture = HandleCost::of(0, 0, 1);
inline const HandleCost kRenderTarget = HandleCost::of(0, 0, 3);  // colour, depth, target
inline const HandleCost kView = HandleCost::of(4, 8, 0);  // a camera's view and its frame's work
inline const HandleCost kFence = HandleCost::of(1, 0, 0);
// Written by the engine while it draws one frame.
// Measured with shadows on: 352 bytes per drawn object, 64 per bone and 112 per skinned part
// whose bones are sent.
inline constexpr std::size_t kDrawnObject = 384;  // uniforms and the draws of its passes
inline constexpr std::size_t kBone = 64;          // per bone of a skinned part that moved
inline constexpr std::size_t kBoneUpload = 128;   // and once per such part
inline constexpr std::size_t kMaterialCommit = 512;
}  // namespace cost

class FrameBudget {
 public:
  explicit FrameBudget(const DriverLimits& limits);

  // Commands issued by the backend; true when they should be handed over (flushed) now.
  bool issue(std::size_t commands);
  void flushed() { since_flush_ = 0; }
  std::size_t since_flush() const { return since_flush_; }
  // The most the backend writes between two flushes.
  std::size_t flush_every() const { return flush_every_; }

  // Handles. `can_make` keeps a share of every pool for the engine's own objects.
  bool can_make(const HandleCost& c) const;
  void made(const HandleCost& c);
  void dropped(const HandleCost& c);
  // The destroys issued so far are behind a new fence now; the driver passed the oldest fence;
  // the driver has read everything (after waiting for it).
  void fence_issued();
  void fence_passed();
  void all_passed();
  std::size_t used(HandleClass k) const;  // held or not yet returned by the driver
  std::size_t capacity(HandleClass k) const { return limits_.handles[index(k)]; }
  // True while some pool is nearly full (within an eighth of its usable part).
  bool crowded() const;

  // What one frame's drawing may write, and whether an estimate of it fits. The driver has read
  // everything before the frame starts (frames are paced), so the whole ring is free then, less
  // the reserve kept for the next hand-over.
  std::size_t draw_allowance() const;
  bool draw_fits(std::size_t estimate) const { return estimate <= draw_allowance(); }

  // How many objects in view a frame draws: half of the allowance left after `reserved` bytes
  // (the UI), the rest is for bones, materials and the engine's own passes.
  std::size_t drawn_objects(std::size_t reserved = 0) const {
    const std::size_t allowance = draw_allowance();
    return (allowance > reserved ? allowance - reserved : 0) / 2 / cost::kDrawnObject;
  }

  const DriverLimits& limits() const { return limits_; }

 private:
  static std::size_t index(HandleClass k) { return static_cast<std::size_t>(k); }
  std::size_t usable(std::size_t k) const;

  DriverLimits limits_;
  std::size_t flush_every_ = 0;
  std::size_t since_flush_ = 0;
  std::array<std::size_t, kHandleClasses> live_{}, open_{};
  std::deque<std::array<std::size_t, kHandleClasses>> fenced_;  // per fence, oldest first
};

// How far an eye is from an object's box in the world (centre, half extents): to its nearest
// point, 0 inside. Not to its centre: the ground under the eye is a large box whose centre can lie
// farther away than every actor standing on it.
float distance_to_box(glm::vec3 eye, glm::vec3 center, glm::vec3 half);

// Moves the `keep` nearest of [first, last) (by their `distance`) to the front and returns the end
// of them; the rest are the ones a full frame leaves out.
template <class It>
It keep_nearest(It first, It last, std::size_t keep) {
  if (std::size_t(last - first) <= keep) return last;
  const It end = first + std::ptrdiff_t(keep);
  std::nth_element(first, end, last,
                   [](const auto& a, const auto& b) { return a.distance < b.distance; });
  return end;
}

}  // namespace engine::detail
