/*
 * Holds the frame rate down by sleeping away whatever is left of each frame's time.
 */
#include "client/core/frame_limiter.hpp"

#include <thread>

namespace client {

LimiterClock::time_point SteadyLimiterClock::now() {
  return std::chrono::steady_clock::now();
}

void SteadyLimiterClock::sleep_for(std::chrono::nanoseconds d) {
  std::this_thread::sleep_for(d);
}

// A limit of 60 gives 16,666,666 ns. Zero counts as 1, which avoids dividing by zero.
std::chrono::nanoseconds frame_target(std::uint32_t frame_limit) {
  const double n = frame_limit == 0 ? 1.0 : static_cast<double>(frame_limit);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(1.0 / n));
}

void frame_limiter_step(FrameLimiterState& state, std::uint32_t frame_limit, LimiterClock& clock) {
  const auto target = frame_target(frame_limit);
  // The first call has no earlier finish to measure from, so it doesn't wait.
  if (state.last_finish) {
    const auto elapsed = clock.now() - *state.last_finish;
    if (elapsed < target) clock.sleep_for(target - elapsed);
  }
  // Read after the sleep, so the next interval excludes it.
  state.last_finish = clock.now();
}

void frame_limiter(engine::Res<Options> options, engine::Local<FrameLimiterState> state) {
  static SteadyLimiterClock clock;
  frame_limiter_step(*state, options->frame_limit, clock);
}

}  // namespace client
