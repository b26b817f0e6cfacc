#pragma once
// Stacking order and pointer hit testing over a flattened UI tree, independent of the ECS.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace engine {

// One node of the flattened tree, listed parents before children and siblings in child order.
struct StackInput {
  std::int32_t parent = -1;              // index of the parent node, -1 for a root
  std::int32_t z_index = 0;              // order among siblings (and among roots)
  std::optional<std::int32_t> global_z;  // lifts the node (with its subtree) to the root level
};

// Paint order, bottom first. Roots and globally z-indexed nodes are sorted by their z (roots by
// their local z-index), ties kept in list order (roots in the order given, so later roots lie
// above earlier ones); inside each, a node is painted before its children, children sorted by
// local z-index with ties in child order.
std::vector<std::uint32_t> stacking_order(std::span<const StackInput> nodes);

// An axis-aligned rectangle as (min x, min y, max x, max y).
using UiBox = glm::vec4;

inline bool contains(const UiBox& r, glm::vec2 p) {
  return p.x >= r.x && p.x < r.z && p.y >= r.y && p.y < r.w;
}
inline UiBox intersect(const UiBox& a, const UiBox& b) {
  UiBox r(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z < b.z ? a.z : b.z,
          a.w < b.w ? a.w : b.w);
  if (r.z < r.x) r.z = r.x;
  if (r.w < r.y) r.w = r.y;
  return r;
}

// Pointer interaction of one node (the `Interaction` component).
enum class Interaction : std::uint8_t { None, Hovered, Pressed };

// The left mouse button as the interaction pass sees it this frame.
struct PointerButton {
  bool pressed = false;        // held down now
  bool just_pressed = false;   // went down this frame
  bool just_released = false;  // went up this frame
};

// Next state of a node: a press on a node under the pointer presses it; a pressed node stays
// pressed while the button is held (also when the pointer leaves it); otherwise a node under
// the pointer is hovered and any other node is none.
inline Interaction next_interaction(Interaction current, bool under_pointer, PointerButton left) {
  if (under_pointer && left.just_pressed) return Interaction::Pressed;
  if (current == Interaction::Pressed && left.pressed && !left.just_released)
    return Interaction::Pressed;
  return under_pointer ? Interaction::Hovered : Interaction::None;
}

}  // namespace engine
