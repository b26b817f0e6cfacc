#pragma once

// What a stand-in character carries: its bag and purse, kept for the server's run. Worn equipment
// stays in the character's summary, which the snapshots and the character list show.

#include <cstdint>

#include "quorvel/records.hpp"

namespace quorvel::standin {

struct Bag {
  Inventory inventory;
  std::int64_t coins = 0;
};

// A new character's belongings: 20 slots with bread, a pickaxe, logs and a house deed, and some
// coins.
Bag starting_bag();
inline constexpr std::size_t DEED_SLOT = 14;
inline constexpr std::size_t SWORD_SLOT = DEED_SLOT - 1;

}  // namespace quorvel::standin
