/*
 * Checks the equipment rules through tables of cases: how slot names parse, which slots a class
 * may use for an item, which free slot a new item takes, and what armour, health and damage the
 * worn gear yields. Worn gear is a map from slot key to item name, so a case can hold an unknown
 * item or a key that names no slot. The expected numbers depend on the stats of the named items,
 * so changing an item means updating its rows. The tests share no state and can run in any order.
 */
#include "quorvel/equipment.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using quorvel::EquipmentMap;
using quorvel::EquipSlot;
using Slots = std::optional<std::vector<EquipSlot>>;

TEST(EquipSlots, KeysLabelsAndParsing) {
  EXPECT_EQ(quorvel::slot_key(EquipSlot::MainHand), "MainHand");
  EXPECT_EQ(quorvel::slot_label(EquipSlot::Finger2), "Finger 2");
  EXPECT_EQ(quorvel::slot_label(EquipSlot::Back), "Back");
  // Covers the slot values 0 to 11; if two slots shared a key, one of them would fail to come
  // back.
  for (int i = 0; i < 12; ++i) {
    const auto s = static_cast<EquipSlot>(i);
    EXPECT_EQ(quorvel::slot_from_key(quorvel::slot_key(s)), s);
  }
  // Parsing is exact: wrong case, a missing number, the spaced form or a trailing space gives no
  // slot.
  for (const char* bad : {"mainhand", "Finger", "", "Main Hand", "Back "})
    EXPECT_EQ(quorvel::slot_from_key(bad), std::nullopt) << bad;
}

TEST(EquipSlots, ClassRules) {
  using E = EquipSlot;
  // The two empty results differ: nullopt means the item cannot be worn at all, while an empty
  // list means it can, but not by this class. Lists are compared in order, so the main hand must
  // come before the off hand.
  struct Case {
    const char* item;
    const char* cls;
    Slots slots;
  } cases[] = {
      {"Dagger_04", "Rogue", std::vector{E::MainHand, E::OffHand}},
      {"Dagger_04", "Warrior", std::vector{E::MainHand}},
      {"Dagger_04", "Priest", std::vector<E>{}},
      {"Dagger_04", "Bard", std::vector{E::MainHand}},
      {"Staff_04", "Priest", std::vector{E::MainHand}},
      {"Staff_04", "Warrior", std::vector{E::MainHand}},
      {"Staff_04", "Rogue", std::vector<E>{}},
      {"Sword_08", "Warrior", std::vector{E::MainHand}},
      {"Sword_08", "warrior", std::vector<E>{}},
      {"Shield_04", "Rogue", std::vector<E>{}},
      {"Shield_04", "Warrior", std::vector{E::OffHand}},
      {"Leather_Head_04", "Rogue", std::vector{E::Head}},
      {"Leather_Head_04", "Priest", std::vector<E>{}},
      {"Studded_Chest_04", "Rogue", std::vector{E::Chest}},
      {"Chain_Chest_04", "Rogue", std::vector<E>{}},
      {"Plate_Feet_20", "Warrior", std::vector{E::Feet}},
      {"Cloth_Hands_04", "Priest", std::vector{E::Hands}},
      {"Cloak_04", "Priest", std::vector{E::Back}},
      {"Pickaxe_01", "Priest", std::vector{E::MainHand}},
      {"Bread", "Warrior", std::nullopt},
      {"House_Deed", "Warrior", std::nullopt},
      {"Nope", "Warrior", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quorvel::valid_equipment_slots_for(c.item, c.cls), c.slots) << c.item << " " << c.cls;
    // Asks about each slot singly, so the yes-or-no check cannot drift from the list; both nullopt
    // and an empty list must give false for all twelve.
    for (int i = 0; i < 12; ++i) {
      const auto s = static_cast<E>(i);
      const bool listed =
          c.slots && std::find(c.slots->begin(), c.slots->end(), s) != c.slots->end();
      EXPECT_EQ(quorvel::can_equip_in_slot(c.item, c.cls, s), listed)
          << c.item << " " << c.cls << " " << i;
    }
  }
  // Without a class the lookup still separates unwearable items from wearable ones.
  EXPECT_EQ(quorvel::valid_equipment_slots("Bread"), std::nullopt);
  EXPECT_EQ(quorvel::valid_equipment_slots("Shield_04"), (Slots{std::vector{E::OffHand}}));
}

// A slot must be allowed for the class, unoccupied and not blocked. A staff in the main hand
// blocks the off hand, so a rogue's dagger then finds no place: one hand is taken, the other
// blocked, and preferring the off hand does not override that.
TEST(EquipSlots, ChoosingAFreeSlot) {
  using E = EquipSlot;
  struct Case {
    const char* what;
    EquipmentMap worn;
    const char* item;
    const char* cls;
    // The preference is only a hint: if it is taken or not allowed, the choice falls back to the
    // other permitted slots.
    std::optional<E> preferred, expected;
  } cases[] = {
      {"second dagger goes to the off hand",
       {{"MainHand", "Dagger_04"}},
       "Dagger_08",
       "Rogue",
       {},
       E::OffHand},
      {"first dagger goes to the main hand", {}, "Dagger_08", "Rogue", {}, E::MainHand},
      {"preferred free slot wins", {}, "Dagger_08", "Rogue", E::OffHand, E::OffHand},
      {"occupied preference falls back",
       {{"OffHand", "Dagger_04"}},
       "Dagger_08",
       "Rogue",
       E::OffHand,
       E::MainHand},
      {"preference outside the list is ignored", {}, "Sword_04", "Warrior", E::Head, E::MainHand},
      {"shield blocked by a staff",
       {{"MainHand", "Staff_04"}},
       "Shield_04",
       "Warrior",
       {},
       std::nullopt},
      {"pickaxe with the main hand taken",
       {{"MainHand", "Staff_04"}},
       "Pickaxe_01",
       "Warrior",
       {},
       std::nullopt},
      {"rogue dagger with a staff in hand",
       {{"MainHand", "Staff_04"}},
       "Dagger_04",
       "Rogue",
       E::OffHand,
       std::nullopt},
      {"shield beside a sword", {{"MainHand", "Sword_04"}}, "Shield_04", "Warrior", {}, E::OffHand},
      {"unknown main hand blocks nothing",
       {{"MainHand", "Ghost"}},
       "Shield_04",
       "Warrior",
       {},
       E::OffHand},
      {"not wearable", {}, "Bread", "Warrior", {}, std::nullopt},
      {"wrong class", {}, "Plate_Head_04", "Priest", E::Head, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quorvel::empty_equipment_slot(c.worn, c.item, c.cls, c.preferred), c.expected)
        << c.what;
  // The block comes from the main hand alone; the same staff filed under the off hand does not
  // count.
  EXPECT_TRUE(quorvel::offhand_blocked({{"MainHand", "Staff_20"}}));
  EXPECT_FALSE(quorvel::offhand_blocked({{"OffHand", "Staff_20"}}));
}

// Strength adds itself to base damage and one d4 per full 5 points, so 4 gives no die. Sword row:
// 10 + 6 from the weapon = 16 base, then 2d4 from the weapon and 2d4 from strength, averaging 5
// each; (16 + 5 + 5) / 2.5 s = 10.4.
TEST(EquipStats, SumsAndAttackNumbers) {
  struct Case {
    const char* what;
    EquipmentMap worn;
    int strength, vitality;
    int armor, base;
    quorvel::DiceList dice;
    int health;
    // With no known weapon in the main hand the interval is 2.0. The dagger pair swings every 1.5,
    // and its dice average 5 + 10, giving 15 / 1.5 = 10.
    float interval, dps;
  } cases[] = {
      {"bare, strength 5", {}, 5, 5, 0, 5, {{1, 4}}, 50, 2.0f, 3.75f},
      {"bare, strength 4", {}, 4, 1, 0, 4, {}, 10, 2.0f, 2.0f},
      {"tier 1 sword, strength 10",
       {{"MainHand", "Sword_04"}},
       10,
       3,
       0,
       16,
       {{2, 4}, {2, 4}},
       30,
       2.5f,
       10.4f},
      {"staff", {{"MainHand", "Staff_04"}}, 0, 0, 0, 6, {{2, 4}}, 0, 4.0f, 2.75f},
      {"dagger pair",
       {{"MainHand", "Dagger_04"}, {"OffHand", "Dagger_08"}},
       0,
       0,
       0,
       0,
       {{2, 4}, {4, 4}},
       0,
       1.5f,
       10.0f},
      {"unknown main hand", {{"MainHand", "Ghost"}}, 0, 0, 0, 0, {}, 0, 2.0f, 0.0f},
      {"armour under any key",
       {{"Head", "Plate_Head_04"},
        {"Whatever", "Cloak_04"},
        {"Chest", "Nope"},
        {"OffHand", "Shield_04"}},
       0,
       2,
       20 + 4 + 32,
       0,
       {},
       20,
       2.0f,
       0.0f},
      {"weapon under a non-slot key adds no damage",
       {{"Mainhand", "Sword_04"}},
       0,
       0,
       0,
       0,
       {},
       0,
       2.0f,
       0.0f},
  };
  for (const auto& c : cases) {
    // Armour counts whatever key the item sits under, and unknown items add nothing, whereas
    // weapons count only under a real hand key.
    EXPECT_EQ(quorvel::total_armor(c.worn), c.armor) << c.what;
    EXPECT_EQ(quorvel::max_health_bonus(c.worn), 0) << c.what;
    // Each point of vitality is worth 10 health; none of the gear in these rows adds to it.
    EXPECT_EQ(quorvel::max_health(c.vitality, c.worn), c.health) << c.what;
    const auto attack = quorvel::attack_stats(c.strength, c.worn);
    EXPECT_EQ(attack.base_damage, c.base) << c.what;
    EXPECT_EQ(attack.dice, c.dice) << c.what;
    EXPECT_EQ(quorvel::weapon_attack_speed(c.worn), c.interval) << c.what;
    // Division can round, as with 10.4, so this compares within a few units in the last place; the
    // intervals are exact in binary and compared directly.
    EXPECT_FLOAT_EQ(quorvel::dps_of(attack, quorvel::weapon_attack_speed(c.worn)), c.dps) << c.what;
  }
}

// Results must clamp to the 32-bit range instead of wrapping: vitality times 10, or strength plus
// a weapon's base, would otherwise overflow.
TEST(EquipStats, ExtremeInputsSaturate) {
  constexpr auto max32 = std::numeric_limits<std::int32_t>::max();
  constexpr auto min32 = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(quorvel::max_health(max32, {}), max32);
  EXPECT_EQ(quorvel::max_health(min32, {}), min32);
  const auto attack =
      quorvel::attack_stats(max32, {{"MainHand", "Sword_20"}, {"OffHand", "Sword_20"}});
  EXPECT_EQ(attack.base_damage, max32);
  // Strength dice come after the weapon dice, which is why the last entry is checked: 2147483647 /
  // 5 = 429496729 dice.
  EXPECT_EQ(attack.dice.back(), (std::pair<std::int32_t, std::int32_t>{max32 / 5, 4}));
  EXPECT_EQ(quorvel::attack_stats(min32, {}).base_damage, min32);
}

TEST(EquipStats, TextsAndSortKeys) {
  // Each term carries its own leading plus sign, so the text can be appended straight after a base
  // number.
  EXPECT_EQ(quorvel::dice_suffix({{2, 4}, {1, 4}}), " + 2d4 + 1d4");
  EXPECT_EQ(quorvel::dice_suffix({}), "");
  EXPECT_EQ(quorvel::main_hand_weapon_image({}), "Fist01");
  // An unknown weapon shows the same bare fist as an empty hand.
  EXPECT_EQ(quorvel::main_hand_weapon_image({{"MainHand", "Ghost"}}), "Fist01");
  EXPECT_EQ(quorvel::main_hand_weapon_image({{"MainHand", "Sword_04"}}), "sword_04");
  EXPECT_EQ(quorvel::main_hand_weapon_image({{"MainHand", "Pickaxe_01"}}), "pickaxe_01");
  struct Case {
    const char* item;
    // Different items may share a key, as three do with 2, so the key alone does not fix their
    // order; an unknown item gets 999, behind the others here.
    std::uint32_t key;
  } cases[] = {
      {"Bread", 1},           {"Cheese", 2},     {"GoldCoin", 2},       {"House_Deed", 2},
      {"Pickaxe_01", 10},     {"Shield_04", 11}, {"Cloth_Head_04", 12}, {"Cloak_04", 21},
      {"Plate_Hands_20", 18}, {"Nope", 999},
  };
  for (const auto& c : cases) EXPECT_EQ(quorvel::vendor_sort_order(c.item), c.key) << c.item;
}

}  // namespace

namespace {

// The combined record must match the separate functions for the same inputs.
TEST(EquipStats, StatsFor) {
  const quorvel::Stats bare = quorvel::stats_for(5, 5, {});
  EXPECT_EQ(bare, (quorvel::Stats{5, 5, 0, 5, {{1, 4}}, 50, 3.75f}));
  const quorvel::Stats sword =
      quorvel::stats_for(10, 2, {{"MainHand", "Sword_04"}, {"Head", "Leather_Head_04"}});
  EXPECT_EQ(sword.armor, 6);
  EXPECT_EQ(sword.base_damage, 16);
  EXPECT_EQ(sword.max_health, 20);
  EXPECT_EQ(sword.dice, (quorvel::DiceList{{2, 4}, {2, 4}}));
  // Exact equality works because the sums are whole numbers and only the final division, 26 / 2.5,
  // rounds.
  EXPECT_EQ(sword.dps, (5.0f + 5.0f + 16.0f) / 2.5f);
}

}  // namespace
