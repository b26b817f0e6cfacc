#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvel/records.hpp"

namespace quorvel {

// The twelve equipment slots; the key text of a slot is its variant name.
enum class EquipSlot : std::uint8_t {
  MainHand = 0,
  OffHand = 1,
  Head = 2,
  Neck = 3,
  Chest = 4,
  Legs = 5,
  Feet = 6,
  Wrists = 7,
  Hands = 8,
  Finger1 = 9,
  Finger2 = 10,
  Back = 11,
};

std::string_view slot_key(EquipSlot slot) noexcept;                     // "MainHand"
std::string_view slot_label(EquipSlot slot) noexcept;                   // "Main Hand"
std::optional<EquipSlot> slot_from_key(std::string_view key) noexcept;  // exact match only

// (count, sides) pairs.
using DiceList = std::vector<std::pair<std::int32_t, std::int32_t>>;

struct AttackStats {
  std::int32_t base_damage = 0;
  DiceList dice;
  friend bool operator==(const AttackStats&, const AttackStats&) = default;
};

std::optional<std::vector<EquipSlot>> valid_equipment_slots(std::string_view item);
// Nothing: cannot be worn at all; empty: wearable, but not by this class.
std::optional<std::vector<EquipSlot>> valid_equipment_slots_for(std::string_view item,
                                                                std::string_view cls);
bool can_equip_in_slot(std::string_view item, std::string_view cls, EquipSlot slot);
bool offhand_blocked(const EquipmentMap& equipment);
std::optional<EquipSlot> empty_equipment_slot(const EquipmentMap& equipment, std::string_view item,
                                              std::string_view cls,
                                              std::optional<EquipSlot> preferred);

// Sums saturate at the 32-bit range instead of wrapping on absurd input.
std::int32_t total_armor(const EquipmentMap& equipment);
std::int32_t max_health_bonus(const EquipmentMap& equipment);
std::int32_t max_health(std::int32_t vitality, const EquipmentMap& equipment);
AttackStats attack_stats(std::int32_t strength, const EquipmentMap& equipment);
float weapon_attack_speed(const EquipmentMap& equipment);
// Average damage per second of base damage plus dice, over the attack interval.
float dps_of(const AttackStats& attack, float interval);
// The stat sums the server sends with the player data.
Stats stats_for(std::int32_t strength, std::int32_t vitality, const EquipmentMap& equipment);

std::string dice_suffix(const DiceList& dice);  // " + 2d4 + 1d4"
std::string_view main_hand_weapon_image(const EquipmentMap& equipment);
std::uint32_t vendor_sort_order(std::string_view item);

}  // namespace quorvel
