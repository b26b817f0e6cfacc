#pragma once
// The panel of a selected own house with its demolish button, and the confirmation dialog that
// sends the demolition.

#include <cstdint>
#include <string_view>

#include "client/core/display_state.hpp"
#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/components.hpp"
#include "quorvel/snapshot.hpp"

namespace client {

// The panel's root, with the tile of the house it was built for.
struct HousePanel {
  Tile tile;
};
struct DemolishButton {};
struct DemolishConfirmRoot {};

enum class DemolishAction : std::uint8_t { Confirm = 0, Cancel = 1 };

inline constexpr std::string_view DEMOLISH_REFUND_TEXT =
    "You get back 40% of the materials\n(20x Log + 8x Stone). The deed is lost.";

// "House", "Chapel", "Tavern".
std::string_view house_kind_name(quorvel::HouseKind kind);

// The first house of the snapshot on `tile`, or none.
const quorvel::HouseSnapshot* house_on(const quorvel::WorldSnapshot& snapshot, Tile tile);

// The selected house when the session's account owns it (letter case aside), else none.
const quorvel::HouseSnapshot* own_selected_house(const SelectedHouse& selected,
                                                 const quorvel::WorldSnapshot& snapshot,
                                                 const Session& session);

void ensure_house_panel(engine::Commands commands, engine::ResMut<SelectedHouse> selected,
                        engine::Res<WorldState> world, engine::Res<Session> session,
                        engine::Query<engine::Entity, const HousePanel&> panels);

void house_panel_system(engine::Query<const engine::Interaction&, engine::With<DemolishButton>,
                                      engine::Changed<engine::Interaction>>
                            buttons,
                        engine::Res<SelectedHouse> selected, engine::Res<WorldState> world,
                        engine::Res<Session> session, engine::ResMut<HudFlags> flags);

void ensure_demolish_confirm(
    engine::Commands commands, engine::Res<HudFlags> flags, engine::Res<SelectedHouse> selected,
    engine::Res<WorldState> world,
    engine::Query<engine::Entity, engine::With<DemolishConfirmRoot>> roots);

void demolish_confirm_system(engine::Query<const engine::Interaction&, const DemolishAction&,
                                           engine::Changed<engine::Interaction>>
                                 buttons,
                             engine::ResMut<HudFlags> flags, engine::ResMut<SelectedHouse> selected,
                             engine::ResMut<NetClient> net);

}  // namespace client
