#pragma once

// Item stack, inventory and stats: records that replies and world snapshots carry and that the
// inventory and equipment rules work on. Plain values; the declaration order of the fields is the
// order on the wire (see wire.hpp), and each record lists them once more in `fields` for the codec.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quorvel {

// Some number of one item in one place.
struct ItemStack {
  std::string name;          // catalogue name of the item
  std::int32_t count = 0;    // how many of it
  std::int32_t max_stack = 0;  // the item's stack limit, copied when the stack was made
  std::string item_type;     // "Food", "Currency", "Equipment", "Material" or "Deed"

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.name, s.count, s.max_stack, s.item_type);
  }
  bool operator==(const ItemStack&) const = default;
};

// A fixed row of slots (the bag, the trade chest, a house chest), each empty or holding one stack.
struct Inventory {
  std::vector<std::optional<ItemStack>> slots;  // index 0 is the first slot; empty when absent
  std::uint64_t extra = 0;                      // stored and carried unchanged

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.slots, s.extra);
  }
  bool operator==(const Inventory&) const = default;
};

// The stat sums of a character. The default (before the server sent any) is all zero.
struct Stats {
  std::int32_t strength = 0;
  std::int32_t vitality = 0;
  std::int32_t armor = 0;        // total armour of the worn items
  std::int32_t base_damage = 0;  // strength plus the flat damage of both hands' items
  std::vector<std::pair<std::int32_t, std::int32_t>> dice;  // main hand, off hand, strength die
  std::int32_t max_health = 0;
  float dps = 0.0f;  // average damage per second

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.strength, s.vitality, s.armor, s.base_damage, s.dice, s.max_health, s.dps);
  }
  bool operator==(const Stats&) const = default;
};

}  // namespace quorvel
