// End to end: the run log of a play-through reads as its story. A player joins the stand-in, is
// refused a log-in, creates the account and a character, enters the world and ends the program
// with SIGTERM, which closes it as a close request does: exit code 0 and a closing line that says
// so, last in the file.

#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_road.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

// The parts that are missing from `log` or out of order, for the failure message.
std::string story_gaps(const std::string& log, const std::vector<std::string>& parts) {
  std::string gaps;
  // Each search starts at `at`, just past the last part found, which is what enforces the order.
  // With the log "b a" and the parts "a", "b", "a" is found at 2 and `at` becomes 3, so "b" is
  // reported although it stands earlier.
  std::size_t at = 0;
  for (const std::string& part : parts) {
    const auto found = log.find(part, at);
    if (found == std::string::npos) {
      gaps += "missing or out of order: " + part + "\n";
      // `at` stays put after a gap, so one absent part doesn't make the later ones fail too, and
      // the message names just the real gaps.
      continue;
    }
    // Skipping the whole match keeps one line from serving two parts: "state: Intro" is also the
    // start of "state: Intro -> JoinServer", and each needs its own place in the log.
    at = found + part.size();
  }
  return gaps;
}

// Drops one trailing newline, then keeps what follows the last one left: "a\nb\n" gives "b".
// Without any newline, `rfind` returns npos, and npos + 1 wraps to 0, so the whole text comes
// back; empty text gives an empty line.
std::string last_line(const std::string& text) {
  std::string_view t = text;
  if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
  return std::string(t.substr(t.rfind('\n') + 1));
}

// Each input waits for proof that the one before took effect: a screen, a request at the server or
// a line in the client's log. The waits are ASSERTs because later clicks use positions read from
// the awaited picture.
TEST_F(ClientRoad, ThePlayThroughsRunLogReadsAsItsStory) {
  start_client();
  // A fatal failure inside a helper returns from that helper only, so the test has to stop itself
  // here.
  if (HasFatalFailure()) return;
  auto intro = wait_screen("story-intro", INTRO);
  ASSERT_TRUE(intro);
  click(Widgets(*intro).menu_buttons[0]);  // "Join Server"
  auto join = wait_screen("story-join", JOIN);
  ASSERT_TRUE(join);
  const Widgets choice(*join);
  ASSERT_TRUE(fill(choice.fields[0], "127.0.0.1:" + std::to_string(port_), choice.menu_buttons[2],
                   "story-join-typed"));
  click(choice.menu_buttons[2]);  // "Connect"
  auto login = wait_screen("story-login", LOGIN);
  ASSERT_TRUE(login);
  const Widgets form(*login);
  ASSERT_TRUE(fill(form.fields[0], "teller", form.menu_buttons[0], "story-login-typed"));
  ASSERT_TRUE(fill(form.fields[1], "story-pw", form.menu_buttons[0], "story-login-typed"));
  click(form.menu_buttons[0]);  // "Login": the stand-in knows no such account yet
  ASSERT_TRUE(wait_request("Login account_name=\"teller\"")) << server_log();
  // The server's record shows only that the request arrived; the client logs the refusal later, so
  // this is polled separately.
  ASSERT_TRUE(eventually(
      [&] { return client_log().find("[net] refused: LoginFail") != std::string::npos; }, 30s))
      << client_log();
  ASSERT_TRUE(hover("story-login-refused", form.menu_buttons[1]));
  // The refusal leaves the log-in form up, so the positions in `form` still hold and the name and
  // password typed above are used again.
  click(form.menu_buttons[1]);  // "Create Account"
  auto list = wait_screen("story-characters-none", characters(0));
  ASSERT_TRUE(list);
  click(Widgets(*list).small_buttons[1]);  // "Create New"
  auto create = wait_screen("story-create", CREATE);
  ASSERT_TRUE(create);
  const Widgets design(*create);
  ASSERT_TRUE(fill(design.fields[0], "Sage", design.menu_buttons[0], "story-create-typed"));
  click(design.menu_buttons[0]);  // "Create"
  list = wait_screen("story-characters-one", characters(1));
  ASSERT_TRUE(list);
  // The widgets are read afresh because the earlier picture of this screen had no character row to
  // click.
  const Widgets chars(*list);
  click(chars.rows[0]);
  // Joining before the row shows as chosen could act on no selection.
  ASSERT_TRUE(wait_shot(
      "story-selected", "the row selected",
      [&](const Image& img) { return coloured(img, chars.rows[0], CHOSEN); },
      [](const Image& img) { return Widgets(img).text(); }));
  click(chars.small_buttons[0]);  // "Join Server"
  ASSERT_TRUE(wait_screen("story-in-the-world", NO_SCREEN));
  // The menus can be gone before the player has arrived. A signal sent in between could leave the
  // arrival line out of the story checked below.
  ASSERT_TRUE(
      eventually([&] { return client_log().find("world: arrived at") != std::string::npos; }, 30s))
      << client_log();

  client_->signal(SIGTERM);
  const std::optional<int> code = client_->wait_exit(30s);
  ASSERT_TRUE(code) << "the client still runs 30 s after SIGTERM";
  // Read after the exit, so that the lines written while closing are included.
  const std::string log = client_log();
  EXPECT_EQ(*code, 0) << log;
  // Parts match anywhere in a line and other lines may lie between them. Comparing with "" makes a
  // failure print the list of gaps.
  EXPECT_EQ(story_gaps(log,
                       {
                           "QuorvelGame client build C162S62 starting",
                           "options: fullscreen false, vsync false, frame_limit 240",
                           "state: Intro",
                           "window: 1920x1080 logical",
                           "renderer: OpenGL back end; vendor",
                           "state: Intro -> JoinServer",
                           "[net] connecting to 127.0.0.1:" + std::to_string(port_),
                           "[net] connected to 127.0.0.1:" + std::to_string(port_),
                           "state: JoinServer -> Login",
                           "[net] refused: LoginFail",
                           "state: Login -> Characters",
                           "state: Characters -> CreateCharacter",
                           "state: CreateCharacter -> Characters",
                           "state: Characters -> Game",
                           "world: entering as \"Sage\" (account \"teller\")",
                           "ui scale: 1.30",
                           "world: arrived at (",
                           "SIGTERM received: closing as on a close request",
                           "world: left after",
                           "QuorvelGame client exiting with code 0",
                       }),
            "")
      << log;
  // The story shows that the closing line comes after the rest; this shows that nothing follows
  // it.
  EXPECT_NE(last_line(log).find(" info QuorvelGame client exiting with code 0"), std::string::npos)
      << "the closing line ends the log:\n"
      << log;
  EXPECT_EQ(log.find("gear_walk"), std::string::npos)
      << "dressing diagnostics are written only when asked for";
  EXPECT_EQ(log.find("story-pw"), std::string::npos) << "the password is never written";
}

}  // namespace
}  // namespace quorvel::standin
