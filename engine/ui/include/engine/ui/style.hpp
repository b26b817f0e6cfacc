#pragma once
// Node style of the retained UI: the flexbox properties a node can carry. Lengths are logical
// pixels; the global UI scale multiplies them at layout time.

#include <cstdint>

namespace engine {

enum class ValKind : std::uint8_t { Auto, Px, Percent };

// A length: automatic, logical pixels, or a percentage of the containing block.
struct Val {
  ValKind kind = ValKind::Auto;
  float value = 0.0f;

  static constexpr Val automatic() { return {}; }
  static constexpr Val px(float v) { return {ValKind::Px, v}; }
  static constexpr Val percent(float v) { return {ValKind::Percent, v}; }

  constexpr bool is_auto() const { return kind == ValKind::Auto; }
  constexpr bool is_px() const { return kind == ValKind::Px; }
  friend constexpr bool operator==(const Val&, const Val&) = default;
};

// Four edges (margin, padding, border widths); every edge defaults to 0 px.
struct UiRect {
  Val left = Val::px(0);
  Val right = Val::px(0);
  Val top = Val::px(0);
  Val bottom = Val::px(0);

  static constexpr UiRect all(Val v) { return {v, v, v, v}; }
  static constexpr UiRect axes(Val horizontal, Val vertical) {
    return {horizontal, horizontal, vertical, vertical};
  }
  static constexpr UiRect px(float l, float r, float t, float b) {
    return {Val::px(l), Val::px(r), Val::px(t), Val::px(b)};
  }
  friend constexpr bool operator==(const UiRect&, const UiRect&) = default;
};

enum class Display : std::uint8_t { Flex, None };
enum class PositionType : std::uint8_t { Relative, Absolute };
enum class FlexDirection : std::uint8_t { Row, Column };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap };
enum class JustifyContent : std::uint8_t { Start, Center, End, SpaceBetween };
enum class AlignItems : std::uint8_t { Start, Center, End, Stretch };
enum class AlignSelf : std::uint8_t { Auto, Start, Center, End, Stretch };
enum class OverflowAxis : std::uint8_t { Visible, Clip, Scroll };

struct Overflow {
  OverflowAxis x = OverflowAxis::Visible;
  OverflowAxis y = OverflowAxis::Visible;

  static constexpr Overflow visible() { return {}; }
  static constexpr Overflow clip() { return {OverflowAxis::Clip, OverflowAxis::Clip}; }
  // Scrolls vertically; the horizontal axis stays visible.
  static constexpr Overflow scroll_y() { return {OverflowAxis::Visible, OverflowAxis::Scroll}; }
  constexpr bool is_visible() const {
    return x == OverflowAxis::Visible && y == OverflowAxis::Visible;
  }
  friend constexpr bool operator==(const Overflow&, const Overflow&) = default;
};

// The style of one UI node (the `Node` component). Every node is a flex container; sizes are
// border-box; defaults follow CSS flexbox (row, no wrap, grow 0, shrink 1, align stretch).
struct Node {
  Display display = Display::Flex;
  PositionType position_type = PositionType::Relative;
  Val left, right, top, bottom;
  Val width, height;
  Val min_width, min_height;
  Val max_width, max_height;
  FlexDirection flex_direction = FlexDirection::Row;
  FlexWrap flex_wrap = FlexWrap::NoWrap;
  float flex_grow = 0.0f;
  float flex_shrink = 1.0f;
  JustifyContent justify_content = JustifyContent::Start;
  AlignItems align_items = AlignItems::Stretch;
  AlignSelf align_self = AlignSelf::Auto;
  UiRect margin;
  UiRect padding;
  UiRect border;
  Val row_gap = Val::px(0);
  Val column_gap = Val::px(0);
  Overflow overflow;

  friend bool operator==(const Node&, const Node&) = default;
};

}  // namespace engine
