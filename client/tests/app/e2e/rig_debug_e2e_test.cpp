// End to end: a developer checking a rig. With the test model and the frozen rig debugger switched
// on, the automatic log-in walks into the world, the test model stands and plays beside the
// player, the hint shows the frozen time and the bones are drawn over the characters.

#include <gtest/gtest.h>

#include "support/e2e_road.hpp"

namespace quorvel::standin::e2e {
namespace {

using namespace std::chrono_literals;

constexpr Rgb HINT = srgb(1.0, 0.9, 0.4);

// The hint line across the top, from 38 % of the width.
const Box HINT_AREA{SCREEN_W * 38 / 100, 4, 700, 24};
// The player in the middle of the close follow camera's view; the campfire stays outside.
const Box PLAYER{SCREEN_W / 2 - 150, SCREEN_H / 2 - 300, 300, 450};

// Pixels of the thin bone lines as the window shows them (a little darker than drawn): light blue
// for the left side, orange for the right one.
int count(const Image& img, const Box& b, bool (*pick)(Rgb)) {
  int n = 0;
  for (int y = b.y; y < b.y + b.h; ++y)
    for (int x = b.x; x < b.x + b.w; ++x) n += pick(img.at(x, y)) ? 1 : 0;
  return n;
}
bool left_blue(Rgb c) {
  return c.b > 170 && c.b > c.r + 70 && c.g > 120;
}
bool right_orange(Rgb c) {
  return c.r > 205 && c.g > 100 && c.g < 140 && c.b < 70;
}

TEST_F(ClientRoad, TheFrozenRigDebuggerDrawsBonesBesideTheTestModel) {
  start_client(
      {"QUORVEL_AUTOLOGIN=rigger:pw:Rig", "QUORVEL_ADDR=127.0.0.1:" + std::to_string(port_),
       "QUORVEL_YBOT=", "QUORVEL_RIGDBG=freeze", "QUORVEL_POSE_T=0.5", "QUORVEL_ZOOM=0.25"});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_request("SelectCharacter character_name=\"Rig\"", 60s)) << server_log();

  const auto bones = [](const Image& img) {
    return img.share_near(HINT_AREA, HINT, 40) > 0.01 && count(img, PLAYER, left_blue) > 3 &&
           count(img, PLAYER, right_orange) > 3;
  };
  ASSERT_TRUE(wait_shot("rig-frozen", "the hint and both sides' bone lines over the player", bones,
                        [](const Image& img) {
                          return "hint " + std::to_string(img.share_near(HINT_AREA, HINT, 40)) +
                                 ", " + std::to_string(count(img, PLAYER, left_blue)) +
                                 " left bone pixels, " +
                                 std::to_string(count(img, PLAYER, right_orange)) +
                                 " right bone pixels";
                        }));

  // The test model beside the player, its own clip wired once its scene is in the world.
  ASSERT_TRUE(eventually(
      [&] { return client_log().find("[dev] ybot wired: player=") != std::string::npos; }, 30s))
      << client_log();
  const std::string log = client_log();
  EXPECT_NE(log.find("[dev] ybot test-spawn at ["), std::string::npos) << log;
  EXPECT_EQ(log.find("[dev] ybot test-spawn at [", log.find("[dev] ybot test-spawn at [") + 1),
            std::string::npos)
      << "spawned once";
}

}  // namespace
}  // namespace quorvel::standin::e2e
