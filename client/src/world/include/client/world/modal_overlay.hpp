#pragma once
// The root of a modal overlay over the game (the pause menu, the dialogs, the password change): a
// dim backdrop over the whole window that centres its children in a column. It swallows every click
// it covers, so nothing behind it is picked or targeted, and keeps its colour under the pointer.

#include <utility>

#include "client/world/scene.hpp"
#include "client/world/ui_hovered.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/stacking.hpp"
#include "engine/ui/style.hpp"

namespace client {

// Spawns the root, black at `alpha`, its children `row_gap` apart; the caller adds its own marker
// and the children. It goes with the game scene.
inline engine::EntityCommands spawn_modal_overlay(engine::Commands& commands, float row_gap,
                                                  float alpha) {
  engine::Node n;
  n.position_type = engine::PositionType::Absolute;
  n.width = engine::Val::percent(100);
  n.height = engine::Val::percent(100);
  n.flex_direction = engine::FlexDirection::Column;
  n.justify_content = engine::JustifyContent::Center;
  n.align_items = engine::AlignItems::Center;
  n.row_gap = engine::Val::px(row_gap);
  return commands.spawn(std::move(n), GameEntity{}, BlocksClicks{}, NoFx{},
                        engine::Interaction::None,
                        engine::BackgroundColor{engine::Color::srgb(0.0f, 0.0f, 0.0f, alpha)});
}

}  // namespace client
