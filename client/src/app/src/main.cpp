#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "client/app/client_app.hpp"
#include "client/core/crashlog.hpp"
#include "client/core/env.hpp"
#include "client/core/options.hpp"
#include "client/core/paths.hpp"
#include "client/core/state.hpp"
#include "client/dev/profiler.hpp"
#include "engine/app/app.hpp"
#include "engine/log/log.hpp"

namespace {

namespace fs = std::filesystem;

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

// A console interrupt asks for an orderly exit instead of killing the process.
std::atomic<bool> g_interrupted{false};

void on_interrupt(int) {
  g_interrupted.store(true);
}

void interrupt_exit_system(engine::MessageWriter<engine::AppExit> exit) {
  if (g_interrupted.exchange(false)) exit.write(engine::AppExit{0});
}

}  // namespace

int main() {
  const auto log_path = client::crashlog::init();
  if (client::env_var("QUORVEL_CRASH_TEST")) client::panic("crash test");
  client::Options options = client::Options::load();

  const fs::path exe_dir = client::program_dir().value_or(fs::path());
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) cwd = ".";
  const fs::path asset_root = client::find_asset_root(exe_dir, cwd);
  const std::string label = client::build_label();
  client::crashlog::banner("QuorvelGame client build " + label + " starting");
  client::crashlog::banner("exe_dir: " + exe_dir.string());
  client::crashlog::banner("asset_dir: " + asset_root.string());
  client::crashlog::banner("platform: " + platform_text());

  engine::App app;
  client::WindowedClient setup;
  setup.options = std::move(options);
  setup.asset_root = asset_root;
  if (log_path) setup.log_layer = client::crashlog::log_layer(client::timing_layer());
  if (auto error = client::add_windowed_client(app, std::move(setup))) {
    // Nothing can be shown without a window: say why and end with a failure code.
    const std::string text = "QuorvelGame cannot start: " + *error;
    client::crashlog::banner(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
  }
  std::signal(SIGINT, on_interrupt);
  app.add_systems(engine::First, engine::system(interrupt_exit_system));
  app.run();
  client::close_windowed_client(app);
  return 0;
}
