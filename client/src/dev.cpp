/*
 * Measures how long systems run by timing their log spans. on_new_span registers a span under its
 * system's name, on_enter stamps the start, on_exit adds the elapsed time to that name's total,
 * and on_close forgets the span. Two process-wide tables carry this state, so totals outlive their
 * spans until take_system_times collects them.
 */
#include "dev.hpp"

#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

#include "env.hpp"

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
    // A name held as another type is ignored, and with several text names the last one wins.
    if (const auto* text = std::get_if<std::string_view>(&f.value)) system = std::string(*text);
  }
  if (system.empty()) return;
  std::lock_guard lock(spans().mutex);
  spans().by_id[id] = TrackedSpan{std::move(system), std::nullopt};
}

void SysTimeLayer::on_enter(engine::log::SpanId id) {
  std::lock_guard lock(spans().mutex);
  // Spans that on_new_span filtered out have no entry, so entering them does nothing.
  if (auto it = spans().by_id.find(id); it != spans().by_id.end()) it->second.entered = SteadyClock::now();
}

void SysTimeLayer::on_exit(engine::log::SpanId id) {
  std::string name;
  SteadyClock::time_point entered;
  {
    std::lock_guard lock(spans().mutex);
    auto it = spans().by_id.find(id);
    if (it == spans().by_id.end() || !it->second.entered) return;
    entered = *it->second.entered;
    // Clearing the start means a second exit without a new enter adds nothing.
    it->second.entered.reset();
    // The name is copied because the entry may be erased once this lock is released.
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
  // Swapping under the lock puts each run in either this batch or the next, never both.
  return std::exchange(system_times().by_name, {});
}

std::shared_ptr<engine::log::Layer> timing_layer() {
  if (!env_var("QUORVEL_PROFILE")) return nullptr;
  if (env_var("QUORVEL_SYS_TIMING") == std::optional<std::string>("0")) return nullptr;
  return std::make_shared<SysTimeLayer>();
}

}  // namespace client
