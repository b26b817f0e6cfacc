#include "client/dev/dev.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

#include "client/core/env.hpp"
#include "client/core/state.hpp"
#include "engine/time/diagnostics.hpp"

namespace client {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct TrackedSpan {
  std::string name;
  std::optional<SteadyClock::time_point> entered;
};

// Each table has its own lock, and no code holds both at once.
struct Spans {
  std::mutex mutex;
  std::unordered_map<engine::log::SpanId, TrackedSpan> by_id;
};
Spans& spans() {
  static Spans s;
  return s;
}

struct SystemTimes {
  std::mutex mutex;
  std::map<std::string, SystemTime> by_name;
};
SystemTimes& system_times() {
  static SystemTimes t;
  return t;
}

}  // namespace

void SysTimeLayer::on_new_span(engine::log::SpanId id, std::string_view name,
                               std::span<const engine::log::Field> fields) {
  if (name != "system" && name != "system_commands") return;
  std::string system;
  for (const auto& f : fields) {
    if (f.name != "name") continue;
    if (const auto* text = std::get_if<std::string_view>(&f.value)) system = std::string(*text);
  }
  if (system.empty()) return;
  std::lock_guard lock(spans().mutex);
  spans().by_id[id] = TrackedSpan{std::move(system), std::nullopt};
}

void SysTimeLayer::on_enter(engine::log::SpanId id) {
  std::lock_guard lock(spans().mutex);
  if (auto it = spans().by_id.find(id); it != spans().by_id.end())
    it->second.entered = SteadyClock::now();
}

void SysTimeLayer::on_exit(engine::log::SpanId id) {
  std::string name;
  SteadyClock::time_point entered;
  {
    std::lock_guard lock(spans().mutex);
    auto it = spans().by_id.find(id);
    if (it == spans().by_id.end() || !it->second.entered) return;
    entered = *it->second.entered;
    it->second.entered.reset();
    name = it->second.name;
  }
  const double secs = std::chrono::duration<double>(SteadyClock::now() - entered).count();
  std::lock_guard lock(system_times().mutex);
  SystemTime& t = system_times().by_name[name];
  t.total_secs += secs;
  t.runs += 1;
}

void SysTimeLayer::on_close(engine::log::SpanId id) {
  std::lock_guard lock(spans().mutex);
  spans().by_id.erase(id);
}

std::map<std::string, SystemTime> take_system_times() {
  std::lock_guard lock(system_times().mutex);
  return std::exchange(system_times().by_name, {});
}

std::shared_ptr<engine::log::Layer> timing_layer() {
  if (!env_var("QUORVEL_PROFILE")) return nullptr;
  if (env_var("QUORVEL_SYS_TIMING") == std::optional<std::string>("0")) return nullptr;
  return std::make_shared<SysTimeLayer>();
}

float parse_dev_number(const std::optional<std::string>& value) {
  if (!value || value->empty()) return 0.0f;
  const char* first = value->data();
  const char* last = first + value->size();
  // from_chars takes no plus sign; the usual decimal notation allows one.
  if (*first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') ++first;
  float out = 0.0f;
  const auto [end, ec] = std::from_chars(first, last, out, std::chars_format::general);
  if (ec != std::errc() || end != last) return 0.0f;
  return out;
}

bool timer_due(float limit, float delta, float& elapsed) {
  if (!(limit > 0.0f)) return false;
  elapsed += delta;
  return elapsed >= limit;
}

void quit_after_system(engine::Res<QuitAfter> quit, engine::Res<engine::Time> time,
                       engine::Local<float> elapsed) {
  if (!timer_due(quit->secs, time->delta_secs(), *elapsed)) return;
  engine::log::info("[dev] quit after {} s", quit->secs);
  // Ends at once, as asked; buffered log text is written out first so the run log stays whole.
  std::fflush(nullptr);
  std::_Exit(0);
}

void screenshot_system(engine::Res<ShotAfter> shot, engine::Res<engine::Time> time,
                       engine::ResMut<engine::Screenshots> shots, engine::Local<ShotTimer> timer) {
  if (timer->done) return;
  if (!timer_due(shot->secs, time->delta_secs(), timer->elapsed)) return;
  timer->done = true;
  shots->request(SHOT_FILE);
  engine::log::info("[dev] screenshot -> {}", SHOT_FILE);
}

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
  apply_armor_tweak_env(env_var("QUORVEL_ARMOR_TWEAK"), tweaks.bypass_change_detection(), changed);
  if (changed) tweaks.set_changed();
}

void DevPlugin::build(engine::App& app) {
  app.add_plugin(engine::FrameTimeDiagnosticsPlugin{120});
  app.insert_resource(QuitAfter{parse_dev_number(env_var("QUORVEL_QUIT_AFTER"))});
  app.insert_resource(ShotAfter{parse_dev_number(env_var("QUORVEL_SCREENSHOT"))});
  app.add_systems(engine::Update, engine::system(quit_after_system));
  app.add_systems(engine::Update, engine::system(screenshot_system));
  app.init_resource<ArmorTweaks>();
  app.add_systems(engine::Update,
                  engine::system(armor_tweak_env).run_if(engine::in_state(AppState::Game)));
}

}  // namespace client
