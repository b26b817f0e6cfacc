// End to end: the stand-in fills the plaza with a crowd of other players in full gear, monsters and
// corpses, all moving, from the first snapshot on (or lets it come and go, or keeps changing its
// house list); the client lives among them, keeps drawing and reports its frame rate.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_process.hpp"
#include "support/e2e_road.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

struct Crowd {
  const char* name;
  std::vector<std::string> server_args;
  std::chrono::seconds stay;
};

void PrintTo(const Crowd& c, std::ostream* os) {
  *os << c.name;
}

class CrowdRoad : public ClientRoad, public ::testing::WithParamInterface<Crowd> {
 protected:
  std::vector<std::string> extra_server_args() const override { return GetParam().server_args; }
};

// The profiler's frame rate and frame time over the blocks it wrote: "[profile] N fps M ms | ...".
struct Pace {
  int blocks = 0;
  double fps = 0.0, worst_ms = 0.0;
};
Pace profiled_pace(const std::string& text) {
  Pace p;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    double fps = 0.0, ms = 0.0;
    if (std::sscanf(line.c_str(), "[profile] %lf fps %lf ms", &fps, &ms) != 2) continue;
    ++p.blocks;
    p.fps += fps;
    p.worst_ms = std::max(p.worst_ms, ms);
  }
  if (p.blocks > 0) p.fps /= p.blocks;
  return p;
}

TEST_P(CrowdRoad, TheClientLivesAmongThemAndKeepsDrawing) {
  const Crowd& crowd = GetParam();
  // The automatic log-in walks into the world; the profiler writes the frame rate every 2 s.
  start_client({"QUORVEL_AUTOLOGIN=crowd:crowd-pw:Watcher",
                "QUORVEL_ADDR=127.0.0.1:" + std::to_string(port_), "QUORVEL_PROFILE=1"});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_request("SelectCharacter character_name=\"Watcher\"", 60s)) << server_log();
  auto last = wait_screen("crowd-0", NO_SCREEN);
  ASSERT_TRUE(last);

  const std::string profile_before = read_file(dir_.path() / "profile.txt");
  const ProcessUse start = process_use(client_->pid());
  const auto began = std::chrono::steady_clock::now();
  int changed = 0, shots_taken = 0;
  for (int i = 1; std::chrono::steady_clock::now() - began < crowd.stay; ++i) {
    std::this_thread::sleep_for(5s);
    const std::optional<int> ended = client_->wait_exit(0ms);
    ASSERT_FALSE(ended) << "the client ended with " << *ended << " after "
                        << std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::steady_clock::now() - began)
                               .count()
                        << " s in the crowd\n"
                        << read_file(dir_.path() / "client.txt") << client_log();
    auto img = display_->screenshot(shots() / ("crowd-" + std::to_string(i) + ".png"));
    ASSERT_TRUE(img) << display_->last_error();
    ++shots_taken;
    // The crowd walks, so a picture that stays the same means the client stopped drawing.
    if (img->share_changed(*last, img->whole(), 24) > 0.001) ++changed;
    last = std::move(img);
  }
  const ProcessUse end = process_use(client_->pid());
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const Pace pace =
      profiled_pace(read_file(dir_.path() / "profile.txt").substr(profile_before.size()));
  std::printf(
      "%s: %.0f s, %.1f frames drawn a second (worst 2 s mean frame %.0f ms), resident %.0f MB "
      "-> %.0f MB, %.0f %% of a core\n",
      crowd.name, secs, pace.fps, pace.worst_ms, start.rss_mb, end.rss_mb,
      100.0 * (end.cpu_s - start.cpu_s) / secs);
  EXPECT_GE(changed, shots_taken - 1) << "the picture stood still";
  EXPECT_GE(pace.blocks, int(crowd.stay / 2s) / 3)
      << "the profiler stopped writing: the client's frames stopped";

  client_->signal(SIGINT);
  EXPECT_EQ(client_->wait_exit(60s), 0) << read_file(dir_.path() / "client.txt");
}

// A few seconds of a crowd are enough to find a frame that cannot be drawn; the largest crowd and
// the churning ones run longer, as a player would stay among them.
INSTANTIATE_TEST_SUITE_P(
    Crowds, CrowdRoad,
    ::testing::Values(
        Crowd{"players_and_monsters", {"--crowd", "200,700,0"}, 60s},
        Crowd{"full_gear_monsters_and_corpses", {"--crowd", "500,1500,100"}, 60s},
        // 500 players present for 4 s, gone for 4 s, back with new ids.
        Crowd{"appearing_and_vanishing", {"--crowd", "500,0,0", "--crowd-cycle", "4"}, 40s},
        // A house put up or taken down every 0.3 s: some 80 changes of the house list.
        Crowd{"house_list_changing", {"--crowd", "20,20,0", "--house-churn", "0.3"}, 30s}),
    [](const ::testing::TestParamInfo<Crowd>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::standin
