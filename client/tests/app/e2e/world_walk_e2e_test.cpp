// End to end in the world: the road ends on the island, and holding W walks the player there.

#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/e2e_road.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

// Share of the picture (sampled every 4th pixel) that looks like grass.
double grass_share(const Image& img) {
  int grass = 0, all = 0;
  for (int y = 0; y < img.height(); y += 4)
    for (int x = 0; x < img.width(); x += 4) {
      const Rgb c = img.at(x, y);
      grass += c.g > c.r + 15 && c.g > c.b + 15;
      ++all;
    }
  return all ? double(grass) / all : 0.0;
}

std::string grass_text(const Image& img) {
  return "grass share " + std::to_string(grass_share(img));
}

TEST_F(ClientRoad, TheRoadEndsOnTheIslandAndHoldingWWalks) {
  enter_world("walker", "Rover", "30-");
  if (HasFatalFailure()) return;

  // The lit island around the plaza, once its textures are in.
  auto island = wait_shot(
      "31-island", "the island's grass filling a good part of the window",
      [](const Image& img) { return grass_share(img) > 0.25; }, grass_text);
  ASSERT_TRUE(island);

  ASSERT_TRUE(display_->run({"xdotool", "keydown", "w"})) << display_->last_error();
  ASSERT_TRUE(wait_request(": Move (")) << server_log();
  // The camera follows the walking player, so the ground slides through the picture.
  auto moved = wait_shot(
      "32-walking", "the picture changed while W is held",
      [&](const Image& img) { return img.share_changed(*island, img.whole(), 24) > 0.2; },
      [&](const Image& img) {
        return "changed " + std::to_string(img.share_changed(*island, img.whole(), 24));
      });
  ASSERT_TRUE(display_->run({"xdotool", "keyup", "w"})) << display_->last_error();
  ASSERT_TRUE(moved);

  // One Move to walk off, one to stop: sent on change only, not once per frame.
  ASSERT_TRUE(eventually([&] { return count(server_log(), ": Move (") >= 2; }, 10s))
      << server_log();
  std::this_thread::sleep_for(500ms);
  const std::string log = server_log();
  EXPECT_EQ(count(log, ": Move ("), 2u) << log;
  EXPECT_NE(log.find(": Move (-0.707107, -0.707107)"), std::string::npos) << log;
  EXPECT_NE(log.find(": Move (0, 0)"), std::string::npos) << log;

  client_->signal(SIGINT);
  EXPECT_EQ(client_->wait_exit(30s), 0) << read_file(dir_.path() / "client.txt");
}

}  // namespace
}  // namespace quorvel::standin
