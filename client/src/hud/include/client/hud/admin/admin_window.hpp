#pragma once
// The administrators' window: its life (opened and closed by the display flag, rebuilt when the
// selected tab changes), the tab row, the three grip tabs that nudge the default held grips live,
// and the refresh of the grip labels. Presses are answered by `admin_button_system` (cheats.hpp).

#include <cstdint>
#include <string>
#include <string_view>

#include "client/core/display_state.hpp"
#include "client/core/state.hpp"
#include "client/hud/windows.hpp"
#include "client/world/grip_tables.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/components.hpp"

namespace client {

// Tabs of the window.
inline constexpr std::uint8_t ADMIN_TAB_WEAPON = 0;
inline constexpr std::uint8_t ADMIN_TAB_SHIELD = 1;
inline constexpr std::uint8_t ADMIN_TAB_DAGGER = 2;
inline constexpr std::uint8_t ADMIN_TAB_CHEAT = 3;

// Grip index: 0 WeaponGrip, 1 ShieldGrip, 2 DaggerGrip. Value index: as `grip_value`.
struct AdminTabButton {
  std::uint8_t tab = 0;
};
struct GripNudge {
  std::uint8_t grip = 0;
  std::uint8_t value = 0;
  float delta = 0.0f;
};
struct GripValueLabel {
  std::uint8_t grip = 0;
  std::uint8_t value = 0;
};
struct GripReadout {
  std::uint8_t grip = 0;
};
struct GripReset {
  std::uint8_t grip = 0;
};
struct GripCopy {
  std::uint8_t grip = 0;
};

// The grip of one of the three default grip resources by index: 1 the shield's, 2 the dagger's,
// anything else the weapon's (the numbering of `HeldGripKind` too).
template <class Weapon, class Shield, class Dagger>
auto& grip_by_index(std::uint8_t index, Weapon& weapon, Shield& shield, Dagger& dagger) {
  switch (index) {
    case 1:
      return shield.grip;
    case 2:
      return dagger.grip;
    default:
      return weapon.grip;
  }
}

// The three default grips, read or written by grip index (other indices mean the weapon's).
struct AdminGrips {
  engine::ResMut<WeaponGrip> weapon;
  engine::ResMut<ShieldGrip> shield;
  engine::ResMut<DaggerGrip> dagger;
  using SystemParams = engine::ParamList<engine::ResMut<WeaponGrip>, engine::ResMut<ShieldGrip>,
                                         engine::ResMut<DaggerGrip>>;

  const Grip& read(std::uint8_t grip) const;
  // Marks only that grip's resource changed.
  Grip& write(std::uint8_t grip);
};

// What a grip resource starts with; "Reset" writes it back.
Grip default_admin_grip(std::uint8_t grip);

// The three-line hint over a grip tab's rows.
std::string_view grip_tab_hint(std::uint8_t grip);

// Spawns a tab button under `parent`.
engine::Entity tab_button(engine::ChildBuilder& parent, std::uint8_t tab, std::string_view label,
                          bool selected);
// Spawns one "-" or "+" button of a grip row under `parent`.
engine::Entity nudge_button(engine::ChildBuilder& parent, std::uint8_t value, float delta,
                            std::uint8_t grip);

// Fills the window body with a grip tab: the hint, seven value rows, the readout and the
// Reset and Copy row.
void build_grip_tab(engine::Commands& commands, engine::Entity body, std::uint8_t grip_index,
                    const Grip& grip, std::string_view hint);

using AdminGripsRead =
    engine::ParamList<engine::Res<WeaponGrip>, engine::Res<ShieldGrip>, engine::Res<DaggerGrip>>;
struct AdminGripsView {
  engine::Res<WeaponGrip> weapon;
  engine::Res<ShieldGrip> shield;
  engine::Res<DaggerGrip> dagger;
  using SystemParams = AdminGripsRead;

  const Grip& read(std::uint8_t grip) const;
  bool any_changed() const;
};

void admin_window_system(engine::Commands commands, engine::Res<HudFlags> flags,
                         AdminGripsView grips, engine::Res<WindowPositions> positions,
                         engine::ResMut<AdminState> state,
                         engine::Query<engine::Entity, const GameWindow&> windows);

void grip_labels_system(AdminGripsView grips,
                        engine::Query<engine::Text&, const GripValueLabel&> values,
                        engine::Query<engine::Text&, const GripReadout&> readouts);

}  // namespace client
