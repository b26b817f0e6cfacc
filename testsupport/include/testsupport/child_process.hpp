#pragma once

// Test helpers that start the stand-in server and the client as child processes. A child is always
// ended and reaped by its owner; every wait is bounded.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class Child {
 public:
  // Starts argv[0] with the current environment, `env` ("NAME=value") added or replacing and the
  // variables named in `unset` removed, in `cwd`, with standard output and error appended to
  // `output`. Nothing when the start failed.
  static std::optional<Child> spawn(const std::vector<std::string>& argv,
                                    const std::vector<std::string>& env,
                                    const std::filesystem::path& cwd,
                                    const std::filesystem::path& output,
                                    const std::vector<std::string>& unset = {});
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  ~Child();  // SIGTERM, then SIGKILL when it has not ended within 5 seconds

  void signal(int sig) const;
  // The process id while it runs (and until it is reaped).
  pid_t pid() const { return pid_; }
  // The exit code, or 128 + the signal that ended it; nothing while it still runs after `bound`.
  std::optional<int> wait_exit(std::chrono::milliseconds bound);

 private:
  explicit Child(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A fresh directory under the system's temporary folder, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);

// Polls until `pred` holds or `bound` has passed.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace testsupport
