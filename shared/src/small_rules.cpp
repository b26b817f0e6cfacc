/*
 * Holds small game rules that work on fixed tables: mob damage and loot, deeds, character looks
 * and unlocked classes. Only the damage roll changes outside state, by advancing the caller's
 * random state, and only the look cleanup edits its argument.
 */
#include "quorvel/small_rules.hpp"

#include <algorithm>
#include <cmath>

#include "quorvel/rng.hpp"

namespace quorvel {
namespace {

// Damage is base plus one die with the given sides; the loot bounds and chance go unchanged into a
// LootDrop.
struct MobRow {
  std::int32_t base;
  std::int32_t sides;
  std::int32_t loot_min;
  std::int32_t loot_max;
  float chance;
};

// By MobKind index.
constexpr std::array<MobRow, 12> MOBS{{
    {1, 4, 1, 2, 0.4f},
    {2, 5, 1, 3, 0.5f},
    {4, 5, 2, 6, 0.65f},
    {5, 8, 3, 8, 0.75f},
    {7, 10, 4, 9, 0.8f},
    {8, 12, 5, 12, 0.9f},
    {10, 14, 5, 13, 0.9f},
    {11, 16, 6, 15, 0.95f},
    {13, 18, 7, 17, 0.95f},
    {14, 20, 8, 20, 1.0f},
    {16, 22, 9, 22, 1.0f},
    {17, 24, 10, 25, 1.0f},
}};

// Indexes without a bounds check, so the table needs a row for every kind passed in.
const MobRow& mob(MobKind kind) {
  return MOBS[static_cast<std::size_t>(kind)];
}

// Empty text passes, since it means that the part is not set.
bool allowed(std::string_view value, std::span<const std::string_view> options) {
  return value.empty() || std::find(options.begin(), options.end(), value) != options.end();
}

}  // namespace

// The draw gives 0 to sides - 1, and the added 1 makes it a die roll. The first row yields 2 to 5,
// matching its text "1 + 1d4".
std::int32_t mob_damage(MobKind kind, std::uint64_t& state) noexcept {
  const MobRow& m = mob(kind);
  return m.base + 1 +
         static_cast<std::int32_t>(wyrand_below(state, static_cast<std::uint32_t>(m.sides)));
}

std::string mob_damage_text(MobKind kind) {
  const MobRow& m = mob(kind);
  return std::to_string(m.base) + " + 1d" + std::to_string(m.sides);
}

std::vector<LootDrop> mob_loot(MobKind kind) {
  const MobRow& m = mob(kind);
  return {LootDrop{"Copper Coin", m.loot_min, m.loot_max, m.chance}};
}

std::optional<HouseKind> house_kind_from_deed(std::string_view item) noexcept {
  if (item == "House_Deed") return HouseKind::House;
  if (item == "Chapel_Deed") return HouseKind::Chapel;
  if (item == "Tavern_Deed") return HouseKind::Tavern;
  return std::nullopt;
}

// Repairs a look in place instead of rejecting it: unknown parts are cleared, and colour channels
// that are not finite or lie outside 0 to 4 become 1.
void sanitize_look(CharLook& look) {
  static constexpr std::array<std::string_view, 5> HAIR{"hair_long", "hair_buns", "hair_buzzed",
                                                        "hair_buzzed_f", "hair_simple_parted"};
  static constexpr std::array<std::string_view, 2> BROWS{"brows_female", "brows_regular"};
  static constexpr std::array<std::string_view, 1> BEARD{"beard"};
  if (look.body != "m" && look.body != "f") look.body = "m";
  if (!allowed(look.hair, HAIR)) look.hair.clear();
  if (!allowed(look.brows, BROWS)) look.brows.clear();
  if (!allowed(look.beard, BEARD)) look.beard.clear();
  // Needs the body already corrected above, and removes even a beard that passed the list check.
  if (look.body == "f") look.beard.clear();
  for (auto* channels : {&look.skin, &look.hair_color})
    for (float& c : *channels)
      if (!std::isfinite(c) || c < 0.0f || c > 4.0f) c = 1.0f;
}

// The first class is always present. The result order is fixed by the code, so the order of houses
// and duplicates among them have no effect.
std::vector<std::string_view> unlocked_classes(std::span<const HouseKind> houses) {
  const auto has = [&](HouseKind k) {
    return std::find(houses.begin(), houses.end(), k) != houses.end();
  };
  std::vector<std::string_view> out{CLASSES[0]};
  if (has(HouseKind::Tavern)) out.push_back(CLASSES[1]);
  if (has(HouseKind::Chapel)) out.push_back(CLASSES[2]);
  return out;
}

}  // namespace quorvel
