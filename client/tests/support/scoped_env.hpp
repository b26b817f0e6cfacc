/*
 * Each call to set() records the variable's previous state before changing it, and the destructor
 * replays those records, so one object can cover several variables.
 */
#pragma once
// Sets or unsets environment variables for one scope and puts the old values back.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace client::testing {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const char* name, const std::optional<std::string>& value) {
    if (const char* old = std::getenv(name)) {
      saved_.emplace_back(name, std::string(old));
    } else {
      // An empty optional marks a variable that did not exist, so it is unset again, not left as
      // an empty string.
      saved_.emplace_back(name, std::nullopt);
    }
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // Newest first, so a name set twice ends at its oldest value: 1 changed to 2, then 3, saves 1
    // and 2, and restores 2, then 1.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace client::testing
