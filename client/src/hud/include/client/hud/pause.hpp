/*
 * Ties the pause overlay to one shared flag: ensure_pause_menu only reads HudFlags and works on
 * the PauseRoot entities, while pause_menu_system takes the button presses and can write the
 * flags.
 */
#pragma once
// The pause menu: a dimmed overlay with five buttons, shown while `HudFlags.pause_open` is set.

#include <cstdint>

#include "client/core/display_state.hpp"
#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/components.hpp"

namespace client {

struct PauseRoot {};

// Sits on each button as a component, so the press handler learns the action from the entity
// itself.
enum class PauseAction : std::uint8_t {
  Resume = 0,
  Characters = 1,
  LogOut = 2,
  Settings = 3,
  QuitGame = 4,
};

void ensure_pause_menu(engine::Commands commands, engine::Res<HudFlags> flags,
                       engine::Query<engine::Entity, engine::With<PauseRoot>> roots);

struct PauseOutputs {
  engine::ResMut<NetClient> net;
  engine::ResMut<engine::NextState<AppState>> next;
  engine::ResMut<SettingsReturn> settings_return;
  engine::MessageWriter<engine::AppExit> exit;
  using SystemParams =
      engine::ParamList<engine::ResMut<NetClient>, engine::ResMut<engine::NextState<AppState>>,
                        engine::ResMut<SettingsReturn>, engine::MessageWriter<engine::AppExit>>;
};

// The Changed filter lets hover and release through as well as presses, but a button held down
// does not match again every frame.
void pause_menu_system(engine::Query<const engine::Interaction&, const PauseAction&,
                                     engine::Changed<engine::Interaction>>
                           buttons,
                       engine::ResMut<HudFlags> flags, PauseOutputs out);

}  // namespace client
