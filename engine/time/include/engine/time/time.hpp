#pragma once
// The frame clock. `Time` is advanced once per frame in First: by the real elapsed time, or by a
// fixed step when `TimeUpdateStrategy` says so (tests step time by hand). The first frame has a
// zero delta.

#include <chrono>
#include <cstdint>
#include <optional>

#include "engine/app/app.hpp"

namespace engine {

using Duration = std::chrono::duration<double>;

class Time {
 public:
  Duration delta() const { return delta_; }
  float delta_secs() const { return static_cast<float>(delta_.count()); }
  double delta_secs_f64() const { return delta_.count(); }
  Duration elapsed() const { return elapsed_; }
  float elapsed_secs() const { return static_cast<float>(elapsed_.count()); }
  double elapsed_secs_f64() const { return elapsed_.count(); }

  // Moves the clock on; a negative step counts as zero.
  void advance_by(Duration d) {
    if (!(d.count() > 0.0)) d = Duration(0);
    delta_ = d;
    elapsed_ += d;
  }

 private:
  Duration delta_{0};
  Duration elapsed_{0};
};

struct TimeUpdateStrategy {
  // Empty: real time. Otherwise every frame advances by exactly this step.
  std::optional<Duration> manual;
  static TimeUpdateStrategy automatic() { return {}; }
  static TimeUpdateStrategy manual_duration(Duration d) { return TimeUpdateStrategy{d}; }
};

// Frames completed so far; increased in Last.
struct FrameCount {
  std::uint64_t value = 0;
};

// Frames a renderer drew so far; present only in apps that draw. A frame of the app is one run of
// its schedules; a renderer may decline to draw some of them (its driver still busy), and those
// count as frames of the game but not as frames seen.
struct PresentedFrames {
  std::uint64_t count = 0;
};

enum class TimeSystems { Update };

void time_system(ResMut<Time> time, Res<TimeUpdateStrategy> strategy,
                 Local<std::optional<std::chrono::steady_clock::time_point>> last);
void frame_count_system(ResMut<FrameCount> count);

class TimePlugin final : public Plugin {
 public:
  void build(App& app) override;
};

}  // namespace engine
