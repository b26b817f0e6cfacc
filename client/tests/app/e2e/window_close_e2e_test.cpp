// End to end: the window system destroys the client's window while it draws the world (as
// `xdotool windowclose` or a window manager's "destroy" does). The client must end as a close
// request ends it: exit code 0, no crash report, the run log written to its end.

#include <gtest/gtest.h>

#include <string>

#include "support/e2e_road.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

TEST_F(ClientRoad, AWindowDestroyedFromOutsideEndsTheClientAsACloseDoes) {
  enter_world("closer", "Shutter", "40-");
  if (HasFatalFailure()) return;
  const auto window = display_->find_window("^QuorvelGame \\(");
  ASSERT_TRUE(window) << display_->last_error();

  ASSERT_TRUE(display_->run({"xdotool", "windowclose", *window})) << display_->last_error();
  const std::optional<int> code = client_->wait_exit(30s);
  ASSERT_TRUE(code) << "the client still runs 30 s after its window was destroyed";
  const std::string out = read_file(dir_.path() / "client.txt");
  const std::string log = client_log();
  EXPECT_EQ(*code, 0) << out << log;
  EXPECT_EQ(out.find("panicked"), std::string::npos) << out;
  EXPECT_EQ(log.find("panicked"), std::string::npos) << log;
  // What the run wrote reached the run log, to its last line.
  EXPECT_NE(log.find("[net] connected to"), std::string::npos) << log;
  EXPECT_TRUE(!log.empty() && log.back() == '\n') << log;
}

}  // namespace
}  // namespace quorvel::standin
