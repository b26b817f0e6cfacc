/*
 * Drives the overlay from shared flags: one system compares them with the existing roots and
 * issues commands, the other handles its buttons and can write the flags, the connection and the
 * text focus.
 */
#pragma once
// The password-change overlay, shown over the character list and in the world while
// `HudFlags.pw_change_open` is set.

#include <cstdint>

#include "client/core/display_state.hpp"
#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/core/text_field.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/stacking.hpp"

namespace client {

struct PwChangeRoot {};
struct PwOldField {};
struct PwNewField {};

enum class PwAction : std::uint8_t { Submit = 0, Cancel = 1 };

void ensure_pw_change(engine::Commands commands, engine::Res<HudFlags> flags,
                      engine::Query<engine::Entity, engine::With<PwChangeRoot>> roots);

// `Changed` limits the query to buttons whose interaction changed, so a button merely held down
// does not repeat its action.
void pw_change_system(
    engine::Query<const engine::Interaction&, const PwAction&, engine::Changed<engine::Interaction>>
        buttons,
    engine::Query<const TextField&, engine::With<PwOldField>> old_field,
    engine::Query<const TextField&, engine::With<PwNewField>> new_field,
    engine::ResMut<HudFlags> flags, engine::ResMut<NetClient> net, engine::ResMut<TextFocus> focus);

}  // namespace client
