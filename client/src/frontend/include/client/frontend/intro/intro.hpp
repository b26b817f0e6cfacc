/*
 * Sets up the intro screen through commands, then reads menu buttons with write access to the next
 * `AppState`, exit messages and `SettingsReturn`.
 */
#pragma once
// The intro screen.

#include "client/core/state.hpp"
#include "client/frontend/widgets/menu_actions.hpp"
#include "engine/ecs/ecs.hpp"

namespace client {

void setup_intro(engine::Commands commands);
void update_intro(MenuActionQuery buttons, engine::ResMut<engine::NextState<AppState>> next,
                  engine::MessageWriter<engine::AppExit> exit,
                  engine::ResMut<SettingsReturn> settings_return);

}  // namespace client
