/*
 * Limits warnings about data to one line per cause and time window, and counts the reports it
 * holds back. report adds that count to the next line it writes for the cause; flush writes it
 * when the window has passed without a new report. The mutex guards the table and pending_, which
 * must equal the number of causes with held reports.
 */
#include "client/core/outside_data.hpp"

#include <utility>

#include "engine/log/log.hpp"

namespace client {

OutsideDataLog::OutsideDataLog(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

bool OutsideDataLog::report(std::string_view cause, std::string_view detail) {
  const Clock::time_point t = now_();
  std::uint64_t held = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = causes_.find(cause);
    if (it == causes_.end()) {
      // Once the table is full, a new cause is neither logged nor counted; known causes go on as
      // before.
      if (causes_.size() >= MAX_CAUSES) return false;
      causes_.emplace(std::string(cause), Cause{t, 0});
    } else if (t - it->second.last_line < WINDOW) {
      // pending_ counts causes, not reports, so only the first held report raises it: three in a
      // row give held 3 and pending_ 1.
      if (it->second.held++ == 0) ++pending_;
      return false;
    } else {
      held = std::exchange(it->second.held, 0);
      if (held != 0) --pending_;
      it->second.last_line = t;
    }
  }
  // Written after the lock is released, so that logging here does not hold up other reporters.
  if (held == 0)
    engine::log::warn("[data] {}: {}", cause, detail);
  else
    engine::log::warn("[data] {}: {} ({} more in the minute before)", cause, detail, held);
  return true;
}

void OutsideDataLog::flush() {
  std::lock_guard lock(mutex_);
  if (pending_ == 0) return;
  const Clock::time_point t = now_();
  for (auto& [cause, c] : causes_) {
    if (c.held == 0 || t - c.last_line < WINDOW) continue;
    engine::log::warn("[data] {}: {} more in the minute before", cause, c.held);
    c.held = 0;
    // Opens a new window, so a report that follows soon after this line is held again.
    c.last_line = t;
    --pending_;
  }
}

void OutsideDataLog::reset() {
  std::lock_guard lock(mutex_);
  causes_.clear();
  pending_ = 0;
}

OutsideDataLog& outside_data_log() {
  // Built on first use; the language makes that initialization thread-safe.
  static OutsideDataLog log;
  return log;
}

bool report_outside_data(std::string_view cause, std::string_view detail) {
  return outside_data_log().report(cause, detail);
}

std::string printable(std::string_view s) {
  constexpr std::size_t SHOWN = 64;
  std::string out;
  for (const char c : s.substr(0, SHOWN)) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  if (s.size() > SHOWN) out += "...";
  return out;
}

void flush_outside_data_log() {
  outside_data_log().flush();
}

}  // namespace client
