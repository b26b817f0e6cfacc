// The stand-in game server: a small in-memory server on a loopback port for tests and local runs.
//
//   quorvel_standin_server [--port N] [--log FILE] [--port-file FILE] [--quit-after SECONDS]
//                          [--wander UNITS] [--crowd P,M,C] [--crowd-ramp SECONDS]
//                          [--crowd-cycle SECONDS] [--house-churn SECONDS] [--admin ACCOUNT]
//                          [--crafted CASE,...]
//
// --port 0 picks a free port; --port-file writes the port that was bound. Every request is logged
// as one line on standard output (and appended to --log), never with a password.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server_loop.hpp"

namespace {

std::atomic<bool> g_stop{false};

void on_signal(int) {
  g_stop.store(true);
}

int usage(const char* why) {
  std::fprintf(stderr,
               "standin: %s\nusage: quorvel_standin_server [--port N] [--log FILE] "
               "[--port-file FILE] [--quit-after SECONDS] [--wander UNITS]\n"
               "       [--crowd PLAYERS,MONSTERS,CORPSES] [--crowd-ramp SECONDS] "
               "[--crowd-cycle SECONDS] [--house-churn SECONDS] [--admin ACCOUNT]\n"
               "       [--crafted CASE,...]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long port = 25000;
  double quit_after = 24.0 * 3600.0;
  const char* log_path = nullptr;
  const char* port_file = nullptr;
  quorvel::standin::GameConfig config;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage("missing value after an option");
    const char* value = argv[++i];
    char* end = nullptr;
    if (arg == "--port") {
      port = std::strtol(value, &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return usage("bad port");
    } else if (arg == "--quit-after") {
      quit_after = std::strtod(value, &end);
      if (*end != '\0' || !(quit_after > 0.0) || quit_after > 7.0 * 24 * 3600) {
        return usage("bad --quit-after");
      }
    } else if (arg == "--wander") {
      // How far monsters stray from home; 0 keeps them still, for tests that click them.
      const double radius = std::strtod(value, &end);
      if (*end != '\0' || !(radius >= 0.0) || radius > 50.0) return usage("bad --wander");
      config.monsters.wander_radius = static_cast<float>(radius);
    } else if (arg == "--crowd") {
      if (!quorvel::standin::parse_crowd(value, config.crowd)) return usage("bad --crowd");
    } else if (arg == "--crowd-ramp" || arg == "--crowd-cycle" || arg == "--house-churn") {
      const double secs = std::strtod(value, &end);
      if (*end != '\0' || !(secs >= 0.0) || secs > 24.0 * 3600) return usage("bad seconds");
      if (arg == "--crowd-ramp")
        config.crowd.ramp_secs = secs;
      else if (arg == "--crowd-cycle")
        config.crowd.cycle_secs = secs;
      else
        config.house_churn_secs = secs;
    } else if (arg == "--crafted") {
      // Tests only: hostile or broken data after world entry (crafted.hpp names the cases).
      if (!quorvel::standin::parse_crafted(value, config.crafted)) return usage("bad --crafted");
    } else if (arg == "--admin") {
      // The account of that name, once created, may use the administrators' requests.
      if (!quorvel::standin::valid_name(value)) return usage("bad --admin");
      config.admin_account = value;
    } else if (arg == "--log") {
      log_path = value;
    } else if (arg == "--port-file") {
      port_file = value;
    } else {
      return usage("unknown option");
    }
  }

  std::FILE* log_file = nullptr;
  if (log_path && !(log_file = std::fopen(log_path, "a"))) return usage("cannot open the log file");
  auto sink = [log_file](std::string_view line) {
    for (std::FILE* f : {stdout, log_file}) {
      if (!f) continue;
      std::fwrite(line.data(), 1, line.size(), f);
      std::fputc('\n', f);
      std::fflush(f);
    }
  };

  // Before the port is known to anyone: a stop asked for right after start must still be orderly.
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  auto opened = quorvel::standin::ServerLoop::open(static_cast<std::uint16_t>(port), sink, config);
  if (auto* err = std::get_if<std::string>(&opened)) {
    std::fprintf(stderr, "standin: %s\n", err->c_str());
    return 1;
  }
  auto& server = std::get<0>(opened);
  if (port_file) {
    // Written aside and renamed, so a reader never sees half a number.
    const std::string tmp = std::string(port_file) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return usage("cannot write the port file");
    std::fprintf(f, "%u\n", server->port());
    std::fclose(f);
    if (std::rename(tmp.c_str(), port_file) != 0) return usage("cannot write the port file");
  }
  sink("standin: listening on 127.0.0.1:" + std::to_string(server->port()));
  server->run(g_stop, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(quit_after)));
  sink("standin: stopped");
  server.reset();
  if (log_file) std::fclose(log_file);
  return 0;
}
