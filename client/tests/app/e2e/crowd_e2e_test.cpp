// End to end: the stand-in fills the plaza with 200 other players in full gear and 700 monsters,
// all moving, from the first snapshot on; the client lives among them for a minute and keeps
// drawing.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/e2e_process.hpp"
#include "support/e2e_road.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

class CrowdRoad : public ClientRoad {
 protected:
  std::vector<std::string> extra_server_args() const override { return {"--crowd", "200,700,0"}; }
};

TEST_F(CrowdRoad, TheClientLivesAMinuteAmongTwoHundredPlayersAndSevenHundredMonsters) {
  enter_world("crowd", "Watcher");
  if (HasFatalFailure()) return;

  auto last = display_->screenshot(shots() / "crowd-0.png");
  ASSERT_TRUE(last) << display_->last_error();
  const ProcessUse start = process_use(client_->pid());
  const auto began = std::chrono::steady_clock::now();
  int changed = 0, shots_taken = 0;
  for (int i = 1; std::chrono::steady_clock::now() - began < 60s; ++i) {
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
  std::printf("crowd: %.0f s, resident %.0f MB -> %.0f MB, %.0f %% of a core\n", secs, start.rss_mb,
              end.rss_mb, 100.0 * (end.cpu_s - start.cpu_s) / secs);
  EXPECT_GE(changed, shots_taken - 1) << "the picture stood still";

  client_->signal(SIGINT);
  EXPECT_EQ(client_->wait_exit(60s), 0) << read_file(dir_.path() / "client.txt");
}

}  // namespace
}  // namespace quorvel::standin
