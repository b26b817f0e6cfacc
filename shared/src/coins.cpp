/*
 * Splits a copper amount into gold, silver and copper and prints the non-zero parts with spaces
 * between them.
 */
#include "quorvel/coins.hpp"

namespace quorvel {

CoinSplit split_coins(std::int64_t copper) noexcept {
  // Negative amounts count as zero, so format_coins prints "0c" for them: its last part is forced
  // when nothing else was written.
  const std::int64_t c = copper > 0 ? copper : 0;
  return {c / COPPER_PER_GOLD, (c % COPPER_PER_GOLD) / COPPER_PER_SILVER, c % COPPER_PER_SILVER};
}

std::string format_coins(std::int64_t copper) {
  const CoinSplit s = split_coins(copper);
  std::string out;
  auto part = [&](std::int64_t n, char unit) {
    if (!out.empty()) out += ' ';
    out += std::to_string(n);
    out += unit;
  };
  if (copper >= COPPER_PER_GOLD) part(s.gold, 'g');
  if (s.silver > 0) part(s.silver, 's');
  if (s.copper > 0 || out.empty()) part(s.copper, 'c');
  return out;
}

}  // namespace quorvel
