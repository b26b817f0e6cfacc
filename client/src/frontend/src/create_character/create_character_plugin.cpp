/*
 * Ties the character creation screen to the CreateCharacter state. Entering the state builds the
 * menu, leaving it removes the menu and cleans up the preview, and in between the update systems
 * for input, stage and preview run only while that state is active.
 */
#include "client/frontend/create_character/create_character_plugin.hpp"

#include "client/core/state.hpp"
#include "client/frontend/characters/preview_stage.hpp"
#include "client/frontend/create_character/create_character.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {

void CreateCharacterScreenPlugin::build(engine::App& app) {
  using engine::in_state;
  using engine::OnEnter;
  using engine::OnExit;
  using engine::Update;

  app.init_resource<CreateStage>();
  app.add_systems(OnEnter(AppState::CreateCharacter), engine::system(setup_create_character));
  app.add_systems(OnExit(AppState::CreateCharacter), engine::system(despawn_menu));
  app.add_systems(OnExit(AppState::CreateCharacter), engine::system(cleanup_create_preview));
  app.add_systems(
      Update, engine::systems(update_create_character, ensure_create_stage, update_create_preview)
                  .run_if(in_state(AppState::CreateCharacter)));
}

}  // namespace client
