#pragma once
// The resources the display plug-in reads from the rest of the client, for headless apps that run
// the display alone (display tests and benchmarks). Free of the test framework, so benchmarks can
// include it.

#include "client/core/armor_tweaks.hpp"
#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/world/camera.hpp"
#include "client/world/grip_tables.hpp"
#include "client/world/movement.hpp"
#include "client/world/picking.hpp"
#include "client/world/placing_deed.hpp"
#include "engine/app/app.hpp"
#include "engine/ui/components.hpp"

namespace client::testing {

// Resources that already exist are kept.
inline void init_hud_world(engine::App& app) {
  app.init_resource<NetClient>()
      .init_resource<Session>()
      .init_resource<WorldState>()
      .init_resource<PlayerData>()
      .init_resource<CurrentTarget>()
      .init_resource<TextFocus>()
      .init_resource<engine::UiScale>()
      .init_resource<KeyboardCaptured>()
      .init_resource<CharView>()
      .init_resource<PlacingDeed>()
      .init_resource<PickResult>()
      .init_resource<WeaponGrip>()
      .init_resource<ShieldGrip>()
      .init_resource<DaggerGrip>()
      .init_resource<HeldGrips>()
      .init_resource<WornGrips>()
      .init_resource<ArmorTweaks>();
}

}  // namespace client::testing
