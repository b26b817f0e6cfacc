#pragma once
// Components and resources of UI nodes. A UI node is an entity with a `Node` (its style); its
// children are its entity children that also carry a `Node`. Lengths are logical pixels; layout
// results (`ComputedNode`) and scroll offsets are layout pixels, which are logical pixels times
// the global UI scale, in the window's logical coordinate space.

#include <cstdint>
#include <optional>
#include <string>

#include <glm/vec2.hpp>

#include <engine/asset/color.hpp>
#include <engine/asset/handle.hpp>
#include <engine/asset/image.hpp>
#include <engine/ui/paint.hpp>
#include <engine/ui/stacking.hpp>
#include <engine/ui/style.hpp>

namespace engine {

// What the last layout computed for a node (written by the UI layout in PostUpdate).
struct ComputedNode {
  glm::vec2 size{0.0f};  // border box
  glm::vec2 content_size{
      0.0f};  // children's extent plus padding and border; scroll range = content - size
  glm::vec2 position{0.0f};       // top-left corner on screen, after the ancestors' scrolling
  UiBox clip{0.0f};               // visible part after the ancestors' clipping (empty when hidden)
  UiEdges border;                 // resolved border widths
  UiEdges padding;                // resolved padding
  float scale = 1.0f;             // the UI scale the node was laid out with
  std::uint32_t stack_index = 0;  // paint order: higher lies above
  bool displayed = false;         // false under display none

  glm::vec2 center() const { return position + size * 0.5f; }
  UiBox rect() const { return {position.x, position.y, position.x + size.x, position.y + size.y}; }
  // The vertical scroll range (content height minus visible height), never negative.
  float max_scroll_y() const { return content_size.y > size.y ? content_size.y - size.y : 0.0f; }
  friend bool operator==(const ComputedNode&, const ComputedNode&) = default;
};

struct BackgroundColor {
  Color color{0.0f, 0.0f, 0.0f, 0.0f};
  friend bool operator==(const BackgroundColor&, const BackgroundColor&) = default;
};

// One colour for all four sides.
struct NodeBorderColor {
  Color color{0.0f, 0.0f, 0.0f, 0.0f};
  friend bool operator==(const NodeBorderColor&, const NodeBorderColor&) = default;
};

// Corner radii in logical pixels.
struct BorderRadius {
  float top_left = 0.0f, top_right = 0.0f, bottom_right = 0.0f, bottom_left = 0.0f;
  static constexpr BorderRadius all(float r) { return {r, r, r, r}; }
  friend bool operator==(const BorderRadius&, const BorderRadius&) = default;
};

// Text drawn in the node's content box with the built-in font; "\n" breaks lines and long lines
// wrap between words at the node's width. Sizes grow the node when its size is automatic.
struct Text {
  std::string text;
  float font_size = 18.0f;  // logical pixels
  Color color = Color::white();
  friend bool operator==(const Text&, const Text&) = default;
};

struct TextShadow {
  glm::vec2 offset{1.0f, 1.0f};  // logical pixels
  Color color{0.0f, 0.0f, 0.0f, 0.75f};
  friend bool operator==(const TextShadow&, const TextShadow&) = default;
};

// Draws an image over the node's content box. The default (invalid) handle is the toolkit's
// default image: a plain rectangle in the tint colour. A camera's render-target image works too.
struct ImageNode {
  Handle<Image> image;
  Color color = Color::white();  // tint
  friend bool operator==(const ImageNode&, const ImageNode&) = default;
};

// Order among siblings (and among roots): higher lies above.
struct ZIndex {
  std::int32_t value = 0;
  friend bool operator==(const ZIndex&, const ZIndex&) = default;
};

// Lifts the node with its subtree out of its parent to the root level, ordered by this value.
struct GlobalZIndex {
  std::int32_t value = 0;
  friend bool operator==(const GlobalZIndex&, const GlobalZIndex&) = default;
};

// How far the node's content is scrolled, in layout pixels; applied on axes whose overflow is
// scroll, kept within the scroll range by the layout.
struct ScrollPosition {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const ScrollPosition&, const ScrollPosition&) = default;
};

// Marker: the node and its subtree are never under the pointer (neither hovered nor pressed) and
// hide nothing: a layer of labels, a tooltip or an icon riding on the pointer lets it through.
struct PointerIgnore {};

// The pointer relative to a node, updated with the interaction in PreUpdate.
struct RelativeCursorPosition {
  // (0, 0) at the node's top-left corner, (1, 1) at its bottom-right; empty without a pointer.
  std::optional<glm::vec2> normalized;
  bool over = false;  // the pointer is over the visible part of the node
  bool mouse_over() const { return over; }
  friend bool operator==(const RelativeCursorPosition&, const RelativeCursorPosition&) = default;
};

// Resource: multiplies every logical pixel of the UI.
struct UiScale {
  float value = 1.0f;
};

// Resource: the logical size of the window the UI fills; the window's owner keeps it current.
struct UiViewport {
  glm::vec2 size{1280.0f, 720.0f};
};

}  // namespace engine
