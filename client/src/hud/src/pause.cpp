/*
 * Shows the pause menu while the pause flag is set and carries out its buttons. One system keeps
 * the menu's entities in step with the flag; the other answers presses by changing the flag, the
 * connection or the application state. Closing the menu therefore means clearing the flag, and the
 * first system then removes the entities.
 */
#include "client/hud/pause.hpp"

#include <string_view>

#include "client/hud/button.hpp"
#include "client/hud/components.hpp"
#include "client/hud/display.hpp"
#include "client/world/modal_overlay.hpp"
#include "engine/log/log.hpp"
#include "quorvel/messages.hpp"

namespace client {
namespace {

constexpr float OVERLAY_ALPHA = 0.5f;
constexpr float GAP = 10.0f;
constexpr HudButtonStyle BUTTON{220.0f, 44.0f, 18.0f, 6.0f};

}  // namespace

// Both branches compare the flag with what exists, so repeated runs neither stack a second menu
// nor despawn twice.
void ensure_pause_menu(engine::Commands commands, engine::Res<HudFlags> flags,
                       engine::Query<engine::Entity, engine::With<PauseRoot>> roots) {
  const bool exists = !roots.is_empty();
  if (flags->pause_open && !exists) {
    // The overlay swallows every click it covers, its buttons' included: a press on "Resume"
    // must not also target or gather whatever lies behind it.
    spawn_modal_overlay(commands, GAP, OVERLAY_ALPHA)
        .insert(PauseRoot{})
        .with_children([](engine::ChildBuilder& b) {
          spawn_hud_button(b, BUTTON, "Resume", PauseAction::Resume);
          spawn_hud_button(b, BUTTON, "Characters", PauseAction::Characters);
          spawn_hud_button(b, BUTTON, "Settings", PauseAction::Settings);
          spawn_hud_button(b, BUTTON, "Log Out", PauseAction::LogOut);
          spawn_hud_button(b, BUTTON, "Quit Game", PauseAction::QuitGame);
        });
  } else if (!flags->pause_open && exists) {
    for (const engine::Entity e : roots) commands.entity(e).despawn();
  }
}

// The Changed filter makes a press count once, when the interaction turns to Pressed. Without it,
// a held button would send its message again every frame.
void pause_menu_system(engine::Query<const engine::Interaction&, const PauseAction&,
                                     engine::Changed<engine::Interaction>>
                           buttons,
                       engine::ResMut<HudFlags> flags, PauseOutputs out) {
  for (auto [interaction, action] : buttons) {
    if (interaction != engine::Interaction::Pressed) continue;
    switch (action) {
      case PauseAction::Resume:
        flags->pause_open = false;
        break;
      case PauseAction::Characters:
        // The flag stays; leaving the world resets every display flag.
        out.net->send(quorvel::ClientMessage::LeaveWorld{});
        out.next->set(AppState::Characters);
        break;
      // Unlike Characters, which leaves the world over a connection that stays open, this drops
      // the connection.
      case PauseAction::LogOut:
        out.net->disconnect();
        out.next->set(AppState::Intro);
        break;
      case PauseAction::Settings:
        // Cleared here so that the menu does not stand open after the switch to Settings.
        flags->pause_open = false;
        out.settings_return->state = AppState::Game;
        out.next->set(AppState::Settings);
        break;
      case PauseAction::QuitGame:
        // Without a socket the send is dropped; the exit happens either way.
        engine::log::info("pause menu: Quit Game");
        // The message goes out ahead of the exit request, while the application still runs.
        out.net->send(quorvel::ClientMessage::Logout{});
        out.exit.write(engine::AppExit::success());
        break;
    }
  }
}

}  // namespace client
