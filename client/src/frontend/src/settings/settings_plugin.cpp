/*
 * Ties the settings screen to AppState::Settings: built on entry, updated only while that state is
 * active, removed on exit.
 */
#include "client/frontend/settings/settings_plugin.hpp"

#include "client/core/state.hpp"
#include "client/frontend/settings/settings.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {

void SettingsScreenPlugin::build(engine::App& app) {
  using engine::in_state;
  using engine::OnEnter;
  using engine::OnExit;
  using engine::Update;

  app.add_systems(OnEnter(AppState::Settings), engine::system(setup_settings));
  // Finds the screen by the MenuRoot that spawn_screen_root puts on it.
  app.add_systems(OnExit(AppState::Settings), engine::system(despawn_menu));
  app.add_systems(Update, engine::systems(update_settings, update_settings_labels)
                              .run_if(in_state(AppState::Settings)));
}

}  // namespace client
