#pragma once
// What the Tune window edits and shows: its selected tab and what its body was last built from.
// Declared here because the developer switches select a tab on entering the world too.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quorvel/equipment.hpp"

namespace client {

// Which held grip a held tab edits; it decides the hand bone and the fallback grip.
enum class HeldGripKind : std::uint8_t {
  Weapon = 0,  // main hand, "hand_r", WeaponGrip
  Shield = 1,  // off hand holding a shield, "hand_l", ShieldGrip
  Dagger = 2,  // off hand holding anything else, "hand_l", DaggerGrip
};

// One tab of the Tune window: a held grip, the grip of a rigid worn piece, or the armour tweak of
// skinned armour, each with what it applies to. Equal when kind and payload are equal.
struct TuneTab {
  struct Held {
    HeldGripKind kind = HeldGripKind::Weapon;
    bool operator==(const Held&) const = default;
  };
  struct Worn {
    quorvel::EquipSlot slot = quorvel::EquipSlot::Head;
    bool operator==(const Worn&) const = default;
  };
  struct Armor {
    quorvel::EquipSlot slot = quorvel::EquipSlot::Head;
    bool operator==(const Armor&) const = default;
  };
  std::variant<Held, Worn, Armor> value;

  template <class K>
  const K* as() const {
    return std::get_if<K>(&value);
  }
  bool operator==(const TuneTab&) const = default;
};

// One entry of the tab list: the tab, its label ("Main Hand", "Feet") and the item's display name.
struct TuneTabEntry {
  TuneTab tab;
  std::string label;
  std::string display_name;
  bool operator==(const TuneTabEntry&) const = default;
};

// What the Tune window's body was built from.
struct TuneBuilt {
  std::optional<TuneTab> tab;
  std::vector<TuneTabEntry> tabs;
  // The body letter the armour stems were formed with: a look that arrives after the window
  // opened turns them.
  std::string body;
  bool operator==(const TuneBuilt&) const = default;
};

struct TuneState {
  // The selected tab; none while nothing tunable is worn.
  std::optional<TuneTab> tab;
  // What the body was last built from; none: build at the next chance.
  std::optional<TuneBuilt> last;
};

}  // namespace client
