/*
 * Keeps two accounts so that driver work stays inside fixed limits: bytes written since the last
 * flush, and handles held in each pool. A dropped handle moves from the live count to the open
 * one, then into a queue entry when a fence is issued, and leaves the sum once that fence is
 * passed. Fences must therefore be reported as passed in the order they were issued.
 */
#include "frame_budget.hpp"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>

namespace engine::detail {

namespace {
// Kept out of the backend's reach for the engine's own handles (views, passes, sky, the UI).
constexpr std::size_t kEngineShare = 8;  // one eighth of each pool
}  // namespace

FrameBudget::FrameBudget(const DriverLimits& limits)
    : limits_(limits),
      // A quarter of the reserve leaves room for what the engine adds to the same hand-over.
      flush_every_(std::max<std::size_t>(limits.command_reserve / 4, 64 * 1024)) {}

bool FrameBudget::issue(std::size_t commands) {
  since_flush_ += commands * cost::kCommand;
  return since_flush_ >= flush_every_;
}

// A pool of 800 leaves 800 - 100 = 700 here; a pool below 8 gives up nothing, because the division
// rounds down.
std::size_t FrameBudget::usable(std::size_t k) const {
  const std::size_t cap = limits_.handles[k];
  return cap - cap / kEngineShare;
}

bool FrameBudget::can_make(const HandleCost& c) const {
  for (std::size_t k = 0; k < kHandleClasses; ++k)
    if (used(static_cast<HandleClass>(k)) + c.n[k] > usable(k)) return false;
  return true;
}

void FrameBudget::made(const HandleCost& c) {
  for (std::size_t k = 0; k < kHandleClasses; ++k) live_[k] += c.n[k];
}

void FrameBudget::dropped(const HandleCost& c) {
  for (std::size_t k = 0; k < kHandleClasses; ++k) {
    // The clamp stops the unsigned live count from wrapping below zero. The same amount goes to
    // open_, so a drop alone never lowers used().
    const std::size_t n = std::min(c.n[k], live_[k]);
    live_[k] -= n;
    open_[k] += n;
  }
}

void FrameBudget::fence_issued() {
  fenced_.push_back(open_);
  open_ = {};
}

void FrameBudget::fence_passed() {
  if (!fenced_.empty()) fenced_.pop_front();
}

void FrameBudget::all_passed() {
  fenced_.clear();
  open_ = {};
}

std::size_t FrameBudget::used(HandleClass k) const {
  const std::size_t i = index(k);
  std::size_t n = live_[i] + open_[i];
  for (const auto& f : fenced_) n += f[i];
  return n;
}

bool FrameBudget::crowded() const {
  for (std::size_t k = 0; k < kHandleClasses; ++k)
    if (used(static_cast<HandleClass>(k)) + usable(k) / 8 > usable(k)) return true;
  return false;
}

std::size_t FrameBudget::draw_allowance() const {
  // The test also prevents unsigned underflow: ring 12 and reserve 4 give 4, ring 6 and reserve 3
  // give 6 / 3 = 2.
  return limits_.command_ring > 2 * limits_.command_reserve
             ? limits_.command_ring - 2 * limits_.command_reserve
             : limits_.command_ring / 3;
}

float distance_to_box(glm::vec3 eye, glm::vec3 center, glm::vec3 half) {
  return glm::length(glm::max(glm::abs(eye - center) - half, glm::vec3(0.0f)));
}

}  // namespace engine::detail
