/*
 * Starts the client, runs it and turns the outcome into an exit code. The crash log is set up
 * first so that the start-up facts can be written to it; then the options and asset folder are
 * worked out and passed to the windowed client. A stop signal travels from the handler through an
 * atomic to a system that asks the app to exit, so run() returns and the normal shutdown follows.
 */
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

// SIGINT and SIGTERM ask for the same orderly exit as closing the window; a second one ends the
// process at once, for a loop that no longer answers.
std::atomic<int> g_stop_signal{0};

// Does no more than store the number, as little else is allowed inside a signal handler; logging
// and the exit request wait for stop_signal_system.
void on_stop_signal(int sig) {
  g_stop_signal.store(sig);
  // The default action comes back for this signal alone: a second SIGINT ends the process, but a
  // SIGTERM after one SIGINT is still caught.
  std::signal(sig, SIG_DFL);
}

void stop_signal_system(engine::MessageWriter<engine::AppExit> exit) {
  // Reading and clearing in one step makes one signal yield one exit message, and a signal landing
  // just after is kept for the next frame.
  const int sig = g_stop_signal.exchange(0);
  if (sig == 0) return;
  engine::log::info("{} received: closing as on a close request",
                    sig == SIGTERM ? "SIGTERM" : "SIGINT");
  exit.write(engine::AppExit::success());
}

}  // namespace

int main() {
  const auto log_path = client::crashlog::init();
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);
  if (client::env_var("QUORVEL_CRASH_TEST")) client::panic("crash test");
  std::string options_outcome;
  client::Options options = client::Options::load(&options_outcome);

  const fs::path exe_dir = client::program_dir().value_or(fs::path());
  std::error_code ec;
  // The error_code overload reports a failure, such as a deleted working directory, without
  // throwing; the search then uses a relative path.
  fs::path cwd = fs::current_path(ec);
  if (ec) cwd = ".";
  const fs::path asset_root = client::find_asset_root(exe_dir, cwd);
  const std::string label = client::build_label();
  client::crashlog::banner("QuorvelGame client build " + label + " starting");
  client::crashlog::banner("exe_dir: " + exe_dir.string());
  client::crashlog::banner("asset_dir: " + asset_root.string());
  client::crashlog::banner("platform: " + platform_text());
  // The summary has to be taken before the options are moved into the setup below.
  client::crashlog::banner("options: " + options.summary() + " (" + options_outcome + ")");

  engine::App app;
  client::WindowedClient setup;
  setup.options = std::move(options);
  setup.asset_root = asset_root;
  // Without a log path the layer stays null, which stands for no open run log.
  if (log_path) setup.log_layer = client::crashlog::log_layer(client::timing_layer());
  if (auto error = client::add_windowed_client(app, std::move(setup))) {
    // Nothing can be shown without a window: say why and end with a failure code.
    const std::string text = "QuorvelGame cannot start: " + *error;
    client::crashlog::banner(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    client::closing_line(1);
    return 1;
  }
  // A signal that came during start-up is still held in the atomic and is acted on when this
  // system first runs.
  app.add_systems(engine::First, engine::system(stop_signal_system));
  app.run();
  client::close_windowed_client(app);
  client::closing_line(0);
  return 0;
}
