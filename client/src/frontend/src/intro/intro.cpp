/*
 * Builds the title screen and turns its button presses into state changes or an exit request.
 * setup_intro spawns the buttons, each carrying a MenuAction, and update_intro reads those actions
 * back and acts on them.
 */
#include "client/frontend/intro/intro.hpp"

#include <string>

#include "client/frontend/widgets/widgets.hpp"
#include "engine/log/log.hpp"

namespace client {
namespace {

constexpr float INTRO_TITLE_SIZE = 64.0f;

}  // namespace

void setup_intro(engine::Commands commands) {
  const engine::Entity root = spawn_screen_root(commands);
  commands.entity(root).with_children([](engine::ChildBuilder& b) {
    spawn_title(b, "QuorvelGame", INTRO_TITLE_SIZE);
    spawn_action_button(b, "Join Server", MenuAction::OpenJoinServer);
    spawn_action_button(b, "Info", MenuAction::OpenInfo);
    spawn_action_button(b, "Settings", MenuAction::OpenSettings);
    spawn_action_button(b, "Quit Game", MenuAction::QuitGame);
    spawn_notice(b);
  });
}

void update_intro(MenuActionQuery buttons, engine::ResMut<engine::NextState<AppState>> next,
                  engine::MessageWriter<engine::AppExit> exit,
                  engine::ResMut<SettingsReturn> settings_return) {
  for (const MenuAction a : actions(buttons)) {
    switch (a) {
      case MenuAction::OpenJoinServer:
        next->set(AppState::JoinServer);
        break;
      case MenuAction::OpenInfo:
        next->set(AppState::Info);
        break;
      case MenuAction::OpenSettings:
        // The settings screen can be opened from more than one state, so the one to go back to is
        // stored together with the request to switch.
        settings_return->state = AppState::Intro;
        next->set(AppState::Settings);
        break;
      case MenuAction::QuitGame:
        engine::log::info("intro: Quit Game");
        // Quitting is only a message to the app; this function itself carries on with the loop.
        exit.write(engine::AppExit::success());
        break;
      // The action type is shared with other screens, so values that have no button here are
      // ignored.
      default:
        break;
    }
  }
}

}  // namespace client
