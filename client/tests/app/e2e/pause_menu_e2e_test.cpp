// End to end: in the world Escape opens the pause menu; "Characters" leaves the world for the
// character list, from which the same character enters again; "Quit Game" logs out and ends the
// client with code 0.

#include <gtest/gtest.h>

#include "support/e2e_pause.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

TEST_F(PauseRoad, CharactersLeavesTheWorldAndQuitEndsTheClient) {
  enter_world("pia", "Pia");
  if (HasFatalFailure()) return;

  auto menu = open_pause("pause-open");
  ASSERT_TRUE(menu);
  const std::vector<Box> buttons = pause_buttons(*menu);
  for (std::size_t i = 1; i < buttons.size(); ++i) EXPECT_GT(buttons[i].y, buttons[i - 1].y);

  click(buttons[1]);  // "Characters"
  EXPECT_TRUE(wait_request("LeaveWorld")) << server_log();
  auto list = wait_screen("back-at-the-list", characters(1));
  ASSERT_TRUE(list);

  // The same character enters again.
  join_again(*list, "");
  if (HasFatalFailure()) return;
  EXPECT_EQ(count(server_log(), "SelectCharacter"), 2u) << server_log();

  menu = open_pause("pause-open-again");
  ASSERT_TRUE(menu);
  click(pause_buttons(*menu)[4]);  // "Quit Game"
  const std::optional<int> code = client_->wait_exit(30s);
  ASSERT_TRUE(code) << "the client did not end\n" << client_log();
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(count(server_log(), "Logout"), 1u) << server_log();
}

}  // namespace
}  // namespace quorvel::standin
