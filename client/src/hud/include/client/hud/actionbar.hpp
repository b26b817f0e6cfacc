#pragma once
// The action bar's attack slot and the gathering bar.

#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/hud/components.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/components.hpp"

namespace client {

// The attack slot shows the main-hand weapon: set when player data arrives and on a new slot.
void actionbar_icon_system(
    engine::Res<PlayerData> player, std::optional<engine::ResMut<engine::AssetServer>> assets,
    engine::Query<engine::ImageNode&, engine::With<ActionbarIcon>> icons,
    engine::Query<engine::Entity, engine::With<ActionbarIcon>, engine::Added<ActionbarIcon>> fresh);

void actionbar_click_system(engine::Query<const engine::Interaction&, engine::With<ActionbarAttack>,
                                          engine::Changed<engine::Interaction>>
                                slots,
                            engine::ResMut<NetClient> net);

void gather_bar_system(
    engine::Res<GatherProgress> gather,
    engine::Query<engine::Node&, engine::With<GatherBar>, engine::Without<GatherBarFill>,
                  engine::Without<GatherBarLabel>>
        bars,
    engine::Query<engine::Node&, engine::With<GatherBarFill>, engine::Without<GatherBar>,
                  engine::Without<GatherBarLabel>>
        fills,
    engine::Query<engine::Text&, engine::Node&, engine::With<GatherBarLabel>,
                  engine::Without<GatherBar>, engine::Without<GatherBarFill>>
        labels);

}  // namespace client
