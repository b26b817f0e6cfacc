/*
 * Advances the frame clock and derives named measurements from it. TimePlugin runs time_system in
 * First and frame_count_system in Last; the diagnostics systems run in Update, so they see the
 * current frame's step. Their results go to the shared DiagnosticsStore, which takes values only
 * for paths already added, as the plugins do while building.
 */
#include "engine/time/time.hpp"

#include "engine/time/diagnostics.hpp"

namespace engine {

void time_system(ResMut<Time> time, Res<TimeUpdateStrategy> strategy,
                 Local<std::optional<std::chrono::steady_clock::time_point>> last) {
  // Read and stored even under a manual step, so that a switch back to real time measures one
  // frame and not the whole manual stretch.
  auto now = std::chrono::steady_clock::now();
  Duration step{0};
  if (strategy->manual) {
    step = *strategy->manual;
  } else if (*last) {
    step = std::chrono::duration_cast<Duration>(now - **last);
  }
  *last = now;
  time->advance_by(step);
}

void frame_count_system(ResMut<FrameCount> count) {
  ++count->value;
}

void TimePlugin::build(App& app) {
  app.init_resource<Time>().init_resource<TimeUpdateStrategy>().init_resource<FrameCount>();
  app.add_systems(First, system(&time_system).named("time_system").in_set(TimeSystems::Update));
  app.add_systems(Last, system(&frame_count_system).named("frame_count_system"));
}

void Diagnostic::add(double value) {
  history_.push_back(value);
  // max_ is at least 1, so the newest value stays. With a limit of 3, adding 1 to 5 leaves 3, 4,
  // 5.
  while (history_.size() > max_) {
    history_.pop_front();
  }
}

std::optional<double> Diagnostic::value() const {
  if (history_.empty()) return std::nullopt;
  return history_.back();
}

std::optional<double> Diagnostic::average() const {
  if (history_.empty()) return std::nullopt;
  // Summed afresh: a running sum drifts over a long run.
  double s = 0.0;
  for (double v : history_) s += v;
  return s / static_cast<double>(history_.size());
}

void Diagnostic::clear_history() {
  history_.clear();
}

// The reference points into a vector, so adding another path may leave it dangling; fetch it again
// with get().
Diagnostic& DiagnosticsStore::add(Diagnostic d) {
  auto it = index_.find(d.path());
  if (it != index_.end()) return list_[it->second];
  // The position must be taken before push_back, and the path read before d is moved from. Nothing
  // is removed from list_, so stored positions stay valid.
  index_.emplace(d.path(), list_.size());
  list_.push_back(std::move(d));
  return list_.back();
}

Diagnostic* DiagnosticsStore::get(std::string_view path) {
  auto it = index_.find(std::string(path));
  return it == index_.end() ? nullptr : &list_[it->second];
}

const Diagnostic* DiagnosticsStore::get(std::string_view path) const {
  auto it = index_.find(std::string(path));
  return it == index_.end() ? nullptr : &list_[it->second];
}

void DiagnosticsStore::add_measurement(std::string_view path, double value) {
  if (auto* d = get(path)) d->add(value);
}

namespace {
constexpr double STALL_SECS = 2.0;

// Kept between runs; a negative presented_at means no drawn frame has been seen yet.
struct FrameTimeState {
  std::uint64_t frames = 0;
  std::uint64_t presented = 0;
  double presented_at = -1.0;  // elapsed seconds when the count last moved
};

// With a renderer, frames are the drawn ones and their time the time between them; without one,
// every run of the schedules.
void frame_time_diagnostics(ResMut<DiagnosticsStore> store, Res<Time> time,
                            std::optional<Res<PresentedFrames>> presented,
                            Local<FrameTimeState> state) {
  ++state->frames;
  store->add_measurement("frame_count", static_cast<double>(state->frames));
  double dt = time->delta_secs_f64();
  if (presented) {
    const std::uint64_t now = (*presented)->count;
    const double at = time->elapsed_secs_f64();
    const std::uint64_t drawn = now - state->presented;
    if (drawn == 0) {
      // A renderer that stopped drawing reads as one long frame every two seconds, not as the
      // last rate it had.
      if (state->presented_at < 0.0 || at - state->presented_at < STALL_SECS) return;
      dt = at - state->presented_at;
      // Restarts the wait, so the next report or drawn frame is measured from here.
      state->presented_at = at;
      store->add_measurement("frame_time", dt * 1000.0);
      store->add_measurement("fps", 1.0 / dt);
      return;
    }
    // Several frames drawn since the last run share the gap evenly: 0.1 s with 2 drawn gives 0.05
    // s each. The first drawn frame only sets the starting point; its dt of 0 ends at the check
    // below.
    dt = state->presented_at < 0.0 ? 0.0 : (at - state->presented_at) / double(drawn);
    state->presented = now;
    state->presented_at = at;
  }
  if (dt <= 0.0) return;  // the first frame has no duration
  store->add_measurement("frame_time", dt * 1000.0);
  store->add_measurement("fps", 1.0 / dt);
}

void entity_count_system(World& w) {
  if (auto* store = w.resource_mut<DiagnosticsStore>())
    store->add_measurement("entity_count", static_cast<double>(w.entity_count()));
}
}  // namespace

void FrameTimeDiagnosticsPlugin::build(App& app) {
  app.init_resource<DiagnosticsStore>();
  // An app that already has a clock keeps it.
  if (!app.world().contains_resource<Time>()) app.add_plugin(TimePlugin{});
  auto& store = *app.world().resource_mut<DiagnosticsStore>();
  store.add(Diagnostic("fps", max_history_));
  store.add(Diagnostic("frame_time", max_history_, "ms"));
  store.add(Diagnostic("frame_count", 1));
  app.add_systems(Update, system(&frame_time_diagnostics).named("frame_time_diagnostics"));
}

void EntityCountDiagnosticsPlugin::build(App& app) {
  app.init_resource<DiagnosticsStore>();
  app.world().resource_mut<DiagnosticsStore>()->add(Diagnostic("entity_count", max_history_));
  app.add_systems(Update, system(&entity_count_system).named("entity_count_diagnostics"));
}

}  // namespace engine
