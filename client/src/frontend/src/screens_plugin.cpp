#include "client/frontend/screens_plugin.hpp"

#include <array>

#include "client/core/state.hpp"
#include "client/core/display_state.hpp"
#include "client/frontend/accounts/accounts.hpp"
#include "client/frontend/characters/characters.hpp"
#include "client/frontend/create_character/create_character.hpp"
#include "client/frontend/info/info.hpp"
#include "client/frontend/info/info_stage.hpp"
#include "client/frontend/intro/intro.hpp"
#include "client/frontend/join/join_server.hpp"
#include "client/frontend/login/login.hpp"
#include "client/frontend/characters/preview_stage.hpp"
#include "client/frontend/pw_change/pw_change.hpp"
#include "client/frontend/settings/settings.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {

void ScreensPlugin::build(engine::App& app) {
  using engine::in_state;
  using engine::OnEnter;
  using engine::OnExit;
  using engine::Update;

  app.init_resource<AdminAccounts>();
  // The overlay systems below read the display's flags, which may be added after this plug-in.
  app.init_resource<HudFlags>();
  app.init_resource<CharPreviewStage>().init_resource<CreateStage>();
  // The info screen's tab, pick and model list outlive its visits.
  app.init_resource<InfoState>().init_resource<InfoStage>().init_resource<ModelBrowser>();

  app.add_systems(OnEnter(AppState::Intro), engine::system(setup_intro));
  app.add_systems(OnEnter(AppState::JoinServer), engine::system(setup_join_server));
  app.add_systems(OnEnter(AppState::Login), engine::system(setup_login));
  app.add_systems(OnEnter(AppState::Characters), engine::system(setup_characters));
  app.add_systems(OnEnter(AppState::CreateCharacter), engine::system(setup_create_character));
  app.add_systems(OnEnter(AppState::Settings), engine::system(setup_settings));
  app.add_systems(OnEnter(AppState::Accounts), engine::system(setup_accounts));
  app.add_systems(OnEnter(AppState::Info), engine::system(setup_info));

  constexpr std::array<AppState, 8> screen_states = {
      AppState::Intro,           AppState::JoinServer, AppState::Login, AppState::Characters,
      AppState::CreateCharacter, AppState::Settings,   AppState::Info,  AppState::Accounts,
  };
  for (const AppState s : screen_states) app.add_systems(OnExit(s), engine::system(despawn_menu));
  app.add_systems(OnExit(AppState::JoinServer), engine::system(cleanup_join_server));
  app.add_systems(OnExit(AppState::Characters), engine::systems(close_pw_overlay, cleanup_char_preview));
  app.add_systems(OnExit(AppState::CreateCharacter), engine::system(cleanup_create_preview));
  app.add_systems(OnExit(AppState::Info), engine::system(cleanup_info));

  app.add_systems(Update, engine::systems(text_field_system, button_hover_system, update_notice));

  app.add_systems(Update, engine::system(update_intro).run_if(in_state(AppState::Intro)));
  app.add_systems(Update, engine::system(update_join_server).run_if(in_state(AppState::JoinServer)));
  app.add_systems(Update, engine::systems(update_login, update_remember_dot, update_create_button)
                              .run_if(in_state(AppState::Login)));
  app.add_systems(Update, engine::systems(update_characters, ensure_char_stage, update_char_preview, ensure_pw_change,
                                         engine::system(pw_change_system).after(update_characters))
                              .run_if(in_state(AppState::Characters)));
  app.add_systems(Update, engine::systems(update_create_character, ensure_create_stage, update_create_preview)
                              .run_if(in_state(AppState::CreateCharacter)));
  app.add_systems(Update, engine::systems(update_settings, update_settings_labels)
                              .run_if(in_state(AppState::Settings)));
  app.add_systems(Update, engine::system(update_accounts).run_if(in_state(AppState::Accounts)));
  app.add_systems(Update, engine::systems(update_info, ensure_info_stage, info_model_buttons, info_model_labels,
                                         info_model_view)
                              .run_if(in_state(AppState::Info)));
}

}  // namespace client
