/*
 * Ties the character screen, its 3D preview and the password overlay to the characters state. The
 * preview stage resource is created at build time and reused by each visit.
 */
#include "client/frontend/characters/characters_plugin.hpp"

#include "client/core/state.hpp"
#include "client/frontend/characters/characters.hpp"
#include "client/frontend/characters/preview_stage.hpp"
#include "client/frontend/pw_change/pw_change.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {

void CharactersScreenPlugin::build(engine::App& app) {
  using engine::in_state;
  using engine::OnEnter;
  using engine::OnExit;
  using engine::Update;

  app.init_resource<CharPreviewStage>();
  app.add_systems(OnEnter(AppState::Characters), engine::system(setup_characters));
  app.add_systems(OnExit(AppState::Characters), engine::system(despawn_menu));
  // The preview model is spawned outside the `MenuRoot` tree, so `despawn_menu` does not reach it
  // and the stage needs its own cleanup. Closing the overlay here keeps its open flag from
  // carrying over into the next state.
  app.add_systems(OnExit(AppState::Characters),
                  engine::systems(close_pw_overlay, cleanup_char_preview));
  app.add_systems(Update, engine::systems(update_characters, ensure_char_stage, update_char_preview,
                                          ensure_pw_change, pw_change_system)
                              .run_if(in_state(AppState::Characters)));
  // The same overlay over the world; the display cannot name the screens' systems.
  app.add_systems(
      Update, engine::systems(ensure_pw_change, pw_change_system).run_if(in_state(AppState::Game)));
}

}  // namespace client
