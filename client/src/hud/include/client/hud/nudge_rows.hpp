#pragma once
// The widgets that the Admin and Tune windows share: tab buttons, value rows with their "-" and
// "+" buttons, and the Reset and Copy row. Each button swallows clicks, takes the display's hover
// colouring and carries the marker that says what its press does.

#include <string>
#include <string_view>
#include <utility>

#include "client/hud/display.hpp"
#include "client/world/ui_hovered.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/style.hpp"

namespace client {

// Buttons whose interaction state changed since the system last ran; a press is one now pressed.
template <class... F>
using PressQuery =
    engine::Query<const engine::Interaction&, F..., engine::Changed<engine::Interaction>>;

inline bool pressed(const engine::Interaction& i) {
  return i == engine::Interaction::Pressed;
}

namespace nudge_style {
inline constexpr engine::Color TEAL = engine::Color::srgb(0.2f, 0.6f, 0.7f, 1.0f);
inline constexpr float RADIUS = 4.0f;
inline constexpr float GAP = 6.0f;
inline constexpr float TAB_PAD_X = 12.0f;
inline constexpr float TAB_PAD_Y = 5.0f;
inline constexpr float LABEL_W = 58.0f;
inline constexpr float VALUE_W = 56.0f;
inline constexpr float NUDGE_W = 26.0f;
inline constexpr float NUDGE_H = 24.0f;
inline constexpr float NUDGE_FONT = 15.0f;
inline constexpr float ROW_FONT = 13.0f;
inline constexpr float ROW_LABEL_ALPHA = 0.65f;
inline constexpr float HINT_FONT = 12.0f;
inline constexpr float HINT_ALPHA = 0.6f;
inline constexpr float READOUT_FONT = 12.0f;
}  // namespace nudge_style

// A node of `width` holding one text.
engine::EntityCommands spawn_text_cell(engine::ChildBuilder& parent, float width, std::string text,
                                       float font, engine::Color colour);

// A clickable box: button grey, 4 px corners, swallowing clicks.
template <class... Markers>
engine::EntityCommands spawn_button_box(engine::ChildBuilder& parent, engine::Node node,
                                        engine::Color background, Markers&&... markers) {
  return parent.spawn(std::move(node), std::forward<Markers>(markers)..., BlocksClicks{},
                      engine::Interaction::None, engine::BackgroundColor{background},
                      engine::BorderRadius::all(nudge_style::RADIUS));
}

// A tab button with its label; teal when selected.
template <class Marker>
engine::Entity spawn_tab_button(engine::ChildBuilder& parent, std::string_view label, bool selected,
                                float font, Marker marker) {
  engine::Node n;
  n.padding = engine::UiRect::px(nudge_style::TAB_PAD_X, nudge_style::TAB_PAD_X,
                                 nudge_style::TAB_PAD_Y, nudge_style::TAB_PAD_Y);
  n.justify_content = engine::JustifyContent::Center;
  n.align_items = engine::AlignItems::Center;
  auto button = spawn_button_box(
      parent, std::move(n), selected ? nudge_style::TEAL : hud_colour::BUTTON, std::move(marker));
  button.with_children([&](engine::ChildBuilder& b) {
    b.spawn(engine::Node{}, engine::Text{std::string(label), font, hud_colour::LIGHT_TEXT});
  });
  return button.id();
}

// A "-" (negative step) or "+" button, 26 by 24.
template <class Marker>
engine::Entity spawn_nudge_button(engine::ChildBuilder& parent, float step, Marker marker) {
  engine::Node n;
  n.width = engine::Val::px(nudge_style::NUDGE_W);
  n.height = engine::Val::px(nudge_style::NUDGE_H);
  n.justify_content = engine::JustifyContent::Center;
  n.align_items = engine::AlignItems::Center;
  auto button = spawn_button_box(parent, std::move(n), hud_colour::BUTTON, std::move(marker));
  button.with_children([&](engine::ChildBuilder& b) {
    b.spawn(engine::Node{},
            engine::Text{step < 0.0f ? "-" : "+", nudge_style::NUDGE_FONT, hud_colour::LIGHT_TEXT});
  });
  return button.id();
}

// One value row: its label, the "-" button, the value text (carrying `value_marker`) and the "+"
// button.
template <class Nudge, class ValueMarker>
void spawn_value_row(engine::ChildBuilder& parent, std::string_view label, std::string value,
                     Nudge minus, Nudge plus, ValueMarker value_marker) {
  engine::Node row;
  row.width = engine::Val::percent(100);
  row.column_gap = engine::Val::px(nudge_style::GAP);
  row.align_items = engine::AlignItems::Center;
  parent.spawn(std::move(row)).with_children([&](engine::ChildBuilder& r) {
    spawn_text_cell(r, nudge_style::LABEL_W, std::string(label), nudge_style::ROW_FONT,
                    hud_colour::text_rank(nudge_style::ROW_LABEL_ALPHA));
    spawn_nudge_button(r, -1.0f, std::move(minus));
    spawn_text_cell(r, nudge_style::VALUE_W, std::move(value), nudge_style::ROW_FONT,
                    hud_colour::LIGHT_TEXT)
        .insert(std::move(value_marker));
    spawn_nudge_button(r, 1.0f, std::move(plus));
  });
}

// A 14 by 14 glyph of two overlapping outlined squares.
void spawn_copy_glyph(engine::ChildBuilder& parent);

// The row with "Reset" and "Copy" (the copy glyph before its label).
template <class Reset, class Copy>
void spawn_reset_copy_row(engine::ChildBuilder& parent, Reset reset, Copy copy) {
  engine::Node row;
  row.column_gap = engine::Val::px(nudge_style::GAP);
  row.justify_content = engine::JustifyContent::Start;
  parent.spawn(std::move(row)).with_children([&](engine::ChildBuilder& r) {
    engine::Node reset_node;
    reset_node.padding = engine::UiRect::px(nudge_style::TAB_PAD_X, nudge_style::TAB_PAD_X,
                                            nudge_style::TAB_PAD_Y, nudge_style::TAB_PAD_Y);
    reset_node.align_items = engine::AlignItems::Center;
    engine::Node copy_node = reset_node;
    copy_node.column_gap = engine::Val::px(nudge_style::GAP);
    spawn_button_box(r, std::move(reset_node), hud_colour::BUTTON, std::move(reset))
        .with_children([](engine::ChildBuilder& b) {
          b.spawn(engine::Node{},
                  engine::Text{"Reset", nudge_style::ROW_FONT, hud_colour::LIGHT_TEXT});
        });
    spawn_button_box(r, std::move(copy_node), hud_colour::BUTTON, std::move(copy))
        .with_children([](engine::ChildBuilder& b) {
          spawn_copy_glyph(b);
          b.spawn(engine::Node{},
                  engine::Text{"Copy", nudge_style::ROW_FONT, hud_colour::LIGHT_TEXT});
        });
  });
}

}  // namespace client
