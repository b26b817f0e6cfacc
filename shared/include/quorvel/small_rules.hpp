#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/records.hpp"
#include "quorvel/types.hpp"

namespace quorvel {

// One possible drop of a monster.
struct LootDrop {
  std::string item;  // always "Copper Coin"
  std::int32_t min = 0;
  std::int32_t max = 0;
  float chance = 0.0f;  // 0 to 1
  friend bool operator==(const LootDrop&, const LootDrop&) = default;
};

// Damage of one hit: base plus one uniform die roll; advances the wyrand `state`.
std::int32_t mob_damage(MobKind kind, std::uint64_t& state) noexcept;
std::string mob_damage_text(MobKind kind);  // "1 + 1d4"
std::vector<LootDrop> mob_loot(MobKind kind);

// The building a deed item places; nothing for any other name.
std::optional<HouseKind> house_kind_from_deed(std::string_view item) noexcept;

// Brings a look into the allowed options, in place.
void sanitize_look(CharLook& look);

// "Warrior", "Rogue", "Priest" in this order.
inline constexpr std::array<std::string_view, 3> CLASSES{"Warrior", "Rogue", "Priest"};
// The classes that may be created given the kinds of the standing houses, in class order.
std::vector<std::string_view> unlocked_classes(std::span<const HouseKind> houses);

}  // namespace quorvel
