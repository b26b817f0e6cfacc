#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "client/core/armor_tweaks.hpp"
#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"

namespace client {

// Seconds of running time after which the process ends with code 0; 0 or less is off.
struct QuitAfter {
  float secs = 0.0f;
};

// Seconds of running time after which one screenshot of the window is saved as "shot.png"; 0 or
// less is off.
struct ShotAfter {
  float secs = 0.0f;
};

// A developer switch's number: the whole value as a decimal float, nothing trimmed; anything that
// does not parse, and an unset variable, is 0.
float parse_dev_number(const std::optional<std::string>& value);

// Adds this frame's delta to `elapsed` and says whether `limit` (when above 0) is now reached.
bool timer_due(float limit, float delta, float& elapsed);

// Ends the process at once with exit code 0 once QuitAfter has passed (no orderly app exit).
void quit_after_system(engine::Res<QuitAfter> quit, engine::Res<engine::Time> time,
                       engine::Local<float> elapsed);

struct ShotTimer {
  float elapsed = 0.0f;
  bool done = false;
};
inline constexpr const char* SHOT_FILE = "shot.png";
// Requests the one timed screenshot once ShotAfter has passed.
void screenshot_system(engine::Res<ShotAfter> shot, engine::Res<engine::Time> time,
                       engine::ResMut<engine::Screenshots> shots, engine::Local<ShotTimer> timer);

// Stores every entry of "QUORVEL_ARMOR_TWEAK" in the armour tweaks each frame, touching an entry
// only when its values differ.
void armor_tweak_env(engine::ResMut<ArmorTweaks> tweaks);
// The same for a given value (none: the variable is unset).
void apply_armor_tweak_env(const std::optional<std::string>& value, ArmorTweaks& tweaks,
                           bool& changed);

// The developer aids that start-up needs: frame-time diagnostics, the timed exit
// ("QUORVEL_QUIT_AFTER") and the timed screenshot ("QUORVEL_SCREENSHOT"), read once when built.
// Needs the time and render plug-ins.
struct DevPlugin final : engine::Plugin {
  void build(engine::App& app) override;
};

// Adds up, per system name, the time spent in the engine's "system" and "system_commands" spans.
class SysTimeLayer final : public engine::log::Layer {
 public:
  void on_new_span(engine::log::SpanId id, std::string_view name,
                   std::span<const engine::log::Field> fields) override;
  void on_enter(engine::log::SpanId id) override;
  void on_exit(engine::log::SpanId id) override;
  void on_close(engine::log::SpanId id) override;
};

struct SystemTime {
  double total_secs = 0.0;
  std::uint64_t runs = 0;
};

// Moves the gathered times out, leaving the table empty.
std::map<std::string, SystemTime> take_system_times();

// The profiler's timing layer when "QUORVEL_PROFILE" is set and "QUORVEL_SYS_TIMING" is not exactly
// "0"; null otherwise.
std::shared_ptr<engine::log::Layer> timing_layer();

}  // namespace client
