#include "client/hud/hud_plugin.hpp"

namespace client {

void HudPlugin::build(engine::App& app) {
  app.init_resource<VendorUi>().init_resource<ChatPinned>().init_resource<SelectedHouse>();
}

}  // namespace client
