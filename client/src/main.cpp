/*
 * Sets up the crash log, loads the options, finds the asset folder and logs four startup lines,
 * then returns 0.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include "crashlog.hpp"
#include "env.hpp"
#include "options.hpp"
#include "paths.hpp"
#include "state.hpp"

namespace {

// A variable counts as set when it exists and its value is valid text.
bool env_set(const char* name) { return client::env_var(name).has_value(); }

// Reports the target the program was built for, not the machine it runs on: an x86_64 build under
// emulation on an ARM machine still gives "x86_64".
std::string platform_text() {
#if defined(_WIN32)
  const char* os = "windows";
#elif defined(__APPLE__)
  const char* os = "macos";
#else
  const char* os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  const char* arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  const char* arch = "aarch64";
#else
  const char* arch = "unknown";
#endif
  return std::string(os) + " " + arch;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const auto log_path = client::crashlog::init();
  // Must follow init, so that the test panic happens with the crash log set up. The value is not
  // looked at: "0" triggers it too.
  if (env_set("QUORVEL_CRASH_TEST")) client::panic("crash test");
  const client::Options options = client::Options::load();
  const fs::path exe_dir = client::program_dir().value_or(fs::path());
  // With an error code, current_path reports failure instead of throwing, and "." stands in for
  // the directory.
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  const fs::path asset_root = client::find_asset_root(exe_dir, ec ? fs::path(".") : cwd);
  const std::string label = client::build_label();
  client::crashlog::banner("QuorvelGame client build " + label + " starting");
  client::crashlog::banner("exe_dir: " + exe_dir.string());
  client::crashlog::banner("asset_dir: " + asset_root.string());
  client::crashlog::banner("platform: " + platform_text());
  (void)log_path;
  (void)options;
  return 0;
}
