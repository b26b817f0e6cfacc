/*
 * Checks splitting and formatting of copper amounts against one shared table, with 100 copper to a
 * silver and 100 silver to a gold.
 */
#include "quorvel/coins.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Negative amounts count as zero. Zero parts are left out of the text, except that nothing at all
// still reads "0c".
TEST(Coins, SplitAndFormat) {
  constexpr auto min64 = std::numeric_limits<std::int64_t>::min();
  constexpr auto max64 = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t copper;
    quorvel::CoinSplit split;
    const char* text;
  } cases[] = {
      {0, {0, 0, 0}, "0c"},
      {-5, {0, 0, 0}, "0c"},
      {min64, {0, 0, 0}, "0c"},
      {5, {0, 0, 5}, "5c"},
      {99, {0, 0, 99}, "99c"},
      {100, {0, 1, 0}, "1s"},
      {200, {0, 2, 0}, "2s"},
      {10'000, {1, 0, 0}, "1g"},
      {10'001, {1, 0, 1}, "1g 1c"},
      {10'101, {1, 1, 1}, "1g 1s 1c"},
      {123'456, {12, 34, 56}, "12g 34s 56c"},
      {1'000'000, {100, 0, 0}, "100g"},
      {max64, {922337203685477, 58, 7}, "922337203685477g 58s 7c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quorvel::split_coins(c.copper), c.split) << c.copper;
    EXPECT_EQ(quorvel::format_coins(c.copper), c.text) << c.copper;
  }
}

}  // namespace
