#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "client/core/options.hpp"
#include "engine/ecs/ecs.hpp"

namespace client {

// The clock the limiter measures with and sleeps on; tests substitute a fake one.
class LimiterClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~LimiterClock() = default;
  virtual time_point now() = 0;
  virtual void sleep_for(std::chrono::nanoseconds d) = 0;
};

class SteadyLimiterClock final : public LimiterClock {
 public:
  time_point now() override;
  void sleep_for(std::chrono::nanoseconds d) override;
};

// The shortest frame allowed by a frame limit; 0 counts as 1.
std::chrono::nanoseconds frame_target(std::uint32_t frame_limit);

// The limiter's own state between frames: when it last finished.
struct FrameLimiterState {
  std::optional<LimiterClock::time_point> last_finish;
};

// One run of the limiter: sleeps so that no frame is shorter than 1/frame_limit seconds,
// measured from the end of its previous run.
void frame_limiter_step(FrameLimiterState& state, std::uint32_t frame_limit, LimiterClock& clock);

// The system of the last stage of every frame.
void frame_limiter(engine::Res<Options> options, engine::Local<FrameLimiterState> state);

}  // namespace client
