/*
 * Decides which slots an item may occupy for a class and derives combat numbers from what is worn.
 * An EquipmentMap maps slot keys to item names, and each name is resolved through item_by_name
 * when needed; names that do not resolve add nothing to the totals. Slot queries build on one
 * another: valid_equipment_slots gives the item's own slots, valid_equipment_slots_for narrows or
 * widens them by class, and empty_equipment_slot then looks for a free one. stats_for gathers the
 * separate calculations into one Stats.
 */
#include "quorvel/equipment.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "quorvel/items.hpp"

namespace quorvel {
namespace {

using namespace std::string_view_literals;

// Indexed by the numeric value of EquipSlot, as is SLOT_LABELS, so both arrays must keep the
// enum's order. These keys are also what EquipmentMap lookups use.
constexpr std::array SLOT_KEYS{"MainHand"sv, "OffHand"sv, "Head"sv,    "Neck"sv,
                               "Chest"sv,    "Legs"sv,    "Feet"sv,    "Wrists"sv,
                               "Hands"sv,    "Finger1"sv, "Finger2"sv, "Back"sv};
constexpr std::array SLOT_LABELS{"Main Hand"sv, "Off Hand"sv, "Head"sv,     "Neck"sv,
                                 "Chest"sv,     "Legs"sv,     "Feet"sv,     "Wrists"sv,
                                 "Hands"sv,     "Finger 1"sv, "Finger 2"sv, "Back"sv};

std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Null means either an empty slot or a name without an item definition; use occupied when the
// difference matters.
const ItemDef* item_in(const EquipmentMap& equipment, EquipSlot slot) {
  const auto it = equipment.find(std::string(slot_key(slot)));
  return it == equipment.end() ? nullptr : item_by_name(it->second);
}

// Tests only for the key, so a slot holding an unknown item name still counts as taken.
bool occupied(const EquipmentMap& equipment, EquipSlot slot) {
  return equipment.find(std::string(slot_key(slot))) != equipment.end();
}

// Any class other than Warrior and Rogue, including an unrecognised name, is limited to cloth.
bool may_wear_material(ArmorKind material, std::string_view cls) {
  if (cls == "Warrior") return true;
  if (cls == "Rogue")
    return material == ArmorKind::Cloth || material == ArmorKind::Leather ||
           material == ArmorKind::Studded;
  return material == ArmorKind::Cloth;
}

}  // namespace

std::string_view slot_key(EquipSlot slot) noexcept {
  return SLOT_KEYS[static_cast<std::size_t>(slot)];
}
std::string_view slot_label(EquipSlot slot) noexcept {
  return SLOT_LABELS[static_cast<std::size_t>(slot)];
}

std::optional<EquipSlot> slot_from_key(std::string_view key) noexcept {
  for (std::size_t i = 0; i < SLOT_KEYS.size(); ++i)
    if (SLOT_KEYS[i] == key) return static_cast<EquipSlot>(i);
  return std::nullopt;
}

// Returns nullopt for unknown items, non-equipment and unrecognised slot names. "Finger" is not a
// slot key itself but stands for both finger slots, first one preferred.
std::optional<std::vector<EquipSlot>> valid_equipment_slots(std::string_view item) {
  const ItemDef* d = item_by_name(item);
  if (!d || d->item_type != ItemType::Equipment || !d->slot) return std::nullopt;
  if (*d->slot == "Finger") return std::vector<EquipSlot>{EquipSlot::Finger1, EquipSlot::Finger2};
  if (const auto s = slot_from_key(*d->slot)) return std::vector<EquipSlot>{*s};
  return std::nullopt;
}

// Two kinds of refusal: nullopt means the item cannot be worn at all, an empty vector means this
// class may not wear it. Callers must test both.
std::optional<std::vector<EquipSlot>> valid_equipment_slots_for(std::string_view item,
                                                                std::string_view cls) {
  const ItemDef* d = item_by_name(item);
  if (!d) return std::nullopt;
  if (d->armor_kind && !may_wear_material(*d->armor_kind, cls)) return std::vector<EquipSlot>{};
  auto slots = valid_equipment_slots(item);
  if (!slots || !d->hand) return slots;
  switch (*d->hand) {
    case HandKind::Dagger:
      // Appended after the item's own slot, so empty_equipment_slot tries that one before the off
      // hand unless the caller prefers otherwise.
      if (cls == "Rogue") slots->push_back(EquipSlot::OffHand);
      if (cls == "Priest") slots->clear();
      break;
    case HandKind::Staff:
      if (cls != "Priest" && cls != "Warrior") slots->clear();
      break;
    case HandKind::Sword:
    case HandKind::Shield:
      if (cls != "Warrior") slots->clear();
      break;
  }
  return slots;
}

bool can_equip_in_slot(std::string_view item, std::string_view cls, EquipSlot slot) {
  const auto slots = valid_equipment_slots_for(item, cls);
  return slots && std::find(slots->begin(), slots->end(), slot) != slots->end();
}

bool offhand_blocked(const EquipmentMap& equipment) {
  const ItemDef* main = item_in(equipment, EquipSlot::MainHand);
  return main && main->two_handed;
}

std::optional<EquipSlot> empty_equipment_slot(const EquipmentMap& equipment, std::string_view item,
                                              std::string_view cls,
                                              std::optional<EquipSlot> preferred) {
  auto slots = valid_equipment_slots_for(item, cls);
  if (!slots) return std::nullopt;
  // A two-handed main weapon takes the off hand out of the candidates even though that slot has no
  // entry in the map.
  if (offhand_blocked(equipment)) std::erase(*slots, EquipSlot::OffHand);
  // A preferred slot that is taken or not allowed is no failure; the search falls through to the
  // first free candidate.
  if (preferred && std::find(slots->begin(), slots->end(), *preferred) != slots->end() &&
      !occupied(equipment, *preferred))
    return preferred;
  for (const EquipSlot s : *slots)
    if (!occupied(equipment, s)) return s;
  return std::nullopt;
}

std::int32_t total_armor(const EquipmentMap& equipment) {
  std::int64_t sum = 0;
  for (const auto& [key, name] : equipment)
    if (const ItemDef* d = item_by_name(name)) sum += d->armor;
  return saturate(sum);
}

std::int32_t max_health_bonus(const EquipmentMap& equipment) {
  std::int64_t sum = 0;
  for (const auto& [key, name] : equipment)
    if (const ItemDef* d = item_by_name(name)) sum += d->health;
  return saturate(sum);
}

std::int32_t max_health(std::int32_t vitality, const EquipmentMap& equipment) {
  // Widened before multiplying, because vitality * 10 can exceed 32 bits; the total is then
  // clamped.
  return saturate(static_cast<std::int64_t>(vitality) * 10 + max_health_bonus(equipment));
}

AttackStats attack_stats(std::int32_t strength, const EquipmentMap& equipment) {
  AttackStats out;
  std::int64_t base = strength;
  for (const EquipSlot hand : {EquipSlot::MainHand, EquipSlot::OffHand}) {
    if (const ItemDef* d = item_in(equipment, hand)) {
      base += d->damage;
      if (d->dice_count >= 1) out.dice.emplace_back(d->dice_count, d->dice_sides);
    }
  }
  // Every full 5 points of strength add one d4: 4 adds none, 5 to 9 add 1d4, 12 adds 2d4. Strength
  // also counts in full towards base damage.
  if (strength > 4) out.dice.emplace_back(strength / 5, 4);
  out.base_damage = saturate(base);
  return out;
}

// The result is the interval dps_of divides by, so a smaller number means faster attacks. Bare
// hands, or an unknown main-hand item, give 2.0.
float weapon_attack_speed(const EquipmentMap& equipment) {
  const ItemDef* main = item_in(equipment, EquipSlot::MainHand);
  if (!main) return 2.0f;
  if (main->hand == HandKind::Staff) return 4.0f;
  if (main->hand == HandKind::Dagger) return 1.5f;
  return 2.5f;
}

// Averages each die as (sides + 1) / 2. With strength 12 and no weapons, 2d4 averages 5 and the
// base is 12, so an interval of 2.0 gives 17 / 2 = 8.5.
float dps_of(const AttackStats& attack, float interval) {
  float sum = 0.0f;
  for (const auto& [count, sides] : attack.dice)
    sum = sum + (static_cast<float>(sides) + 1.0f) * static_cast<float>(count) * 0.5f;
  return (sum + static_cast<float>(attack.base_damage)) / interval;
}

Stats stats_for(std::int32_t strength, std::int32_t vitality, const EquipmentMap& equipment) {
  AttackStats attack = attack_stats(strength, equipment);
  Stats s;
  s.strength = strength;
  s.vitality = vitality;
  s.armor = total_armor(equipment);
  s.base_damage = attack.base_damage;
  s.max_health = max_health(vitality, equipment);
  s.dps = dps_of(attack, weapon_attack_speed(equipment));
  // Moves the dice out of attack, so this has to come after dps_of has read them.
  s.dice = std::move(attack.dice);
  return s;
}

std::string dice_suffix(const DiceList& dice) {
  std::string out;
  for (const auto& [count, sides] : dice)
    out += " + " + std::to_string(count) + "d" + std::to_string(sides);
  return out;
}

std::string_view main_hand_weapon_image(const EquipmentMap& equipment) {
  const ItemDef* main = item_in(equipment, EquipSlot::MainHand);
  return main ? main->image : std::string_view{"Fist01"};
}

// Lower numbers sort first: bread, other non-equipment, equipment without a usable slot, then
// equipment by its first slot from 10 upwards. Unknown items get 999.
std::uint32_t vendor_sort_order(std::string_view item) {
  const ItemDef* d = item_by_name(item);
  if (!d) return 999;
  if (item == "Bread") return 1;
  if (d->item_type != ItemType::Equipment) return 2;
  const auto slots = valid_equipment_slots(item);
  if (!slots || slots->empty()) return 3;
  return 10 + static_cast<std::uint32_t>(slots->front());
}

}  // namespace quorvel
