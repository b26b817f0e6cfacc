// End to end: the road from the intro screen into the world and back out, and a lost server, as
// a player meets them (the fixture is in support/e2e_road.hpp).

#include <signal.h>

#include <gtest/gtest.h>

#include "support/e2e_road.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

// Nothing is clicked here, so the run covers only start and shutdown. Both processes must exit
// with 0, and the server's log must hold its start and stop lines with no connection between them.
TEST_F(ClientRoad, ClientInterruptedAtItsFirstScreenEndsCleanly) {
  start_client();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_screen("00-first-screen", INTRO));

  // The interrupt is sent only once the intro has been recognised on the display, so it meets a
  // client that is already drawing and not one still starting.
  client_->signal(SIGINT);
  EXPECT_EQ(client_->wait_exit(30s), 0) << read_file(dir_.path() / "client.txt");
  EXPECT_NE(client_log().find("starting"), std::string::npos) << client_log();
  EXPECT_EQ(client_log().find("panic"), std::string::npos) << client_log();
  server_->signal(SIGTERM);
  EXPECT_EQ(server_->wait_exit(10s), 0);
  // Read after the server has exited, so the stop line is already in it and the checks below judge
  // one finished text.
  const std::string log = server_log();
  EXPECT_NE(log.find("standin: listening on 127.0.0.1:" + std::to_string(port_)),
            std::string::npos);
  EXPECT_NE(log.find("standin: stopped"), std::string::npos);
  EXPECT_EQ(log.find("conn "), std::string::npos) << "nothing connects before the player asks:\n"
                                                  << log;
}

TEST_F(ClientRoad, FromTheIntroToTheWorldWithANewAccountAndCharacter) {
  start_client();
  if (HasFatalFailure()) return;

  auto intro = wait_screen("01-intro", INTRO);
  ASSERT_TRUE(intro);
  click(Widgets(*intro).menu_buttons[0]);  // "Join Server"

  auto join = wait_screen("02-join", JOIN);
  ASSERT_TRUE(join);
  // Measured on the empty screen and used again on the picture with the typed address, so both
  // checks look at the same pixels.
  const Box address = Widgets(*join).fields[0];
  EXPECT_FALSE(shows_typed_text(*join, address)) << "a new join screen starts with an empty field";
  const Box connect = Widgets(*join).menu_buttons[2];
  auto typed = fill(address, "127.0.0.1:" + std::to_string(port_), connect, "03-join-typed");
  ASSERT_TRUE(typed);
  EXPECT_TRUE(shows_typed_text(*typed, address)) << "the typed address is not shown";
  click(connect);
  // The prefix "conn 1" recurs in the waits below up to the final close, so the whole road, the
  // second login included, has to run over this one connection.
  ASSERT_TRUE(wait_request("conn 1: connected")) << server_log();

  auto login = wait_screen("04-login", LOGIN);
  ASSERT_TRUE(login);
  // The boxes are measured once and serve for typing, clicking and the notice check, which holds
  // as long as the form does not move between these steps.
  const Widgets form(*login);
  ASSERT_TRUE(fill(form.fields[0], "alba", form.menu_buttons[0], "05-login-typed"));
  // This picture replaces the one with only the account name. It holds both fields filled, and it
  // is the baseline against which the refusal notice is compared.
  typed = fill(form.fields[1], "Hunter2-pw", form.menu_buttons[0], "05-login-typed");
  ASSERT_TRUE(typed);
  EXPECT_TRUE(shows_typed_text(*typed, form.fields[0])) << "the account name is not shown";
  EXPECT_TRUE(shows_typed_text(*typed, form.fields[1])) << "the password's stars are not shown";

  // No such account yet: the server's refusal reaches the notice line and the screen stays.
  click(form.menu_buttons[0]);  // "Login"
  ASSERT_TRUE(wait_request("conn 1: Login account_name=\"alba\"")) << server_log();
  const Box notice = notice_area(form);
  ASSERT_TRUE(wait_shot(
      "06-login-refused", "a new text in the notice line below the buttons, on the login screen",
      [&](const Image& img) {
        // All three must hold in one picture: the area differs from the one before the click, it
        // has notice-coloured pixels, and the login screen is still up. A change alone could also
        // come from leaving the screen.
        return img.share_changed(*typed, notice, 40) > 0.0 &&
               img.share_near(notice, NOTICE, 40) > 0.0 && LOGIN.shown(Widgets(img));
      },
      [](const Image& img) { return Widgets(img).text(); }));

  // Nothing is typed again: the request has to carry the account name left in the form after the
  // refusal.
  click(form.menu_buttons[1]);  // "Create Account"
  ASSERT_TRUE(wait_request("conn 1: CreateAccount account_name=\"alba\"")) << server_log();
  auto list = wait_screen("07-characters-none", characters(0));
  ASSERT_TRUE(list);
  ASSERT_TRUE(wait_request("conn 1: ListCharacters")) << server_log();
  click(Widgets(*list).small_buttons[1]);  // "Create New"

  auto create = wait_screen("08-create", CREATE);
  ASSERT_TRUE(create);
  const Widgets design(*create);
  // The class buttons in order Warrior, Rogue, Priest; this server's chapel unlocks Priest, and
  // without a tavern Rogue is dimmed, so the last bright one is Priest.
  ASSERT_EQ(design.class_buttons.size(), 2u) << "Rogue is not locked: " << design.text();
  // With exactly two bright buttons, front and back are different ones. Two steps of 130 + 8 make
  // 276, so with the tolerance of 3 a distance from 273 to 279 passes, while neighbouring buttons
  // would be only 138 apart.
  const Box warrior = design.class_buttons.front(), priest = design.class_buttons.back();
  EXPECT_NEAR(priest.x - warrior.x, 2 * (130 + 8), 3)
      << "the bright buttons are not the first and the third";
  EXPECT_TRUE(coloured(*create, warrior, CHOSEN)) << "Warrior is not chosen at first";
  ASSERT_TRUE(fill(design.fields[0], "Alba", design.menu_buttons[0], "09-create-priest"));
  click(priest);
  auto designed = wait_shot(
      "09-create-priest", "Priest chosen, the name shown and a figure in the preview",
      [&](const Image& img) {
        // Checked together because the click's effects need not all show in the first screenshot
        // after it; the wait ends on a picture that has the chosen colour, the name and the figure
        // at once.
        return coloured(img, priest, CHOSEN) && shows_typed_text(img, design.fields[0]) &&
               shows_a_figure(img, design.create_preview[0]);
      },
      [&](const Image& img) { return Widgets(img).text(); });
  ASSERT_TRUE(designed);
  click(design.menu_buttons[0]);  // "Create"
  ASSERT_TRUE(wait_request("conn 1: CreateCharacter character_name=\"Alba\" class=\"Priest\""))
      << server_log();

  list = wait_screen("10-characters-one", characters(1));
  ASSERT_TRUE(list);

  // Out to the login screen and in again: the server kept the account and its character.
  click(Widgets(*list).small_buttons[4]);  // "Back"
  login = wait_screen("11-login-again", LOGIN);
  ASSERT_TRUE(login);
  {
    // The login screen is measured anew from its own picture; the boxes in the earlier form came
    // from its first showing.
    const Widgets again(*login);
    ASSERT_TRUE(fill(again.fields[0], "alba", again.menu_buttons[0], "11-login-again"));
    ASSERT_TRUE(fill(again.fields[1], "Hunter2-pw", again.menu_buttons[0], "11-login-again"));
    // Enter logs in as "Login" does (the first attempt above clicked it).
    ASSERT_TRUE(display_->key("Return")) << display_->last_error();
  }
  // A plain wait for this text would be met at once by the refused attempt, whose line is already
  // in the log. The count goes from 1 to 2 only when the Enter key has sent a second login.
  ASSERT_TRUE(eventually(
      [&] { return count(server_log(), "conn 1: Login account_name=\"alba\"") == 2; }, 30s))
      << server_log();
  list = wait_screen("12-logged-in", characters(1));
  ASSERT_TRUE(list);

  const Widgets chars(*list);
  const Box row = chars.rows[0];
  const Box preview = chars.list_preview[0];
  EXPECT_FALSE(coloured(*list, row, CHOSEN)) << "a row is selected before any click";
  click(row);
  auto selected = wait_shot(
      "13-selected", "the row selected and its character in the preview",
      [&](const Image& img) {
        // The list with no row selected is the baseline: more than 1% of the preview's inside must
        // have changed from it, besides the row's colour and the figure.
        return coloured(img, row, CHOSEN) && img.share_changed(*list, inside(preview), 24) > 0.01 &&
               shows_a_figure(img, preview);
      },
      [&](const Image& img) { return Widgets(img).text(); });
  ASSERT_TRUE(selected);

  click(chars.small_buttons[0]);  // "Join Server"
  ASSERT_TRUE(wait_request("conn 1: SelectCharacter character_name=\"Alba\"")) << server_log();
  ASSERT_TRUE(wait_screen("14-in-the-world", NO_SCREEN));

  // The requests in the order the player made them.
  const std::vector<std::string> road = {
      "conn 1: connected",
      "conn 1: Login account_name=\"alba\"",
      "conn 1: CreateAccount account_name=\"alba\"",
      "conn 1: ListCharacters",
      "conn 1: CreateCharacter character_name=\"Alba\" class=\"Priest\"",
      "conn 1: Login account_name=\"alba\"",
      "conn 1: SelectCharacter character_name=\"Alba\"",
  };
  // Each search starts just behind the previous match, so order counts and no line serves twice.
  // The second Login entry, for example, can only match a login logged after CreateCharacter, not
  // the refused one near the start.
  std::size_t at = 0;
  for (const std::string& line : road) {
    at = server_log().find(line, at);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << server_log();
    at += line.size();
  }

  // Taken before the interrupt, since the client's own exit adds a "closed" line that would fail
  // the last check. The search is for the start of the password, so a shortened copy would be
  // found too.
  const std::string log = server_log();
  EXPECT_EQ(log.find("Hunter2"), std::string::npos) << "a password reached the log:\n" << log;
  EXPECT_EQ(log.find("closed"), std::string::npos) << "the connection dropped:\n" << log;

  // A console interrupt asks for an orderly exit; the client ends well and says goodbye.
  client_->signal(SIGINT);
  EXPECT_EQ(client_->wait_exit(30s), 0) << read_file(dir_.path() / "client.txt");
  EXPECT_EQ(client_log().find("panic"), std::string::npos) << client_log();
  // The close is awaited while the server still runs, so it comes from the client's exit and not
  // from the server's stop.
  EXPECT_TRUE(wait_request("conn 1: closed", 10s)) << server_log();
  server_->signal(SIGTERM);
  EXPECT_EQ(server_->wait_exit(10s), 0);
  EXPECT_NE(server_log().find("standin: stopped"), std::string::npos);
}

// The server is stopped while the client waits at the login screen. The client must return to the
// join screen by itself, show a notice there and keep running until it is interrupted.
TEST_F(ClientRoad, ALostServerLeadsBackToTheServerChoiceWithTheReason) {
  start_client();
  if (HasFatalFailure()) return;
  auto intro = wait_screen("20-intro", INTRO);
  ASSERT_TRUE(intro);
  click(Widgets(*intro).menu_buttons[0]);  // "Join Server"
  auto join = wait_screen("21-join", JOIN);
  ASSERT_TRUE(join);
  const Widgets choice(*join);
  ASSERT_TRUE(fill(choice.fields[0], "127.0.0.1:" + std::to_string(port_), choice.menu_buttons[2],
                   "21-join"));
  click(choice.menu_buttons[2]);  // "Connect"
  ASSERT_TRUE(wait_screen("22-login", LOGIN));

  server_->signal(SIGTERM);
  // Waiting for the exit makes sure the server is really gone before the screen is judged.
  ASSERT_EQ(server_->wait_exit(10s), 0);
  const Box notice = notice_area(choice);
  auto back = wait_shot(
      "23-join-after-loss", "the join screen again with a notice",
      [&](const Image& img) {
        return JOIN.shown(Widgets(img)) && img.share_near(notice, NOTICE, 40) > 0.0;
      },
      [](const Image& img) { return Widgets(img).text(); });
  ASSERT_TRUE(back);
  // Compared with the join screen's first picture, so notice-coloured pixels that had been there
  // from the start would not pass. Only the notice area counts; the address typed since then plays
  // no part.
  EXPECT_GT(back->share_changed(*join, notice, 40), 0.0) << "the notice line did not change";

  // A wait of zero only asks whether the process has already ended.
  EXPECT_FALSE(client_->wait_exit(0ms)) << "the client ended with its server";
  client_->signal(SIGINT);
  EXPECT_EQ(client_->wait_exit(30s), 0) << read_file(dir_.path() / "client.txt");
  EXPECT_EQ(client_log().find("panic"), std::string::npos) << client_log();
}

}  // namespace
}  // namespace quorvel::standin
