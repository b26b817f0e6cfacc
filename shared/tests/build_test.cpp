/*
 * Checks that build_num removes a leading "0.0." once and returns text without that exact start
 * unchanged.
 */
#include "quorvel/build.hpp"

#include <gtest/gtest.h>

namespace {

TEST(BuildNum, StripsOnlyTheExactPrefix) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"0.0.162", "162"}, {"0.0.62", "62"}, {"0.1.0", "0.1.0"},   {"0.0", "0.0"},
      {"0.0.", ""},       {"", ""},         {"00.0.1", "00.0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(quorvel::build_num(c.in), c.out) << c.in;
}

}  // namespace
