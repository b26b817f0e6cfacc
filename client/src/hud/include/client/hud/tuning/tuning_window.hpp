#pragma once
// The Tune window: every player adjusts how the held items, rigid worn pieces and skinned armour
// sit on their own character. This part owns the window's life, its tab list (from what the local
// character wears and holds), the selection's fall-back, the rebuild of its body when the tab list
// or the selection changes, and the components that the button systems answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/armor_tweaks.hpp"
#include "client/core/display_state.hpp"
#include "client/core/state.hpp"
#include "client/core/tune_state.hpp"
#include "client/hud/windows.hpp"
#include "client/world/actor.hpp"
#include "client/world/actors.hpp"
#include "client/world/grip_tables.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/components.hpp"

namespace client {

struct TuneTabButton {
  TuneTab tab;
};
struct HeldNudge {
  std::string item;
  HeldGripKind kind = HeldGripKind::Weapon;
  std::uint8_t index = 0;
  float delta = 0.0f;
};
struct HeldValueLabel {
  std::string item;
  HeldGripKind kind = HeldGripKind::Weapon;
  std::uint8_t index = 0;
};
struct HeldReadout {
  std::string item;
  HeldGripKind kind = HeldGripKind::Weapon;
};
struct HeldReset {
  std::string item;
  HeldGripKind kind = HeldGripKind::Weapon;
};
struct HeldCopy {
  std::string item;
  HeldGripKind kind = HeldGripKind::Weapon;
};
struct WornNudge {
  std::string key;
  quorvel::EquipSlot slot = quorvel::EquipSlot::Head;
  std::uint8_t index = 0;
  float delta = 0.0f;
};
struct WornValueLabel {
  std::string key;
  quorvel::EquipSlot slot = quorvel::EquipSlot::Head;
  std::uint8_t index = 0;
};
struct WornReset {
  std::string key;
};
struct WornCopy {
  std::string key;
  quorvel::EquipSlot slot = quorvel::EquipSlot::Head;
};
struct ArmorNudge {
  std::string stem;
  std::uint8_t index = 0;
  float delta = 0.0f;
};
struct ArmorValueLabel {
  std::string stem;
  std::uint8_t index = 0;
};
struct ArmorReset {
  std::string stem;
};
struct ArmorCopy {
  std::string stem;
};

// The hand bone of a held kind: "hand_r" for the main hand, "hand_l" for the off hand.
std::string_view held_bone(HeldGripKind kind);
// "Item@bone", the row a held tab writes.
std::string held_key(std::string_view item, HeldGripKind kind);
// The grip a held row shows and edits: the item's own row, a shared one, or `fallback`.
Grip held_shown_grip(const GripMap& held, std::string_view item, HeldGripKind kind,
                     const Grip& fallback);

// The grip resources a held tab falls back on, and the two grip tables.
struct TuneGrips {
  engine::Res<HeldGrips> held;
  engine::Res<WornGrips> worn;
  engine::Res<WeaponGrip> weapon;
  engine::Res<ShieldGrip> shield;
  engine::Res<DaggerGrip> dagger;
  using SystemParams =
      engine::ParamList<engine::Res<HeldGrips>, engine::Res<WornGrips>, engine::Res<WeaponGrip>,
                        engine::Res<ShieldGrip>, engine::Res<DaggerGrip>>;

  const Grip& fallback(HeldGripKind kind) const;
  Grip held_grip(std::string_view item, HeldGripKind kind) const;
  bool held_changed() const;
};

// The grip a worn tab shows and edits: the worn table's row, else the slot's mount default, else
// the identity grip.
Grip shown_grip(const GripMap& worn, std::string_view key, quorvel::EquipSlot slot);

// The tab list for the equipment and body letter ("f" or "m"): main hand, off hand, then the worn
// slots Head, Chest, Legs, Hands, Wrists, Feet, Back; items the catalogue lacks get no tab.
std::vector<TuneTabEntry> tune_tabs(const quorvel::EquipmentMap& equipment, std::string_view body);
// The selection after a change of the list: kept while listed, else the first tab, else none.
std::optional<TuneTab> validated_tab(const std::optional<TuneTab>& tab,
                                     const std::vector<TuneTabEntry>& tabs);
// "f" when the first local player's look has the body "f", otherwise "m".
std::string body_letter(const engine::Query<const Look&, engine::With<LocalPlayer>>& looks);

void tuning_window_system(engine::Commands commands, engine::Res<HudFlags> flags,
                          engine::Res<PlayerData> player, TuneGrips grips,
                          engine::Res<ArmorTweaks> tweaks,
                          engine::Query<const Look&, engine::With<LocalPlayer>> looks,
                          engine::Query<engine::Entity, const GameWindow&> windows,
                          engine::Res<WindowPositions> positions, engine::ResMut<TuneState> state);

}  // namespace client
