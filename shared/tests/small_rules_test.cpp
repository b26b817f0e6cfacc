/*
 * Checks small game rules that need no world: mob damage and loot, house deeds, the classes
 * unlocked by houses, and the cleaning of a character look. Each is called directly with table
 * values. Random draws start from fixed states that the caller holds, so each run sees the same
 * numbers.
 */
#include "quorvel/small_rules.hpp"
#include "quorvel/rng.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace {

using quorvel::HouseKind;
using quorvel::MobKind;

// The range follows from the text: "8 + 1d12" can give 8 + 1 = 9 up to 8 + 12 = 20. A change to
// one column therefore has to be carried into the others.
TEST(MobRules, DamageTextLootAndRange) {
  struct Case {
    MobKind kind;
    const char* text;
    int lo, hi, loot_min, loot_max;
    float chance;
  } cases[] = {
      {MobKind::Skeleton, "1 + 1d4", 2, 5, 1, 2, 0.4f},
      {MobKind::Goblin, "2 + 1d5", 3, 7, 1, 3, 0.5f},
      {MobKind::Orc, "4 + 1d5", 5, 9, 2, 6, 0.65f},
      {MobKind::Ghoul, "5 + 1d8", 6, 13, 3, 8, 0.75f},
      {MobKind::Troll, "7 + 1d10", 8, 17, 4, 9, 0.8f},
      {MobKind::Golem, "8 + 1d12", 9, 20, 5, 12, 0.9f},
      {MobKind::Banshee, "10 + 1d14", 11, 24, 5, 13, 0.9f},
      {MobKind::ShadowStalker, "11 + 1d16", 12, 27, 6, 15, 0.95f},
      {MobKind::Minotaur, "13 + 1d18", 14, 31, 7, 17, 0.95f},
      {MobKind::DeathKnight, "14 + 1d20", 15, 34, 8, 20, 1.0f},
      {MobKind::FrostGiant, "16 + 1d22", 17, 38, 9, 22, 1.0f},
      {MobKind::Lich, "17 + 1d24", 18, 41, 10, 25, 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quorvel::mob_damage_text(c.kind), c.text);
    EXPECT_EQ(quorvel::mob_loot(c.kind),
              (std::vector<quorvel::LootDrop>{{"Copper Coin", c.loot_min, c.loot_max, c.chance}}))
        << c.text;
    // mob_damage advances this state on each call. The fixed start makes the 2000 draws
    // repeatable, and with at most 24 sides each value is expected about 83 times or more.
    std::uint64_t state = 12345;
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
      const int d = quorvel::mob_damage(c.kind, state);
      ASSERT_GE(d, c.lo) << c.text;
      ASSERT_LE(d, c.hi) << c.text;
      seen.insert(d);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.hi - c.lo + 1))
        << c.text;  // every value occurs
  }
  // Same draws as the generator's own uniform pick: base + 1 + below(sides).
  std::uint64_t a = 7, b = 7;
  // wyrand_below gives 0 to 11 here, hence the 9 in front for a range of 9 to 20.
  EXPECT_EQ(quorvel::mob_damage(MobKind::Golem, a),
            9 + static_cast<int>(quorvel::wyrand_below(b, 12)));
  // Equal states show that mob_damage consumed just what one wyrand_below call does; an extra draw
  // would shift later results for the same state.
  EXPECT_EQ(a, b);
}

// Deed names must match exactly: another letter case, a space for the underscore or an empty name
// gives no house kind.
TEST(SmallRules, DeedsAndClasses) {
  struct Case {
    const char* item;
    std::optional<HouseKind> kind;
  } cases[] = {
      {"House_Deed", HouseKind::House},   {"Chapel_Deed", HouseKind::Chapel},
      {"Tavern_Deed", HouseKind::Tavern}, {"house_deed", std::nullopt},
      {"House Deed", std::nullopt},       {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(quorvel::house_kind_from_deed(c.item), c.kind) << c.item;

  using V = std::vector<std::string_view>;
  // Warrior is there even without houses, and a plain House adds nothing. The result order is
  // fixed as Warrior, Rogue, Priest, whatever the order of the houses.
  struct ClassCase {
    std::vector<HouseKind> houses;
    V classes;
  } class_cases[] = {
      {{}, {"Warrior"}},
      {{HouseKind::House, HouseKind::House}, {"Warrior"}},
      {{HouseKind::Tavern}, {"Warrior", "Rogue"}},
      {{HouseKind::Chapel}, {"Warrior", "Priest"}},
      {{HouseKind::Chapel, HouseKind::House, HouseKind::Tavern}, {"Warrior", "Rogue", "Priest"}},
  };
  for (const auto& c : class_cases) EXPECT_EQ(quorvel::unlocked_classes(c.houses), c.classes);
}

// An unknown first text becomes "m", unknown part names are emptied, and "f" loses the beard. A
// factor is kept from 0 to 4 inclusive; anything else, such as 4.0001, NaN or infinity, becomes 1
// without touching its neighbours.
TEST(SmallRules, SanitizeLook) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    quorvel::CharLook in, out;
  } cases[] = {
      {"mixed",
       {"x", "hair_long", "brows_x", "beard", {1.2f, -0.1f, 5.0f}, {0.0f, 4.0f, -0.0f}},
       {"m", "hair_long", "", "beard", {1.2f, 1.0f, 1.0f}, {0.0f, 4.0f, -0.0f}}},
      {"female loses the beard",
       {"f", "hair_buns", "brows_female", "beard", {1, 1, 1}, {nan, inf, -inf}},
       {"f", "hair_buns", "brows_female", "", {1, 1, 1}, {1, 1, 1}}},
      {"case-sensitive values",
       {"M", "Hair_Long", "brows_regular", "Beard", {0, 0, 0}, {4.0001f, 2, 3}},
       {"m", "", "brows_regular", "", {0, 0, 0}, {1, 2, 3}}},
      {"empty parts stay",
       {"m", "", "", "", {0.5f, 0.5f, 0.5f}, {1, 1, 1}},
       {"m", "", "", "", {0.5f, 0.5f, 0.5f}, {1, 1, 1}}},
  };
  for (const auto& c : cases) {
    // sanitize_look changes its argument in place, so it works on a copy.
    quorvel::CharLook look = c.in;
    quorvel::sanitize_look(look);
    // No expected look contains a NaN, which could not compare equal. -0.0 equals 0.0, so its sign
    // is not checked here.
    EXPECT_EQ(look, c.out) << c.what;
  }
}

}  // namespace
