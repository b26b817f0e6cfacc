/*
 * Ties the intro screen to the Intro state: it is built on entry, removed on exit by the shared
 * despawn_menu, and its buttons are handled only while the state is active.
 */
#include "client/frontend/intro/intro_plugin.hpp"

#include "client/core/state.hpp"
#include "client/frontend/intro/intro.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {

void IntroScreenPlugin::build(engine::App& app) {
  using engine::in_state;
  using engine::OnEnter;
  using engine::OnExit;
  using engine::Update;

  app.add_systems(OnEnter(AppState::Intro), engine::system(setup_intro));
  app.add_systems(OnExit(AppState::Intro), engine::system(despawn_menu));
  app.add_systems(Update, engine::system(update_intro).run_if(in_state(AppState::Intro)));
}

}  // namespace client
