/*
 * Ties the login form to the Login state: built on entry and removed on exit, while input handling
 * and the two display systems run together only as long as the state is active.
 */
#include "client/frontend/login/login_plugin.hpp"

#include "client/core/state.hpp"
#include "client/frontend/login/login.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {

void LoginScreenPlugin::build(engine::App& app) {
  using engine::in_state;
  using engine::OnEnter;
  using engine::OnExit;
  using engine::Update;

  app.add_systems(OnEnter(AppState::Login), engine::system(setup_login));
  app.add_systems(OnExit(AppState::Login), engine::system(despawn_menu));
  app.add_systems(Update, engine::systems(update_login, update_remember_dot, update_create_button)
                              .run_if(in_state(AppState::Login)));
}

}  // namespace client
