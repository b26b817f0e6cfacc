#include "client/frontend/screens_plugin.hpp"

#include "client/core/display_state.hpp"
#include "client/frontend/accounts/accounts_plugin.hpp"
#include "client/frontend/characters/characters_plugin.hpp"
#include "client/frontend/create_character/create_character_plugin.hpp"
#include "client/frontend/info/info_plugin.hpp"
#include "client/frontend/intro/intro_plugin.hpp"
#include "client/frontend/join/join_server_plugin.hpp"
#include "client/frontend/login/login_plugin.hpp"
#include "client/frontend/settings/settings_plugin.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {

void ScreensPlugin::build(engine::App& app) {
  // The overlay systems read the display's flags, which may be added after this plug-in.
  app.init_resource<HudFlags>();
  app.add_systems(engine::Update, engine::system(text_field_system).in_set(TextInputSet::Fields));
  app.add_systems(engine::Update, engine::systems(button_hover_system, update_notice));

  // One plug-in per screen, each in its own folder.
  app.add_plugin(IntroScreenPlugin{})
      .add_plugin(JoinServerScreenPlugin{})
      .add_plugin(LoginScreenPlugin{})
      .add_plugin(CharactersScreenPlugin{})
      .add_plugin(CreateCharacterScreenPlugin{})
      .add_plugin(SettingsScreenPlugin{})
      .add_plugin(AccountsScreenPlugin{})
      .add_plugin(InfoScreenPlugin{});
}

}  // namespace client
