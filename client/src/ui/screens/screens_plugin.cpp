/*
 * Ties the menu screens to the application state: entering a state builds its screen, Update
 * systems gated on that state drive it, and leaving it runs despawn_menu. Setup is registered here
 * for Intro, JoinServer and Login, while the exit cleanup covers eight states.
 */
#include "ui/screens/screens_plugin.hpp"

#include <array>

#include "state.hpp"
#include "ui/hud/hud_types.hpp"
#include "ui/screens/intro.hpp"
#include "ui/screens/login.hpp"
#include "ui/screens/pw_change.hpp"
#include "ui/widgets/widgets.hpp"

namespace client {

void ScreensPlugin::build(engine::App& app) {
  using engine::in_state;
  using engine::OnEnter;
  using engine::OnExit;
  using engine::Update;

  app.init_resource<AdminAccounts>();
  // The overlay systems below read the display's flags, which may be added after this plug-in.
  app.init_resource<HudFlags>();

  app.add_systems(OnEnter(AppState::Intro), engine::system(setup_intro));
  app.add_systems(OnEnter(AppState::JoinServer), engine::system(setup_join_server));
  app.add_systems(OnEnter(AppState::Login), engine::system(setup_login));

  // Every AppState except Game. The list is kept by hand, so a new menu state must be added here
  // or leaving it will not run despawn_menu.
  constexpr std::array<AppState, 8> screen_states = {
      AppState::Intro,           AppState::JoinServer, AppState::Login, AppState::Characters,
      AppState::CreateCharacter, AppState::Settings,   AppState::Info,  AppState::Accounts,
  };
  for (const AppState s : screen_states) app.add_systems(OnExit(s), engine::system(despawn_menu));
  app.add_systems(OnExit(AppState::JoinServer), engine::system(cleanup_join_server));
  app.add_systems(OnExit(AppState::Characters), engine::system(close_pw_overlay));

  // No run condition: these run in every state, Game included.
  app.add_systems(Update, engine::systems(text_field_system, button_hover_system, update_notice));

  app.add_systems(Update, engine::system(update_intro).run_if(in_state(AppState::Intro)));
  app.add_systems(Update, engine::system(update_join_server).run_if(in_state(AppState::JoinServer)));
  app.add_systems(Update, engine::systems(update_login, update_remember_dot, update_create_button)
                              .run_if(in_state(AppState::Login)));
  // The password overlay is driven only in Characters, which is why leaving that state also runs
  // close_pw_overlay.
  app.add_systems(Update,
                  engine::systems(ensure_pw_change, pw_change_system).run_if(in_state(AppState::Characters)));
}

}  // namespace client
