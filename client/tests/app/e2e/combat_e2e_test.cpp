// End to end: in the world, a right click on a monster attacks it. The server hears a SetTarget
// with the attack flag, and the client shows the blow's white damage number over the monster.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "client/world/camera.hpp"
#include "engine/render/camera_math.hpp"
#include "quorvel/island.hpp"
#include "support/e2e_road.hpp"
#include "support/e2e_view.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

// Pixels that turned towards white between `before` and `now` (both crops of one area): the
// number's glyphs are antialiased, fade from their first frame and may cross the monster's name
// label, so they are rarely pure white; over sand and grass, which hold little blue, they raise
// the blue channel most. The skeleton's bones stay below the box.
bool whitened(Rgb before, Rgb now) {
  return now.b - before.b >= 35 && now.b > 150 && now.r > 170 && now.g > 170;
}

int new_white(const Image& before, const Image& now) {
  if (before.width() != now.width() || before.height() != now.height()) return 0;
  int n = 0;
  for (int y = 0; y < now.height(); ++y)
    for (int x = 0; x < now.width(); ++x) n += whitened(before.at(x, y), now.at(x, y));
  return n;
}

class Combat : public StillRoad {
 protected:
  // A quick capture of one area of the screen: a whole screenshot takes too long to catch a number
  // that fades within its one second.
  std::optional<Image> crop(const Box& b, const std::string& name) {
    const auto png = shots() / name;
    const std::string geometry = std::to_string(b.w) + "x" + std::to_string(b.h) + "+" +
                                 std::to_string(b.x) + "+" + std::to_string(b.y);
    if (!display_->run({"import", "-window", "root", "-crop", geometry, "+repage", png.string()}))
      return std::nullopt;
    return Image::load_png(png);
  }
};

TEST_F(Combat, ARightClickOnAMonsterAttacksAndShowsTheDamage) {
  enter_world("cora", "Cora");
  if (HasFatalFailure()) return;

  const engine::Transform follow = spawn_follow();
  const auto at = seen_from(follow, ground(SKELETON, 0.9f));
  const auto start = seen_from(follow, ground(SKELETON, 1.6f));
  const auto risen = seen_from(follow, ground(SKELETON, 2.8f));
  ASSERT_TRUE(at && start && risen);

  // The number's top-left corner starts 1.6 above the monster and rises 1.2 in its second; its
  // glyphs lie right of and below that corner. The box stops short of the skeleton's head, whose
  // bones move as it fights back.
  const Box above{int(start->x) - 20, int(risen->y) - 10, 110, int(start->y - risen->y) + 24};
  const auto before = crop(above, "combat-before.png");
  ASSERT_TRUE(before) << display_->last_error();

  // A click before the models are drawn may hit nothing, so it is repeated until the server hears
  // of the attack.
  const std::string heard = "SetTarget 1 \"1\" true";
  int best = 0, clicks = 0;
  auto look = [&] {
    if (const auto img = crop(above, "combat-now.png")) {
      const int n = new_white(*before, *img);
      if (n > best) {
        best = n;
        std::filesystem::copy_file(shots() / "combat-now.png", shots() / "combat-damage.png",
                                   std::filesystem::copy_options::overwrite_existing);
      }
    }
  };
  ASSERT_TRUE(eventually(
      [&] {
        ++clicks;
        const auto x = std::to_string(int(at->x)), y = std::to_string(int(at->y));
        EXPECT_TRUE(display_->run({"xdotool", "mousemove", x, y, "sleep", "0.1", "mousedown", "3",
                                   "sleep", "0.2", "mouseup", "3"}))
            << display_->last_error();
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < until) {
          if (server_log().find(heard) != std::string::npos) return true;
          look();
        }
        return false;
      },
      60s))
      << "no attack on the skeleton:\n"
      << server_log() << client_log();
  // The player strikes at once and then every second; the skeleton falls to the third blow. A
  // loaded machine may draw the first blow seconds after the request.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (best < 25 && std::chrono::steady_clock::now() < until) look();
  std::printf("attack heard after %d clicks\n", clicks);
  EXPECT_GE(best, 25) << "no white damage number over the skeleton in " << describe(above)
                      << ": at most " << best << " new near-white pixels";
  display_->screenshot(shots() / "combat-after.png");
}

}  // namespace
}  // namespace quorvel::standin
