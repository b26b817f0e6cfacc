#pragma once
// Hover and press feedback of clickable display nodes, and the small visibility systems of the
// T-pose and Admin buttons.

#include "client/core/state.hpp"
#include "client/hud/components.hpp"
#include "client/world/camera.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/components.hpp"

namespace client {

// The colours a node with base colour `base` shows while hovered and while pressed.
engine::Color fx_hover_colour(const engine::Color& base);
engine::Color fx_pressed_colour(const engine::Color& base);

void hud_fx_system(
    engine::Commands commands,
    engine::Query<engine::Entity, const engine::Interaction&, engine::BackgroundColor&,
                  engine::Opt<BtnFx&>, engine::Without<NoFx>>
        nodes);

void charview_tpose_click(engine::Query<const engine::Interaction&, engine::With<CharViewTpose>,
                                        engine::Changed<engine::Interaction>>
                              buttons,
                          engine::ResMut<CharView> view);

void charview_tpose_visibility(
    engine::ResMut<CharView> view,
    engine::Query<engine::Node&, engine::With<CharViewTposeWrap>> wraps,
    engine::Query<engine::Text&, engine::With<CharViewTposeText>> labels);

void admin_visibility_system(engine::Res<Session> session,
                             engine::Query<engine::Node&, engine::With<AdminOpenButton>> buttons);

}  // namespace client
