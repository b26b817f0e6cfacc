#include "client/hud/hud_plugin.hpp"

namespace client {

void HudPlugin::build(engine::App& app) {
  app.init_resource<VendorUi>()
      .init_resource<ChatLog>()
      .init_resource<ChatExtras>()
      .init_resource<ChatPinned>()
      .init_resource<VendorShop>()
      .init_resource<CorpseLootState>()
      .init_resource<HouseChestState>()
      .init_resource<HudFlags>()
      .init_resource<SelectedHouse>();
}

}  // namespace client
