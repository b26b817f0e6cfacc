#pragma once
// Texts and bar widths of the player and target plates, the frame-rate read-out and the gathering
// bar, free of the ECS. Numbers are formatted as printf does (exact binary value, ties to even).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/core/state.hpp"
#include "quorvel/island.hpp"
#include "quorvel/snapshot.hpp"

namespace client {

// "name [level]".
std::string level_title(std::string_view name, std::int64_t level);

// Health bar width in percent, 0..100; empty without a positive maximum.
float health_percent(std::int32_t health, std::int32_t max_health);

// Experience bar width in percent, 0..100. The need 50 * L * (L + 1) is computed wide, so large
// server levels do not wrap; level 0 needs nothing and shows a full bar.
float xp_percent(std::uint32_t level, std::int32_t xp);

// Seconds left of a food buff; 0 without one.
double buff_remaining(std::optional<double> buff_end, double now_secs);

// The countdown: whole seconds rounded up with "s", or empty once the buff is over.
std::string buff_text(double remaining);

// Wall-clock seconds since the Unix epoch; 0 before it.
double now_secs_f64();

// F1 cycles off -> fps -> fps and ms -> off.
std::uint8_t next_fps_mode(std::uint8_t mode);

// The read-out's running average, kept for the whole run.
struct FpsAccum {
  float secs = 0.0f;
  std::uint32_t frames = 0;
  float fps = 0.0f;
  float ms = 0.0f;
  bool initialised = false;
  std::string shown;

  std::uint64_t presented = 0;  // the renderer's count of drawn frames when last seen

  // Counts the time of one frame of the game and the frames drawn in it (none when the renderer
  // skipped it); the values shown change on the first drawn frame and then once per 2 seconds.
  void add_frame(float delta_secs, std::uint32_t drawn = 1);
};

std::string fps_text(std::uint8_t mode, float fps, float ms);

// A decimal id as the target plate reads it: digits with an optional leading "+".
std::optional<std::uint32_t> parse_target_u32(std::string_view text);
// A resource node's "x,y" tile, each an optionally signed decimal.
std::optional<std::pair<std::int32_t, std::int32_t>> parse_target_tile(std::string_view text);

struct TargetView {
  std::string title;
  std::int32_t health = 1;
  std::int32_t max_health = 1;
  bool health_bar = true;  // trees, rocks and corpses hide it
};

// What the target plate shows, or none when the target cannot be resolved (the plate hides).
std::optional<TargetView> resolve_target(const quorvel::WorldSnapshot& snap,
                                         const CurrentTarget& target);

struct GatherView {
  float fill_percent = 0.0f;
  std::string label;
};

// The gathering bar after `elapsed_secs` of `duration_secs` on a tile with `prop`. A zero or
// broken duration draws a full bar rather than a NaN.
GatherView gather_view(double elapsed_secs, float duration_secs,
                       std::optional<quorvel::PropKind> prop);

}  // namespace client
