// End to end: the developer switches. With the automatic log-in the client walks from the intro
// into the world against the stand-in without any input, opens the windows it is told to, and the
// profiler writes its blocks; the password is written nowhere.

#include <gtest/gtest.h>

#include "support/e2e_road.hpp"
#include "support/e2e_windows.hpp"

namespace quorvel::standin::e2e {
namespace {

using namespace std::chrono_literals;

const std::string PASSWORD = "pw-Kept-Secret-7";

TEST_F(ClientRoad, AutomaticLogInEntersTheWorldWithTheInventoryOpenAndProfiles) {
  start_client({"QUORVEL_AUTOLOGIN=dev:" + PASSWORD + ":Ada",
                "QUORVEL_ADDR=127.0.0.1:" + std::to_string(port_), "QUORVEL_OPEN=inventory",
                "QUORVEL_PROFILE=1"});
  if (HasFatalFailure()) return;

  // No click and no key: the requests a player's road would send, in that order.
  ASSERT_TRUE(wait_request("SelectCharacter character_name=\"Ada\"", 60s)) << server_log();
  const std::string requests = server_log();
  const auto at = [&](const std::string& what) { return requests.find(what); };
  ASSERT_NE(at("CreateAccount account_name=\"dev\""), std::string::npos) << requests;
  EXPECT_LT(at("CreateAccount"), at("Login account_name=\"dev\"")) << requests;
  EXPECT_LT(at("Login"), at("CreateCharacter character_name=\"Ada\" class_name=\"Warrior\""))
      << requests;
  EXPECT_EQ(count(requests, "SelectCharacter"), 1u) << requests;

  // The inventory's fifteen slots, built once the player's data has come.
  ASSERT_TRUE(wait_shot(
      "auto-in-the-world", "the world with the inventory window open and no front-end screen",
      [](const Image& img) {
        return NO_SCREEN.shown(Widgets(img)) && INVENTORY_WINDOW.shown(img) &&
               INVENTORY_WINDOW.slots(img).size() == 15;
      },
      [](const Image& img) {
        return Widgets(img).text() + ", inventory title bar " +
               describe(img.dominant(INVENTORY_WINDOW.title())) + ", " +
               std::to_string(INVENTORY_WINDOW.slots(img).size()) + " slots";
      }));

  // The first block comes 2 seconds after the profiler starts; its system lines name the
  // client's own systems.
  const fs::path profile = dir_.path() / "profile.txt";
  EXPECT_TRUE(eventually(
      [&] {
        const std::string text = read_file(profile);
        return text.find(" fps ") != std::string::npos &&
               text.find("x frame_limiter\n") != std::string::npos;
      },
      30s))
      << read_file(profile);
  const std::string lines = read_file(profile);
  EXPECT_EQ(lines.rfind("[profile] ", 0), 0u) << lines;
  EXPECT_NE(lines.find(" ms total "), std::string::npos) << lines;
  EXPECT_NE(lines.find(" us  render/"), std::string::npos) << "per-pass render times\n" << lines;

  const std::string log = client_log();
  EXPECT_NE(log.find("[dev] auto-connecting to 127.0.0.1:" + std::to_string(port_)),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[profile] "), std::string::npos) << "the blocks also go to the run log";
  EXPECT_EQ(log.find(PASSWORD), std::string::npos) << "the run log holds the password";
  EXPECT_EQ(lines.find(PASSWORD), std::string::npos) << "profile.txt holds the password";
  EXPECT_EQ(read_file(dir_.path() / "client.txt").find(PASSWORD), std::string::npos)
      << "standard output or error holds the password";
}

}  // namespace
}  // namespace quorvel::standin::e2e
