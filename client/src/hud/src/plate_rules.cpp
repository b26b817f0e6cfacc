/*
 * Holds the calculations behind the plates, the gather bar and the FPS text, apart from the nodes
 * that show them. Snapshot values, ids and times go in; percentages, labels and small view structs
 * come out. Percentages stay within 0 to 100, and an id that cannot be read or found gives an
 * empty optional, so callers can put the results straight on screen.
 */
#include "client/hud/plate_rules.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "client/core/numeric.hpp"

namespace client {

namespace {

// printf's "%.Nf": the exact binary value rounded, ties to even.
std::string fixed(double v, int decimals) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  // snprintf returns the length it wanted to write, which can exceed the buffer. The cap of 63
  // leaves out the terminator and keeps the copy inside buf.
  return n > 0 ? std::string(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1)))
               : std::string();
}

float clamp_percent(double p) {
  // True for NaN alone, which std::clamp would let through.
  if (!(p == p)) return 0.0f;
  return static_cast<float>(std::clamp(p, 0.0, 100.0));
}

// The whole text must be one number that fits T: "+7" gives 7, while an empty text, "12a", "++7"
// or a value out of range gives nothing.
template <class T>
std::optional<T> parse_decimal(std::string_view text) {
  // from_chars takes no "+", but the ids may carry one.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  if constexpr (std::is_unsigned_v<T>) {
    if (text.front() == '-') return std::nullopt;
  }
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string level_title(std::string_view name, std::int64_t level) {
  std::string out(name);
  out += " [";
  out += std::to_string(level);
  out += ']';
  return out;
}

float health_percent(std::int32_t health, std::int32_t max_health) {
  // Avoids a division by zero and shows an empty bar for a maximum that makes no sense.
  if (max_health < 1) return 0.0f;
  return clamp_percent(static_cast<double>(health) / max_health * 100.0);
}

// At level 3 the need is 50 * 3 * 4 = 600, so 150 xp fill 25 percent. Level 0 needs nothing and
// reads as full.
float xp_percent(std::uint32_t level, std::int32_t xp) {
  // 50 * L * (L + 1) passes even 64 bits for the largest levels; a double holds it closely enough.
  const double need = 50.0 * static_cast<double>(level) * (static_cast<double>(level) + 1.0);
  if (need <= 0.0) return 100.0f;
  return clamp_percent(static_cast<double>(xp) / need * 100.0);
}

// Zero when there is no buff, negative once it has run out, so callers test for a value above
// zero.
double buff_remaining(std::optional<double> buff_end, double now_secs) {
  return buff_end ? *buff_end - now_secs : 0.0;
}

// Rounds up, so 0.2 seconds still read "1s" and the text vanishes just when the buff ends. The
// negated test also sends NaN to the empty text.
std::string buff_text(double remaining) {
  if (!(remaining > 0.0)) return {};
  return std::to_string(saturate_i32(std::ceil(remaining))) + "s";
}

// Whole seconds and the rest are converted apart, so the large count is not squeezed through
// nanoseconds first. A clock set before the epoch reads as 0.
double now_secs_f64() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0.0;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
  return static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9;
}

// Cycles 0, 1, 2 and back to 0, where 0 is the mode without text in fps_text.
std::uint8_t next_fps_mode(std::uint8_t mode) {
  return static_cast<std::uint8_t>((mode + 1) % 3);
}

// The first drawn frame gives a reading at once; later ones are averages over windows of at least
// two seconds. For example, 120 frames in 2.0 seconds give 60 fps and 1000 * 2 / 120 = 16.67 ms.
void FpsAccum::add_frame(float delta_secs, std::uint32_t drawn) {
  secs += delta_secs;
  frames += drawn;
  if (!initialised && drawn > 0) {
    initialised = true;
    // The lower bound keeps a first frame of zero length from dividing by zero.
    fps = 1.0f / std::max(delta_secs, 0.000001f);
    ms = delta_secs * 1000.0f;
  }
  if (secs >= 2.0f) {
    fps = static_cast<float>(frames) / secs;
    // Two seconds without a drawn frame read as one frame that long.
    ms = 1000.0f * secs / static_cast<float>(std::max<std::uint32_t>(frames, 1));
    secs = 0.0f;
    frames = 0;
  }
}

std::string fps_text(std::uint8_t mode, float fps, float ms) {
  switch (mode) {
    case 1:
      return fixed(fps, 0) + " fps";
    case 2:
      return fixed(fps, 0) + " fps | " + fixed(ms, 2) + " ms";
    default:
      return {};
  }
}

std::optional<std::uint32_t> parse_target_u32(std::string_view text) {
  return parse_decimal<std::uint32_t>(text);
}

// "12,-4" gives (12, -4). The split is at the first comma, so "1,2,3" fails because "2,3" is not a
// number.
std::optional<std::pair<std::int32_t, std::int32_t>> parse_target_tile(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto x = parse_decimal<std::int32_t>(text.substr(0, comma));
  const auto y = parse_decimal<std::int32_t>(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

// The type decides how the id is read: a key for players and NPCs, a number for mobs and corpses,
// "x,y" for nodes. No target, a malformed id and an entity gone from the snapshot all end in the
// same empty result.
std::optional<TargetView> resolve_target(const quorvel::WorldSnapshot& snap,
                                         const CurrentTarget& target) {
  using quorvel::TargetType;
  const auto& s = snap;
  switch (target.target_type) {
    case TargetType::Player: {
      const auto it = s.characters.find(target.target_id);
      if (it == s.characters.end()) return std::nullopt;
      const auto& c = it->second;
      return TargetView{level_title(c.name, c.level), c.health, c.max_health, true};
    }
    case TargetType::Mob: {
      const auto id = parse_target_u32(target.target_id);
      if (!id) return std::nullopt;
      const auto it = s.mobs.find(*id);
      if (it == s.mobs.end()) return std::nullopt;
      return TargetView{it->second.name.str(), it->second.health, it->second.max_health, true};
    }
    case TargetType::Npc: {
      const auto it = s.npcs.find(target.target_id);
      if (it == s.npcs.end()) return std::nullopt;
      // Health 1 of 1 stands for a full bar where the target has no health of its own.
      return TargetView{it->second.name.str(), 1, 1, true};
    }
    case TargetType::Node: {
      const auto tile = parse_target_tile(target.target_id);
      if (!tile) return std::nullopt;
      const auto prop = quorvel::prop_at(tile->first, tile->second);
      if (!prop) return std::nullopt;
      return TargetView{*prop == quorvel::PropKind::Tree ? "Tree" : "Boulder", 1, 1, false};
    }
    case TargetType::Corpse: {
      const auto id = parse_target_u32(target.target_id);
      if (!id) return std::nullopt;
      const auto it = s.corpses.find(*id);
      if (it == s.corpses.end()) return std::nullopt;
      return TargetView{it->second.name.str(), 1, 1, false};
    }
    case TargetType::None:
      break;
  }
  return std::nullopt;
}

// With 1.5 of 2 seconds gone the fill is 75 and the label ends in "75%". Time before the start is
// clamped to 0, time past the end to 100.
GatherView gather_view(double elapsed_secs, float duration_secs,
                       std::optional<quorvel::PropKind> prop) {
  double p = elapsed_secs / static_cast<double>(duration_secs);
  // A zero or broken duration (or clock) has nothing left to wait for: full, not NaN.
  if (!std::isfinite(p) || !(duration_secs > 0.0f)) p = 1.0;
  p = std::clamp(p, 0.0, 1.0);
  const char* word = !prop ? "Gathering" : *prop == quorvel::PropKind::Tree ? "Chopping" : "Mining";
  GatherView view;
  view.fill_percent = static_cast<float>(p * 100.0);
  view.label = std::string(word) + "\u2026 " + fixed(p * 100.0, 0) + "%";
  return view;
}

}  // namespace client
