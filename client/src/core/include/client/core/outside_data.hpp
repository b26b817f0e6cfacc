#pragma once
// One way to report data from outside (the server, asset files, the environment) that was refused,
// cut or failed: at most one warning line per cause and minute, carrying how many more occurrences
// the minute held, so a hostile or broken peer cannot flood the run log.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace client {

class OutsideDataLog {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration WINDOW = std::chrono::minutes(1);
  // Causes are the program's own fixed texts; a runaway caller cannot grow the table past this.
  static constexpr std::size_t MAX_CAUSES = 256;

  explicit OutsideDataLog(std::function<Clock::time_point()> now = &Clock::now);

  // Writes "[data] <cause>: <detail>" unless the cause wrote a line within the last minute; those
  // are counted instead and the count rides on the cause's next line. True when a line was written.
  bool report(std::string_view cause, std::string_view detail);
  // Writes the held-back counts of causes whose minute is over and that saw nothing since.
  void flush();
  // Forgets every cause (tests).
  void reset();

 private:
  struct Cause {
    Clock::time_point last_line;
    std::uint64_t held = 0;
  };
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::map<std::string, Cause, std::less<>> causes_;
  std::size_t pending_ = 0;  // causes with a held-back count
};

// The process's one instance: the log it guards is process-wide too.
OutsideDataLog& outside_data_log();

// Shorthand for `outside_data_log().report(...)`.
bool report_outside_data(std::string_view cause, std::string_view detail);

// Outside text as it may go into a log line: printable ASCII, every other byte as '?', at most
// 64 bytes and "..." after a cut.
std::string printable(std::string_view s);

// Per-frame system: writes the held-back counts whose minute is over.
void flush_outside_data_log();

}  // namespace client
