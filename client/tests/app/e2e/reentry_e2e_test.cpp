// End to end: a player leaves the world through the pause menu's "Characters" and enters again,
// ten times over. Every entry builds the island, its actors and the display anew and every leave
// removes them with what they made: the client stays alive and drawing throughout, and its
// resident memory after the tenth entry stays within 40 MB of that after the second.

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

  std::vector<double> resident;
  for (int trip = 1; trip <= 10; ++trip) {
    const std::string step = "trip-" + std::to_string(trip) + "-";
    auto menu = open_pause(step + "pause");
    ASSERT_TRUE(menu) << "trip " << trip;
    click(pause_buttons(*menu)[1]);  // "Characters"
    auto list = wait_screen(step + "list", characters(1));
    ASSERT_TRUE(list) << "trip " << trip;
    join_again(*list, step);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(client_->wait_exit(0ms)) << "the client ended on trip " << trip << "\n"
                                          << client_log();
    // The scene is built in the frames after the screen went; let them pass.
    std::this_thread::sleep_for(3s);
    resident.push_back(process_use(client_->pid()).rss_mb);
  }
  EXPECT_EQ(count(server_log(), "SelectCharacter"), 11u) << server_log();
  std::string line = "resident memory after each entry (MB):";
  for (double mb : resident) line += " " + std::to_string(int(mb));
  std::printf("%s\n", line.c_str());
  EXPECT_LT(resident.back(), resident[1] + 40.0) << line;

  client_->signal(SIGINT);
  EXPECT_EQ(client_->wait_exit(60s), 0) << read_file(dir_.path() / "client.txt");
}

}  // namespace
}  // namespace quorvel::standin
