#pragma once
// The display's plain text button: a rounded filled box with its label centred, swallowing the
// clicks it takes so nothing behind it is targeted too.

#include <string>
#include <string_view>
#include <utility>

#include "client/hud/display.hpp"
#include "client/world/ui_hovered.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/stacking.hpp"
#include "engine/ui/style.hpp"

namespace client {

struct HudButtonStyle {
  float width;
  float height;
  float font_size;
  float radius;
};

// Spawns the button under `parent`, carrying `action` for the system that answers its presses.
template <class Action>
void spawn_hud_button(engine::ChildBuilder& parent, const HudButtonStyle& style,
                      std::string_view label, Action action) {
  engine::Node n;
  n.width = engine::Val::px(style.width);
  n.height = engine::Val::px(style.height);
  n.justify_content = engine::JustifyContent::Center;
  n.align_items = engine::AlignItems::Center;
  parent
      .spawn(std::move(n), std::move(action), BlocksClicks{}, engine::Interaction::None,
             engine::BackgroundColor{hud_colour::BUTTON}, engine::BorderRadius::all(style.radius))
      .with_children([&](engine::ChildBuilder& b) {
        b.spawn(engine::Node{},
                engine::Text{std::string(label), style.font_size, hud_colour::LIGHT_TEXT});
      });
}

}  // namespace client
