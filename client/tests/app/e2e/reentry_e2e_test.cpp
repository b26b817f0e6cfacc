// End to end: a player leaves the world through the pause menu's "Characters" and enters again,
// ten times over. Every entry builds the island, its actors and the display anew and every leave
// removes them with what they made: the client stays alive and drawing throughout, and its
// resident memory at the character list after the tenth stay stays within 40 MB of that after the
// second. (In the world it settles anywhere within some 50 MB from one stay to the next, with
// no trend, depending on which freed blocks the allocator kept; at the list, after what the
// stay made went back, it does not.)

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/e2e_pause.hpp"
#include "support/e2e_process.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

TEST_F(PauseRoad, TenRoundTripsThroughTheCharacterListKeepTheClientAliveAndItsMemoryFlat) {
  enter_world("rounds", "Rounder");
  if (HasFatalFailure()) return;

  std::vector<double> in_world, at_list;
  for (int trip = 1; trip <= 10; ++trip) {
    const std::string step = "trip-" + std::to_string(trip) + "-";
    auto menu = open_pause(step + "pause");
    ASSERT_TRUE(menu) << "trip " << trip;
    click(pause_buttons(*menu)[1]);  // "Characters"
    auto list = wait_screen(step + "list", characters(1));
    ASSERT_TRUE(list) << "trip " << trip;
    std::this_thread::sleep_for(2s);
    at_list.push_back(process_use(client_->pid()).rss_mb);
    join_again(*list, step);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(client_->wait_exit(0ms)) << "the client ended on trip " << trip << "\n"
                                          << client_log();
    // The scene is built in the frames after the screen went; let them pass.
    std::this_thread::sleep_for(3s);
    in_world.push_back(process_use(client_->pid()).rss_mb);
  }
  EXPECT_EQ(count(server_log(), "SelectCharacter"), 11u) << server_log();
  std::string line = "resident memory (MB) at the list after each stay:";
  for (double mb : at_list) line += " " + std::to_string(int(mb));
  line += "; in the world after each entry:";
  for (double mb : in_world) line += " " + std::to_string(int(mb));
  std::printf("%s\n", line.c_str());
  EXPECT_LT(at_list.back(), at_list[1] + 40.0) << line;

  client_->signal(SIGINT);
  EXPECT_EQ(client_->wait_exit(60s), 0) << read_file(dir_.path() / "client.txt");
}

}  // namespace
}  // namespace quorvel::standin
