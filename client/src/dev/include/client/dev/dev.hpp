#pragma once
// The developer plug-in: environment switches read when it builds, and the per-frame aids they
// drive (timed exit, timed screenshot, armour tweaks). Automatic log-in, the world-entry switches
// and the profiler have headers of their own.

#include <optional>
#include <string>

#include "client/core/armor_tweaks.hpp"
#include "engine/app/app.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"

namespace client {

// A developer switch's value: set when the variable exists with valid UTF-8 text, the empty text
// included. A value that is not valid text counts as unset and is reported once per run, by the
// variable's name only.
std::optional<std::string> dev_env(const char* name);

// Reports once per run that a set switch does not parse and counts as unset. Names the variable,
// never its value (one of them holds a password).
void report_unparsed(const char* name);

// Tests start each case as a fresh run would.
void forget_switch_reports();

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

// The same read from the environment, reporting a set value that does not parse.
float dev_number_env(const char* name);

// The follow camera's starting zoom from "QUORVEL_ZOOM": none when unset or not a number, else
// clamped to [0.2, 1.8].
inline constexpr float ZOOM_SWITCH_MIN = 0.2f;
inline constexpr float ZOOM_SWITCH_MAX = 1.8f;
std::optional<float> parse_zoom(const std::optional<std::string>& value);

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

// Turns the environment into developer aids; every aid is off while its variable is unset. Added
// last, after the screens, world, display and effects plug-ins; needs the time plug-in.
struct DevPlugin final : engine::Plugin {
  void build(engine::App& app) override;
};

}  // namespace client
