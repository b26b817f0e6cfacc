/*
 * Ties the accounts screen to its state: setup on entry, the update system while the state lasts,
 * and removal of the widget tree on exit. The account list resource is created at build time,
 * before any of these systems can ask for it.
 */
#include "client/frontend/accounts/accounts_plugin.hpp"

#include "client/core/state.hpp"
#include "client/frontend/accounts/accounts.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {

void AccountsScreenPlugin::build(engine::App& app) {
  using engine::in_state;
  using engine::OnEnter;
  using engine::OnExit;
  using engine::Update;

  app.init_resource<AdminAccounts>();
  app.add_systems(OnEnter(AppState::Accounts), engine::system(setup_accounts));
  app.add_systems(OnExit(AppState::Accounts), engine::system(despawn_menu));
  app.add_systems(Update, engine::system(update_accounts).run_if(in_state(AppState::Accounts)));
}

}  // namespace client
