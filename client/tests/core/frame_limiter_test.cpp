/*
 * Checks the frame limiter against a clock that the test moves by hand, so nothing really waits. A
 * test adds the time a frame took, runs a limiter step and compares the recorded sleeps. Sleeping
 * advances the same clock, so the stored finish time can be checked too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "client/core/frame_limiter.hpp"

namespace client {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

class FakeClock final : public LimiterClock {
 public:
  time_point t{};
  std::vector<nanoseconds> sleeps;
  time_point now() override { return t; }
  void sleep_for(nanoseconds d) override {
    sleeps.push_back(d);
    // Time passes only here and where a test adds to t.
    t += d;
  }
};

TEST(FrameLimiter, TargetIsOneSecondOverTheLimit) {
  // One second over 240 is 4,166,666.67 ns, cut to whole nanoseconds. Limit 0 gives the same
  // target as 1, so it never divides by zero.
  const struct {
    std::uint32_t limit;
    nanoseconds target;
  } cases[] = {
      {0, 1s}, {1, 1s}, {240, nanoseconds(4166666)}, {360, nanoseconds(2777777)}, {1000, 1ms}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(frame_target(c.limit), c.target);
  }
}

TEST(FrameLimiter, SleepsOnlyForWhatTheFrameLacks) {
  const struct {
    const char* name;
    std::uint32_t limit;
    nanoseconds frame_work;
    std::vector<nanoseconds> sleeps;
  } cases[] = {
      {"short frame at 240", 240, 1ms, {nanoseconds(4166666) - 1ms}},
      {"frame exactly the target", 240, nanoseconds(4166666), {}},
      {"long frame", 60, 50ms, {}},
      {"limit 0 counts as one per second", 0, 100ms, {900ms}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    FrameLimiterState state;
    frame_limiter_step(state, c.limit, clock);
    EXPECT_TRUE(clock.sleeps.empty()) << "the first frame is never delayed";
    clock.t += c.frame_work;
    frame_limiter_step(state, c.limit, clock);
    EXPECT_EQ(clock.sleeps, c.sleeps);
    EXPECT_EQ(state.last_finish, clock.t) << "the finish time is taken after the sleep";
  }
}

TEST(FrameLimiter, MeasuresFromTheEndOfTheLastRun) {
  FakeClock clock;
  FrameLimiterState state;
  frame_limiter_step(state, 100, clock);  // finish at 0
  clock.t += 4ms;
  frame_limiter_step(state, 100, clock);  // sleeps 6 ms, finishes at 10 ms
  // The clock goes from 10 to 22 ms, past the 10 ms target; the next frame is then measured from
  // 22, not from a fixed grid.
  clock.t += 12ms;
  frame_limiter_step(state, 100, clock);  // already long enough
  clock.t += 9ms;
  frame_limiter_step(state, 100, clock);  // sleeps 1 ms
  EXPECT_EQ(clock.sleeps, (std::vector<nanoseconds>{6ms, 1ms}));
}

}  // namespace
}  // namespace client
