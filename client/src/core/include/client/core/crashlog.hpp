#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log/log.hpp"

namespace client {

// What a panic reports: where it happened and why.
struct PanicInfo {
  std::string location;
  std::string message;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Replaces the process-wide panic hook and returns the one that was installed before.
PanicHook set_panic_hook(PanicHook hook);

// The one way the program gives up: runs the panic hook, then aborts.
[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

// Writes the run's last line, "QuorvelGame client exiting with code <code>", to standard error and
// as the run log's final line: the log takes no further lines after it. Both ways out of the
// program end with it (the end of `main` and `hard_exit`).
void closing_line(int code);

// Ends the process at once with `code`, as the timed exits do. Static destructors do not run, so
// nothing is torn down under threads that are still working; the closing line is written and the
// run log, standard output and every other stdio file (such as "profile.txt") are flushed first.
// Lines logged by other threads after the closing line are dropped.
[[noreturn]] void hard_exit(int code);

}  // namespace client

namespace client::crashlog {

inline constexpr std::string_view LOG_PREFIX = "quorvelgame_";
inline constexpr std::string_view LOG_SUFFIX = ".log";
inline constexpr std::size_t LOG_KEEP = 25;

struct FileCloser {
  void operator()(std::FILE* f) const noexcept {
    if (f) std::fclose(f);
  }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// "YYYY-MM-DD_hh-mm-ss" in local time, or the UTC fields with a trailing "Z" when no local
// offset is known.
std::string time_stamp();

// Whether a file name in the log folder is one of ours (valid UTF-8, our prefix and suffix).
bool counts_as_log(std::string_view file_name);

// Deletes all but the `keep` newest run logs in `dir` (names sort oldest first).
void prune_logs(const std::filesystem::path& dir, std::size_t keep = LOG_KEEP);

// Opens base/"logs"/"quorvelgame_" + stamp + ".log" under the first base folder where that works,
// fills both log handles and prunes. A run in the same second gets a numbered name instead of
// truncating the earlier run's file.
std::optional<std::filesystem::path> open_log(const std::vector<std::filesystem::path>& bases,
                                              std::string_view stamp);

// Opens the run log under the program folder, the working directory or "." and, when it opened,
// installs the panic hook (explicit panics, std::terminate, fatal signals).
std::optional<std::filesystem::path> init();

// Appends text and a newline to the run log; nothing when no log is open.
void banner(std::string_view text);

// Writes out what the run log's handles still buffer.
void flush();

// Flushes the engine's way into the run log and closes it, so that what follows (`last`, when not
// empty, or the crash report) ends the file: lines logged afterwards by any thread are dropped.
void seal(std::string_view last);

// Hands over the run log's second handle, once, to the engine's log output.
FileHandle take_layer_file();

// The run log's output layer for the engine's log: every event's line, without colour, through the
// second handle (taken once); stacked with `extra` (the profiler's timing layer, say) when that is
// not null. Null when no log is open or the handle was taken before.
std::shared_ptr<engine::log::Layer> log_layer(std::shared_ptr<engine::log::Layer> extra = nullptr);

// Installs the report-writing panic hook, chained to the previous one, on explicit panics,
// std::terminate and fatal signals.
void install_panic_hook();

// The report that the hook appends to the run log.
std::string panic_text(const PanicInfo& info, std::string_view backtrace);

// A backtrace of the calling thread as text.
std::string capture_backtrace(std::size_t skip = 0);

}  // namespace client::crashlog
