/*
 * Reads environment variables as developer switches and installs the systems they control, such as
 * a timed exit, a screenshot, profiling and a test model. The quit, screenshot and zoom values are
 * read once in build and kept as resources, while the armor tweak is read again each frame of the
 * game state. Reads here go through dev_env, and a mutex-guarded set of names already reported
 * keeps a bad value from being logged again and again.
 */
#include "client/dev/dev.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "client/core/crashlog.hpp"
#include "client/core/display_state.hpp"
#include "client/core/state.hpp"
#include "client/core/text.hpp"
#include "client/core/tune_state.hpp"
#include "client/dev/auto_login.hpp"
#include "client/dev/frame_stamp.hpp"
#include "client/dev/profiler.hpp"
#include "client/dev/ybot.hpp"
#include "client/world/camera.hpp"
#include "engine/log/log.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/time/diagnostics.hpp"

namespace client {

namespace {

struct SwitchReports {
  std::mutex mutex;
  std::set<std::string, std::less<>> said;
};
SwitchReports& switch_reports() {
  static SwitchReports r;
  return r;
}

// The lock covers only the set and is released before the warning is logged. The name alone is the
// key, so a second reason for the same switch stays silent until forget_switch_reports runs.
void report_once(const char* name, std::string_view why) {
  {
    std::lock_guard lock(switch_reports().mutex);
    if (!switch_reports().said.emplace(name).second) return;
  }
  engine::log::warn("[dev] {} {}; treated as unset", name, why);
}

// Frames of history that the profiler's means cover.
constexpr std::size_t DIAGNOSTIC_HISTORY = 120;

}  // namespace

// An empty value comes back as an empty string, not as none, so a switch tested only for presence
// is on even then.
std::optional<std::string> dev_env(const char* name) {
  const char* raw = std::getenv(name);
  if (raw == nullptr) return std::nullopt;
  if (!is_valid_utf8(raw)) {
    report_once(name, "is not valid UTF-8 text");
    return std::nullopt;
  }
  return std::string(raw);
}

void report_unparsed(const char* name) {
  report_once(name, "does not parse");
}

void forget_switch_reports() {
  std::lock_guard lock(switch_reports().mutex);
  switch_reports().said.clear();
}

// Unset and unparsable both give 0, which timer_due takes as switched off.
float parse_dev_number(const std::optional<std::string>& value) {
  if (!value) return 0.0f;
  return parse_float(*value).value_or(0.0f);
}

float dev_number_env(const char* name) {
  const auto value = dev_env(name);
  if (value && !parse_float(*value)) report_unparsed(name);
  return parse_dev_number(value);
}

// A number outside the range is pulled to the nearer bound; none means only unset or unparsable.
std::optional<float> parse_zoom(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const auto zoom = parse_float(*value);
  if (!zoom) return std::nullopt;
  return std::clamp(*zoom, ZOOM_SWITCH_MIN, ZOOM_SWITCH_MAX);
}

// Adds up frame times in the caller's `elapsed`. With a limit of 1.0 and frames of 0.4 s the sums
// are 0.4, 0.8 and 1.2, so the third call is the first to return true. Later calls stay true, so a
// one-time action needs its own latch. The negated test also turns a NaN limit off.
bool timer_due(float limit, float delta, float& elapsed) {
  if (!(limit > 0.0f)) return false;
  elapsed += delta;
  return elapsed >= limit;
}

void quit_after_system(engine::Res<QuitAfter> quit, engine::Res<engine::Time> time,
                       engine::Local<float> elapsed) {
  if (!timer_due(quit->secs, time->delta_secs(), *elapsed)) return;
  engine::log::info("[dev] quit after {} s", quit->secs);
  // At once, as asked: no orderly exit and no log-out.
  hard_exit(0);
}

void screenshot_system(engine::Res<ShotAfter> shot, engine::Res<engine::Time> time,
                       engine::ResMut<engine::Screenshots> shots, engine::Local<ShotTimer> timer) {
  // The latch that timer_due lacks: without it a new screenshot would be requested every frame
  // after the limit.
  if (timer->done) return;
  if (!timer_due(shot->secs, time->delta_secs(), timer->elapsed)) return;
  timer->done = true;
  shots->request(SHOT_FILE);
  engine::log::info("[dev] screenshot -> {}", SHOT_FILE);
}

// Lays the parsed entries over the existing ones; stems the value does not name keep their tweak.
// `changed` is only ever set to true here, so the caller must start it at false.
void apply_armor_tweak_env(const std::optional<std::string>& value, ArmorTweaks& tweaks,
                           bool& changed) {
  if (!value) return;
  for (auto& [stem, tweak] : parse_armor_tweaks(*value)) {
    const auto it = tweaks.tweaks.find(stem);
    if (it != tweaks.tweaks.end() && it->second == tweak) continue;
    tweaks.tweaks.insert_or_assign(std::move(stem), tweak);
    changed = true;
  }
}

void armor_tweak_env(engine::ResMut<ArmorTweaks> tweaks) {
  // Read every frame, so a value put back over a tuning edit wins again at once.
  bool changed = false;
  // Change detection is bypassed so that a frame which alters nothing does not mark the resource
  // as changed.
  apply_armor_tweak_env(dev_env("QUORVEL_ARMOR_TWEAK"), tweaks.bypass_change_detection(), changed);
  if (changed) tweaks.set_changed();
}

void DevPlugin::build(engine::App& app) {
  // First, so the other switches' reports honour it.
  if (const auto value = dev_env("QUORVEL_LOG")) {
    if (const auto level = engine::log::parse_level(*value)) {
      engine::log::set_level(*level);
    } else {
      report_unparsed("QUORVEL_LOG");
    }
  }
  app.insert_resource(autologin_from_env());

  // What the profiler reads: frame time and rate, and the renderer's time per pass.
  app.add_plugin(engine::FrameTimeDiagnosticsPlugin{DIAGNOSTIC_HISTORY});
  engine::RenderDiagnosticsPlugin passes;
  passes.max_history = DIAGNOSTIC_HISTORY;
  app.add_plugin(passes);

  // Inserted even when the switch is unset, as 0, because the timer systems take these resources
  // as parameters.
  app.insert_resource(QuitAfter{dev_number_env("QUORVEL_QUIT_AFTER")});
  app.insert_resource(ShotAfter{dev_number_env("QUORVEL_SCREENSHOT")});

  if (const auto value = dev_env("QUORVEL_ZOOM")) {
    if (const auto zoom = parse_zoom(value)) {
      app.insert_resource(CameraZoom{*zoom});
    } else {
      report_unparsed("QUORVEL_ZOOM");
    }
  }

  // What the automatic log-in writes; the display and world plug-ins own them, but a system whose
  // resource is missing would be skipped, and the log-in with it.
  app.init_resource<HudFlags>().init_resource<TuneState>().init_resource<CharView>();
  app.add_systems(engine::Startup, engine::system(auto_connect));
  app.add_systems(engine::Update, engine::system(auto_login_system));
  app.add_systems(engine::Update, engine::system(profile_dump).run_if(profile_enabled));
  app.add_systems(engine::Update, engine::system(quit_after_system));
  app.add_systems(engine::Update, engine::system(screenshot_system));
  app.insert_resource(YBotState{});
  app.add_systems(engine::Update, engine::systems(ybot_test_spawn, ybot_test_wire));
  if (dev_env("QUORVEL_FRAME_STAMP")) add_frame_stamp(app);
  app.init_resource<ArmorTweaks>();
  app.add_systems(engine::Update,
                  engine::system(armor_tweak_env).run_if(engine::in_state(AppState::Game)));
}

}  // namespace client
