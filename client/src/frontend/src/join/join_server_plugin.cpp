/*
 * Ties the server choice to the JoinServer state: built on entry, updated while active, and on
 * exit both the interface is removed and a connection attempt that is still pending is cancelled.
 */
#include "client/frontend/join/join_server_plugin.hpp"

#include "client/core/state.hpp"
#include "client/frontend/join/join_server.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {

void JoinServerScreenPlugin::build(engine::App& app) {
  using engine::in_state;
  using engine::OnEnter;
  using engine::OnExit;
  using engine::Update;

  app.add_systems(OnEnter(AppState::JoinServer), engine::system(setup_join_server));
  app.add_systems(OnExit(AppState::JoinServer), engine::system(despawn_menu));
  app.add_systems(OnExit(AppState::JoinServer), engine::system(cleanup_join_server));
  app.add_systems(Update,
                  engine::system(update_join_server).run_if(in_state(AppState::JoinServer)));
}

}  // namespace client
