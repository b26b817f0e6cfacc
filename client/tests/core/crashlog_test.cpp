/*
 * Checks the run log and the crash report against real files in a temporary folder. open_log makes
 * a file in the "logs" folder of a base folder, and from then on banner and the layer handle
 * append to it, so the crash cases open the log before they install the report hook. The RunLog
 * cases call these functions directly. A CrashReport case lets a forked child log, then crash or
 * exit; afterwards the parent judges the exit status and reads the files the child left in the
 * shared TempDir.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <unistd.h>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "client/core/crashlog.hpp"
#include "support/temp_dir.hpp"

namespace client::crashlog {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Drops one closing newline, then takes what follows the last newline still there. Without one,
// rfind gives npos, and npos + 1 wraps to 0, so the whole text comes back. "a\nb\n" gives "b".
std::string last_line(const std::string& text) {
  std::string_view t = text;
  if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
  return std::string(t.substr(t.rfind('\n') + 1));
}

// Sorted because directory_iterator promises no order. The names come without their folder.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// "9" stands for any digit; a trailing "Z" may follow.
bool has_shape(const std::string& s, std::string_view shape) {
  std::string_view rest = s;
  // The "Z" is taken off only when the text is exactly one character longer than the shape, so a
  // "Z" in place of the last digit still fails.
  if (rest.size() == shape.size() + 1 && rest.back() == 'Z') rest.remove_suffix(1);
  if (rest.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool ok = shape[i] == '9' ? (rest[i] >= '0' && rest[i] <= '9') : rest[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

TEST(RunLog, TimeStampHasTheFileNameShape) {
  EXPECT_TRUE(has_shape(time_stamp(), "9999-99-99_99-99-99")) << time_stamp();
}

// A log name needs the exact prefix "quorvelgame_" and the ending ".log", in lower case. What lies
// between may be empty, but a byte that is not valid UTF-8 rules the name out. Pruning deletes
// files, so a name wrongly counted here would cost somebody a file.
TEST(RunLog, WhichNamesCountAsLogs) {
  const struct {
    std::string name;
    bool counts;
  } cases[] = {
      {"quorvelgame_2026-12-16_07-12-45.log", true},
      {"quorvelgame_2026-12-16_07-12-45_02.log", true},
      {"quorvelgame_.log", true},
      {"quorvelgame_x.log.bak", false},
      {"other_2026-12-16_07-12-45.log", false},
      {"Quorvelgame_2026.log", false},
      {"quorvelgame_\xff.log", false},
      {"quorvelgame.log", false},
  };
  for (const auto& c : cases) EXPECT_EQ(counts_as_log(c.name), c.counts) << c.name;
}

// The day is padded to two digits so that the names sort by age: "02" comes before "10", while a
// bare "2" would come after it.
std::string stamp_for(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "2026-01-%02d_10-00-00", i);
  return buf;
}

TEST(RunLog, PruneKeepsTheNewest25AndLeavesOtherFiles) {
  TempDir dir;
  const fs::path logs = dir / "logs";
  for (int i = 1; i <= 30; ++i) write_file(logs / ("quorvelgame_" + stamp_for(i) + ".log"), "old");
  // All three names sort before the dated logs. Pruning that took the first names in the folder
  // without looking at prefix and ending would remove these first.
  write_file(logs / "notes.txt", "keep");
  write_file(logs / "quorvelgame_0000.txt", "keep");
  write_file(logs / "aaa_0000.log", "keep");

  const auto path = open_log({dir.path()}, "2026-02-01_00-00-00");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, logs / "quorvelgame_2026-02-01_00-00-00.log");
  const auto names = names_in(logs);
  // 31 logs with the new one: the six oldest go.
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(std::count(names.begin(), names.end(), "quorvelgame_" + stamp_for(i) + ".log"), 0)
        << i;
  }
  for (int i = 7; i <= 30; ++i) {
    EXPECT_EQ(std::count(names.begin(), names.end(), "quorvelgame_" + stamp_for(i) + ".log"), 1)
        << i;
  }
  // Days 7 to 30 are 24 old logs, the new one makes 25, and the three other files are left over:
  // 28 names in all.
  EXPECT_EQ(names.size(), 25u + 3u);
  EXPECT_TRUE(fs::exists(*path));
}

// Two runs can start within one second. The second open_log must neither empty nor share the first
// file, and banner must follow the log opened last, which is why each file ends up with just its
// own line.
TEST(RunLog, SameSecondGetsANumberedNameInsteadOfTruncating) {
  TempDir dir;
  const auto first = open_log({dir.path()}, "2026-12-16_07-12-45");
  ASSERT_TRUE(first);
  banner("first run");
  const auto second = open_log({dir.path()}, "2026-12-16_07-12-45");
  ASSERT_TRUE(second);
  banner("second run");
  EXPECT_EQ(first->filename(), "quorvelgame_2026-12-16_07-12-45.log");
  EXPECT_EQ(second->filename(), "quorvelgame_2026-12-16_07-12-45_02.log");
  EXPECT_EQ(read_file(*first), "first run\n");
  EXPECT_EQ(read_file(*second), "second run\n");
  // The numbered name sorts after the plain one, so pruning still takes the older run first.
  EXPECT_LT(first->string(), second->string());
}

TEST(RunLog, UnusableBaseFallsThroughToTheNext) {
  TempDir dir;
  write_file(dir / "not_a_folder", "x");  // "logs" cannot be created below a plain file
  const auto path = open_log({dir / "not_a_folder", dir / "cwd"}, "2026-12-16_07-12-45");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->parent_path(), dir / "cwd" / "logs");
  // With no usable base left the result is empty; there is no fallback outside the given list.
  EXPECT_FALSE(open_log({dir / "not_a_folder"}, "x"));
}

TEST(RunLog, BothHandlesAppendToTheSameFile) {
  TempDir dir;
  const auto path = open_log({dir.path()}, "s");
  ASSERT_TRUE(path);
  banner("banner line");
  FileHandle layer = take_layer_file();
  ASSERT_TRUE(layer);
  std::fputs("layer line\n", layer.get());
  // stdio holds the layer's line back in its own buffer. Without the flush it would reach the file
  // after "another banner" and the expected order would break.
  std::fflush(layer.get());
  banner("another banner");
  EXPECT_EQ(read_file(*path), "banner line\nlayer line\nanother banner\n");
  EXPECT_FALSE(take_layer_file()) << "the layer handle is handed over once";
}

// Pins the exact text, including the newline at the front that sets the report off from the log
// line before it. The CrashReport cases search for these same markers.
TEST(PanicText, HasBothSectionMarkers) {
  EXPECT_EQ(panic_text(PanicInfo{"main.cpp:3:1", "crash test"}, "#0 frame"),
            "\n===== PANIC =====\npanicked at main.cpp:3:1: crash test\n===== BACKTRACE =====\n#0 "
            "frame\n");
}

// The crash report is written by a dying process, so each case runs in a child process and the
// parent reads the log it left.
class CrashReport : public ::testing::Test {
 protected:
  // In the "fast" style the child is a plain fork and goes straight on with the parent's TempDir.
  // The "threadsafe" style would run the test again from its start in a new process, which would
  // set up a TempDir of its own.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

  // Opens the log in `dir`, installs a previous hook that leaves a marker file, then the report
  // hook.
  static void arm(const fs::path& dir) {
    // Must be set before install_panic_hook, which chains to the hook it finds. The marker path is
    // captured by value because arm has returned by the time the hook runs.
    set_panic_hook([marker = dir / "previous_hook_ran"](const PanicInfo& info) {
      write_file(marker, info.message);
    });
    // A child that cannot open its log leaves with code 3, which KilledBySignal does not accept,
    // so a broken setup is not taken for the expected crash.
    if (!open_log({dir}, "crash")) std::_Exit(3);
    banner("before the crash");
    install_panic_hook();
  }

  static std::string log_of(const fs::path& dir) {
    return read_file(dir / "logs" / "quorvelgame_crash.log");
  }
};

TEST_F(CrashReport, ExplicitPanicWritesMessageAndBacktraceThenChains) {
  TempDir dir;
  EXPECT_EXIT(
      {
        arm(dir.path());
        panic("crash test");
      },
      ::testing::KilledBySignal(SIGABRT), "");
  const std::string log = log_of(dir.path());
  // rfind with position 0 matches at the very start only, so nothing may stand before the banner
  // or between it and the report.
  EXPECT_EQ(log.rfind("before the crash\n\n===== PANIC =====\n", 0), 0u) << log;
  EXPECT_NE(log.find("crash test"), std::string::npos);
  EXPECT_NE(log.find("crashlog_test.cpp"), std::string::npos)
      << "the panic names where it happened";
  EXPECT_NE(log.find("===== BACKTRACE =====\n"), std::string::npos);
  EXPECT_EQ(log.find("===== PANIC =====", log.find("===== PANIC =====") + 1), std::string::npos)
      << "the abort after a panic must not report twice";
  EXPECT_EQ(read_file(dir / "previous_hook_ran"), "crash test");
}

TEST_F(CrashReport, PanicOnAWorkerThread) {
  TempDir dir;
  EXPECT_EXIT(
      {
        arm(dir.path());
        std::thread([] { panic("worker gave up"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_NE(log_of(dir.path()).find("worker gave up"), std::string::npos);
  EXPECT_EQ(read_file(dir / "previous_hook_ran"), "worker gave up");
}

TEST_F(CrashReport, UncaughtExceptionGoesThroughTerminate) {
  TempDir dir;
  EXPECT_EXIT(
      {
        arm(dir.path());
        std::thread([] { throw std::runtime_error("nobody caught me"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  const std::string log = log_of(dir.path());
  EXPECT_NE(log.find("nobody caught me"), std::string::npos) << log;
  EXPECT_NE(log.find("===== BACKTRACE =====\n"), std::string::npos);
}

TEST_F(CrashReport, FatalSignalIsReportedAndPassedOn) {
  TempDir dir;
  // The previous handler decides how the process ends (the sanitizers exit, a plain build dies).
  EXPECT_EXIT(
      {
        arm(dir.path());
        std::raise(SIGSEGV);
      },
      [](int) { return true; }, "");
  const std::string log = log_of(dir.path());
  EXPECT_NE(log.find("fatal signal SIGSEGV"), std::string::npos) << log;
  EXPECT_NE(log.find("===== BACKTRACE =====\n"), std::string::npos);
}

// A report that cannot finish (after heap corruption its allocations can block for ever) must not
// keep a crashed process alive.
TEST_F(CrashReport, AReportThatHangsDoesNotKeepTheProcessAlive) {
  TempDir dir;
  // arm is not used because its hook returns. This one blocks for good, and pause sits in a loop
  // because it returns after a handled signal. Death by SIGALRM shows that a timer ended the stuck
  // process.
  EXPECT_EXIT(
      {
        set_panic_hook([](const PanicInfo&) {
          for (;;) pause();
        });
        if (!open_log({dir.path()}, "crash")) std::_Exit(3);
        install_panic_hook();
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGALRM), "");
  // The hook never came back, so the signal's name must have been written before the hook was
  // called.
  EXPECT_NE(log_of(dir.path()).find("fatal signal SIGSEGV"), std::string::npos);
}

// A hard exit skips destructors but must not lose what was written before it: the run log,
// standard output and other buffered files, while another thread is still logging.
TEST_F(CrashReport, AHardExitFlushesEverythingFirst) {
  // Neither text written below ends in a newline, and the 64 KiB buffer is far from full, so both
  // stay in memory until hard_exit flushes them. That buffer is static because the stream still
  // uses it at the exit.
  TempDir dir;
  EXPECT_EXIT(
      {
        if (!open_log({dir.path()}, "crash")) std::_Exit(3);
        engine::log::set_console(false);
        engine::log::add_layer(log_layer());
        if (!std::freopen((dir / "stdout.txt").c_str(), "w", stdout)) std::_Exit(4);
        static char big[1 << 16];
        std::setvbuf(stdout, big, _IOFBF, sizeof big);
        std::printf("said on standard output");
        std::FILE* other = std::fopen((dir / "profile.txt").c_str(), "w");
        if (!other) std::_Exit(5);
        std::fputs("a profile line", other);
        std::thread([] {
          // Never stops, so it competes with the closing line for the end of the log.
          for (;;) engine::log::info("worker still logging");
        }).detach();
        engine::log::info("the last line before the exit");
        hard_exit(7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(read_file(dir / "stdout.txt"), "said on standard output");
  EXPECT_EQ(read_file(dir / "profile.txt"), "a profile line");
  const std::string log = log_of(dir.path());
  EXPECT_NE(log.find("the last line before the exit"), std::string::npos);
  // Cutting at " info " removes the time in front, which differs from run to run.
  EXPECT_EQ(last_line(log).substr(last_line(log).find(" info ")),
            " info QuorvelGame client exiting with code 7")
      << "the closing line ends the log, whatever other threads still say";
}

// The crash report must be the file's last block: a line buffered or logged by another thread
// while the report is written would hide it in the middle of the file.
TEST_F(CrashReport, TheReportIsTheLastBlockWhileOthersLog) {
  TempDir dir;
  EXPECT_EXIT(
      {
        if (!open_log({dir.path()}, "crash")) std::_Exit(3);
        engine::log::set_console(false);
        engine::log::add_layer(log_layer());
        install_panic_hook();
        for (int t = 0; t < 3; ++t) {
          std::thread([] {
            for (;;) engine::log::info("worker still logging");
          }).detach();
        }
        engine::log::info("the last line before the crash");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        panic("crash while others log");
      },
      ::testing::KilledBySignal(SIGABRT), "");
  const std::string log = log_of(dir.path());
  const auto report = log.find("\n===== PANIC =====\n");
  ASSERT_NE(report, std::string::npos);
  // If the line were missing, find would return npos, the largest value, and this check would fail
  // too.
  EXPECT_LT(log.find("the last line before the crash"), report);
  const std::string tail = log.substr(report);
  EXPECT_EQ(tail.find("worker still logging"), std::string::npos) << tail.substr(0, 400);
  EXPECT_NE(tail.find("crash while others log"), std::string::npos);
  EXPECT_EQ(log.back(), '\n');
  // The marker searched for begins with its own newline, so this looks at the character before
  // that one: the log line ahead of the report has to be complete.
  EXPECT_EQ(log.substr(0, report).back(), '\n') << "no line is cut by the report";
}

}  // namespace
}  // namespace client::crashlog
