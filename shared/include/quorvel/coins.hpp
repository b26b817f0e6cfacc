#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// Copper amounts: 100 copper make a silver, 100 silver a gold.
inline constexpr std::int64_t COPPER_PER_SILVER = 100;
inline constexpr std::int64_t COPPER_PER_GOLD = 10'000;

struct CoinSplit {
  std::int64_t gold = 0;
  std::int64_t silver = 0;
  std::int64_t copper = 0;
  friend bool operator==(const CoinSplit&, const CoinSplit&) = default;
};

// Zero and negative amounts split as nothing.
CoinSplit split_coins(std::int64_t copper) noexcept;

// "1g 2s 3c" with only the parts that are present; "0c" for nothing.
std::string format_coins(std::int64_t copper);

}  // namespace quorvel
