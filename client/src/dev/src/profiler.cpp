/*
 * Gathers frame, render pass and system timings and writes them as a text block at a fixed
 * interval. SysTimeLayer follows the log spans of systems: a new span is remembered by id,
 * entering stamps the time, leaving adds the duration to a total per system name, and closing
 * forgets the id. profile_dump drains those totals, joins them with entity counts and the
 * diagnostics store's means, and sends each line through prof to the log and the profile file.
 * Span events may come from several threads, so the shared tables are locked.
 */
#include "client/dev/profiler.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "client/core/env.hpp"
#include "client/dev/dev.hpp"
#include "engine/anim/player.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/style.hpp"

namespace client {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct TrackedSpan {
  std::string name;
  // Set only between enter and exit; empty means the span is not running.
  std::optional<SteadyClock::time_point> entered;
};

// Each table has its own lock, and no code holds two of them at once.
struct Spans {
  std::mutex mutex;
  std::unordered_map<engine::log::SpanId, TrackedSpan> by_id;
};
Spans& spans() {
  static Spans* s = new Spans;  // never destroyed: spans may close on other threads during exit
  return *s;
}

// Totals since the last take_system_times, which empties the table.
struct SystemTimes {
  std::mutex mutex;
  std::map<std::string, SystemTime> by_name;
};
SystemTimes& system_times() {
  static SystemTimes* t = new SystemTimes;
  return *t;
}

// Never destroyed, so its destructor does not close the file at exit; the flush after each line is
// what gets the text out.
ProfileFile& profile_file() {
  static ProfileFile* f = new ProfileFile(PROFILE_FILE);
  return *f;
}

constexpr std::size_t MAX_PASS_LINES = 8;
constexpr std::size_t MAX_SYSTEM_LINES = 15;

// Gives 0 when the store, the path or the average is missing, so the frame line can still be
// printed before any sample exists.
double mean_of(const engine::DiagnosticsStore* store, std::string_view path) {
  if (store == nullptr) return 0.0;
  const engine::Diagnostic* d = store->get(path);
  return d ? d->average().value_or(0.0) : 0.0;
}

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

template <class T>
std::size_t count_of(engine::World& w) {
  const auto* s = w.find_storage<T>();
  return s ? s->size() : 0;
}

}  // namespace

void SysTimeLayer::on_new_span(engine::log::SpanId id, std::string_view name,
                               std::span<const engine::log::Field> fields) {
  // Spans with other names get no entry, so their later enter, exit and close events find nothing
  // and do nothing. Both accepted kinds add to the same total when their `name` field is equal,
  // and each then counts as a run of its own.
  if (name != "system" && name != "system_commands") return;
  std::string system;
  for (const auto& f : fields) {
    if (f.name != "name") continue;
    if (const auto* text = std::get_if<std::string_view>(&f.value)) system = std::string(*text);
  }
  // A span without a text `name` field could not be attributed to a system, so it is not tracked.
  if (system.empty()) return;
  std::lock_guard lock(spans().mutex);
  spans().by_id[id] = TrackedSpan{std::move(system), std::nullopt};
}

void SysTimeLayer::on_enter(engine::log::SpanId id) {
  std::lock_guard lock(spans().mutex);
  if (auto it = spans().by_id.find(id); it != spans().by_id.end())
    it->second.entered = SteadyClock::now();
}

// Copies what it needs out of the span table and leaves that lock's scope before taking the lock
// on the totals, which keeps the two locks from ever being nested.
void SysTimeLayer::on_exit(engine::log::SpanId id) {
  std::string name;
  SteadyClock::time_point entered;
  {
    std::lock_guard lock(spans().mutex);
    auto it = spans().by_id.find(id);
    if (it == spans().by_id.end() || !it->second.entered) return;
    entered = *it->second.entered;
    // Cleared so that an exit without a new enter adds no time, while a span entered again is
    // timed afresh.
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

// Swaps in an empty map while holding the lock, so each block covers only the runs that ended
// since the previous one.
std::map<std::string, SystemTime> take_system_times() {
  std::lock_guard lock(system_times().mutex);
  return std::exchange(system_times().by_name, {});
}

std::shared_ptr<engine::log::Layer> timing_layer() {
  // Asked before the run log's layer exists, so a bad value is reported by profile_enabled.
  if (!env_var("QUORVEL_PROFILE")) return nullptr;
  // Only the exact text "0" turns system timing off; unset or anything else leaves it on.
  if (env_var("QUORVEL_SYS_TIMING") == std::optional<std::string>("0")) return nullptr;
  return std::make_shared<SysTimeLayer>();
}

// Only presence counts, so an empty value or "0" also turns profiling on.
bool profile_enabled() {
  return dev_env("QUORVEL_PROFILE").has_value();
}

ProfileFile::~ProfileFile() {
  if (file_) std::fclose(file_);
}

// The file is opened at the first line, and mode "w" empties one left by an earlier run. The
// attempt is made once: if it fails, later lines are dropped here without a retry, though prof
// still logs them.
void ProfileFile::write_line(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (!tried_) {
    tried_ = true;
    file_ = std::fopen(path_.c_str(), "w");
  }
  if (!file_) return;
  // Flushed per line, so a hard exit or a crash loses nothing already written.
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

void prof(std::string_view line) {
  engine::log::info("{}", line);
  profile_file().write_line(line);
}

EntityCounts count_entities(engine::World& world) {
  EntityCounts c;
  c.entities = world.entity_count();
  c.cameras = count_of<engine::Camera3d>(world);
  c.point_lights = count_of<engine::PointLight>(world);
  c.dir_lights = count_of<engine::DirectionalLight>(world);
  c.meshes = count_of<engine::Mesh3d>(world);
  // The renderer culls per view itself; visible here is visible once ancestors are applied.
  if (const auto* vis = world.find_storage<engine::InheritedVisibility>())
    c.visible = static_cast<std::size_t>(
        std::count_if(vis->data(), vis->data() + vis->size(),
                      [](const engine::InheritedVisibility& v) { return v.visible; }));
  c.texts = count_of<engine::Text>(world);
  c.ui_nodes = count_of<engine::Node>(world);
  c.anim_players = count_of<engine::AnimationPlayer>(world);
  return c;
}

std::string frame_line(double fps, double frame_ms, const EntityCounts& c) {
  return fmt::format(
      "[profile] {:.0f} fps {:.2f} ms | ents {} cam {} pl {} dl {} mesh {} vis {} text {} uinode "
      "{} anim {}",
      fps, frame_ms, c.entities, c.cameras, c.point_lights, c.dir_lights, c.meshes, c.visible,
      c.texts, c.ui_nodes, c.anim_players);
}

// A pass's GPU and CPU times are separate entries that compete for the same limited number of
// lines, largest mean first. The path pointers refer into `store` and are used only while this
// call runs. Entries without an average yet are left out.
std::vector<std::string> pass_lines(const engine::DiagnosticsStore& store) {
  std::vector<std::pair<const std::string*, double>> passes;
  for (const engine::Diagnostic& d : store.all()) {
    if (!ends_with(d.path(), "/elapsed_gpu") && !ends_with(d.path(), "/elapsed_cpu")) continue;
    if (const auto mean = d.average()) passes.emplace_back(&d.path(), *mean);
  }
  std::stable_sort(passes.begin(), passes.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> lines;
  // Means are in milliseconds and printed in microseconds: 1.25 becomes 1250 us.
  for (std::size_t i = 0; i < passes.size() && i < MAX_PASS_LINES; ++i)
    lines.push_back(
        fmt::format("[profile]   {:>10.0f} us  {}", passes[i].second * 1000.0, *passes[i].first));
  return lines;
}

// Ranks by total time, not time per run, so a cheap system that runs often can come above a slow
// one that ran once. A total of 0.0125 s over 3 runs prints as 12.5 ms and 3x.
std::vector<std::string> system_lines(std::map<std::string, SystemTime> times) {
  std::vector<std::pair<std::string, SystemTime>> sorted(std::make_move_iterator(times.begin()),
                                                         std::make_move_iterator(times.end()));
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.second.total_secs > b.second.total_secs;
  });
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < sorted.size() && i < MAX_SYSTEM_LINES; ++i) {
    const std::string& name = sorted[i].first;
    // Keeps what follows the last "::", so "game::world::move" is shown as "move". The totals stay
    // keyed by the full name, so two systems may print alike on separate lines.
    const auto sep = name.rfind("::");
    const std::string_view short_name =
        sep == std::string::npos ? std::string_view(name) : std::string_view(name).substr(sep + 2);
    lines.push_back(fmt::format("[profile]   {:>7.1f} ms total {:>4}x {}",
                                sorted[i].second.total_secs * 1000.0, sorted[i].second.runs,
                                short_name));
  }
  return lines;
}

std::vector<std::string> profile_block(engine::World& world) {
  const auto* store = world.resource<engine::DiagnosticsStore>();
  std::vector<std::string> lines;
  lines.push_back(
      frame_line(mean_of(store, "fps"), mean_of(store, "frame_time"), count_entities(world)));
  if (store) {
    auto passes = pass_lines(*store);
    lines.insert(lines.end(), std::make_move_iterator(passes.begin()),
                 std::make_move_iterator(passes.end()));
  }
  // Taken out under the lock, formatted after it is released.
  auto systems = system_lines(take_system_times());
  lines.insert(lines.end(), std::make_move_iterator(systems.begin()),
               std::make_move_iterator(systems.end()));
  return lines;
}

// Without a time resource the sum does not grow, and no block is written.
void profile_dump(engine::World& world, engine::Local<float> elapsed) {
  const auto* time = world.resource<engine::Time>();
  *elapsed += time ? time->delta_secs() : 0.0f;
  if (*elapsed < PROFILE_INTERVAL_SECS) return;
  // What passed beyond the interval is dropped: blocks start afresh.
  *elapsed = 0.0f;
  for (const std::string& line : profile_block(world)) prof(line);
}

}  // namespace client
