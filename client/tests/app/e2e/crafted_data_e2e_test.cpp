// End to end: a server that sends hostile or broken data once the player is in the world. The
// stand-in's --crafted switch shapes what it sends; the real client must stay alive, keep its
// resident memory near what the world normally costs, write at most the rate-limited lines to its
// run log, and show the player a notice while the server is silent or leaves the player out.
// Frame times and memory are printed for the record; speed itself is measured by benchmarks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "support/e2e_road.hpp"

namespace quorvel::standin::e2e {
namespace {

using namespace std::chrono_literals;

struct Road {
  const char* name;
  const char* cases;
  std::chrono::seconds watch;  // how long the crafted data is watched after entering
  const char* notice_while;    // a log line that must come once, with the notice shown meanwhile
};

std::ostream& operator<<(std::ostream& os, const Road& r) {
  return os << r.name;
}

const Road ROADS[] = {
    {"texts_looks_out_of_place", "texts,looks,out-of-place", 20s, nullptr},
    {"houses_positions_missing_player", "houses,positions,missing-player", 20s,
     "no usable place for the own character"},
    {"keys_vendor_corpse", "keys,vendor,corpse", 20s, nullptr},
    {"silence", "silence", 42s, "has sent nothing"},
};

// Resident memory of a process in MiB, or -1.
double resident_mib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1.0;
}

// The notice line of the display, drawn in the notice red across the middle of the top.
bool shows_notice(const Image& img) {
  return img.share_near({560, 30, 800, 50}, srgb(0.9, 0.3, 0.3), 12) > 0.002;
}

class CraftedRoad : public ClientRoad, public ::testing::WithParamInterface<Road> {
 protected:
  std::vector<std::string> extra_server_args() const override {
    return {"--crafted", GetParam().cases, "--wander", "0"};
  }
  std::vector<std::string> extra_client_env() const override {
    return {"QUORVEL_AUTOLOGIN=crafty:pw-crafty:Crafty",
            "QUORVEL_ADDR=127.0.0.1:" + std::to_string(port_), "QUORVEL_PROFILE=1"};
  }
};

TEST_P(CraftedRoad, TheClientStaysAliveBoundedAndQuiet) {
  const Road road = GetParam();
  start_client();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_request("SelectCharacter character_name=\"Crafty\"", 60s)) << server_log();
  ASSERT_TRUE(wait_screen("crafted-in-the-world", NO_SCREEN));
  // The world as it normally costs once settled, just before the crafted data starts (ten
  // seconds after entering, on the server's clock).
  std::this_thread::sleep_for(7s);
  const double base_mib = resident_mib(client_->pid());
  const std::size_t log_before = client_log().size();
  const auto start = std::chrono::steady_clock::now();

  double peak_mib = base_mib;
  bool notice_seen = false;
  while (std::chrono::steady_clock::now() - start < road.watch) {
    ASSERT_FALSE(client_->wait_exit(0ms)) << "the client ended\n" << client_log();
    peak_mib = std::max(peak_mib, resident_mib(client_->pid()));
    if (road.notice_while && !notice_seen) {
      auto img = display_->screenshot(shots() / "crafted-notice.png");
      notice_seen = img && shows_notice(*img);
    }
    std::this_thread::sleep_for(500ms);
  }
  // For a person to look at: the world as the crafted data left it.
  display_->screenshot(shots() / "crafted-end.png");
  const double end_mib = resident_mib(client_->pid());
  ASSERT_FALSE(client_->wait_exit(0ms)) << "the client ended\n" << client_log();

  const std::string log = client_log();
  // Frame times from the profiler's blocks (means over two seconds) while the data came.
  std::vector<double> frame_ms;
  const std::regex block(R"(\[profile\] \d+ fps ([0-9.]+) ms)");
  const std::string watched = log.substr(std::min(log_before, log.size()));
  for (auto it = std::sregex_iterator(watched.begin(), watched.end(), block);
       it != std::sregex_iterator(); ++it)
    frame_ms.push_back(std::stod((*it)[1]));
  const double worst = frame_ms.empty() ? 0 : *std::max_element(frame_ms.begin(), frame_ms.end());
  std::printf(
      "crafted %s: resident %.0f MiB in the world, peak %.0f, end %.0f (+%.0f); frame "
      "time over %zu blocks of 2 s: worst mean %.1f ms\n",
      road.name, base_mib, peak_mib, end_mib, peak_mib - base_mib, frame_ms.size(), worst);

  // A fault, not a goal: the megabyte texts once took gigabytes.
  EXPECT_LT(peak_mib - base_mib, 300.0) << "resident memory grew from " << base_mib;

  // At most one line per cause in a minute, and none of them long.
  std::map<std::string, int> causes;
  std::istringstream lines(log);
  std::string line;
  std::size_t data_lines = 0;
  while (std::getline(lines, line)) {
    EXPECT_LT(line.size(), 2000u) << line.substr(0, 200);
    const auto at = line.find("[data] ");
    if (at == std::string::npos) continue;
    ++data_lines;
    ++causes[line.substr(at + 7, line.find(':', at) - at - 7)];
  }
  for (const auto& [cause, n] : causes) EXPECT_LE(n, 1) << cause;
  std::printf("crafted %s: %zu [data] lines, %zu causes, run log %zu bytes\n", road.name,
              data_lines, causes.size(), log.size());
  EXPECT_LT(log.size(), 512u * 1024u) << "the run log stays small";

  if (road.notice_while) {
    EXPECT_EQ(count(log, road.notice_while), 1u) << log;
    EXPECT_TRUE(notice_seen) << "the display showed the notice while it lasted\n" << log;
  }
  if (std::string(road.cases).find("out-of-place") != std::string::npos) {
    EXPECT_NE(log.find("server message outside the world ignored: GatherStart"), std::string::npos)
        << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Crafted, CraftedRoad, ::testing::ValuesIn(ROADS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::standin::e2e
