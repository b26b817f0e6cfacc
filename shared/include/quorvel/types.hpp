#pragma once

// Small value types that requests, replies and the world snapshot share. Every enumeration travels
// as its variant index, so the order of the enumerators is part of the protocol.

#include <cstdint>
#include <string_view>
#include <tuple>

namespace quorvel {

// A point or direction on the ground plane: `x` is world x, `y` is world z. Any bit pattern passes
// through the codec unchanged.
struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.x, s.y);
  }
  bool operator==(const Vec2&) const = default;
};

// What kind of thing a target key names. `None` is an ordinary value: no target, empty key.
enum class TargetType : std::uint32_t { Player, Mob, Npc, None, Node, Corpse };

enum class MobKind : std::uint32_t {
  Skeleton,
  Goblin,
  Orc,
  Ghoul,
  Troll,
  Golem,
  Banshee,
  ShadowStalker,
  Minotaur,
  DeathKnight,
  FrostGiant,
  Lich,
};

enum class HouseKind : std::uint32_t { House, Chapel, Tavern };

// `East` stands a quarter turn from `South`; the footprint's width and depth swap.
enum class HouseFacing : std::uint32_t { South, East };

// Number of variants of each enumeration that travels; the reader refuses an index not below it.
template <class E>
struct WireEnum;
template <>
struct WireEnum<TargetType> {
  static constexpr std::uint32_t count = 6;
};
template <>
struct WireEnum<MobKind> {
  static constexpr std::uint32_t count = 12;
};
template <>
struct WireEnum<HouseKind> {
  static constexpr std::uint32_t count = 3;
};
template <>
struct WireEnum<HouseFacing> {
  static constexpr std::uint32_t count = 2;
};

}  // namespace quorvel
