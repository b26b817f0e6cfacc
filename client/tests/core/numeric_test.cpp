// The float-to-integer rules that world positions go through.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/core/numeric.hpp"

namespace client {
namespace {

constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
// NaN fails every comparison, so a clamp alone would let it through to the cast; the table expects
// 0 for it.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

TEST(Numeric, FloorAndRoundSaturateAndSendNaNToZero) {
  struct Case {
    float v;
    std::int32_t floor, round;
  };
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, while floor gives 2 and -3.
  // 2147483520 is the largest float below 2^31, so it must convert exactly and not saturate.
  const Case cases[] = {
      {0.0f, 0, 0},
      {2.5f, 2, 3},
      {-2.5f, -3, -3},
      {-0.5f, -1, -1},
      {0.49f, 0, 0},
      {-0.2f, -1, 0},
      {1e12f, MAX, MAX},
      {-1e12f, MIN, MIN},
      {INF, MAX, MAX},
      {-INF, MIN, MIN},
      {NaN, 0, 0},
      {2147483520.0f, 2147483520, 2147483520},
      {-2147483648.0f, MIN, MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(floor_i32(c.v), c.floor) << c.v;
    EXPECT_EQ(round_i32(c.v), c.round) << c.v;
  }
}

}  // namespace
}  // namespace client
