// End to end: the stand-in's administrator opens the Admin window from the display's button,
// grants a gold coin that the purse then shows, and raises the run speed, after which the server
// moves the character further in the same time; a player who is no administrator sees no Admin
// button; the Tune window makes the held sword longer in the world.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "support/e2e_road.hpp"
#include "support/e2e_view.hpp"
#include "support/e2e_windows.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

// The display's top-right buttons drawn flat inside their borders: "Admin" and "Tune".
constexpr int ADMIN_W = 80, TUNE_W = 71, TOP_BUTTON_H = 32;
const Box TOP_RIGHT{1600, 0, 320, 80};
const GameWindowAt ADMIN_WINDOW{320, 160, 320};
// The "Cheat" tab, fourth in the Admin window's tab row, and on that tab the Run row's "+1", the
// last of its buttons.
constexpr Pixel CHEAT_TAB{743, 275};
constexpr Pixel RUN_UP{786, 513};
// The inventory's gold figure, right of its coin: a new character's 1 gold turns into 2.
const Box GOLD{122, 318, 14, 24};

std::vector<Box> top_buttons(const Image& img, int w) {
  std::vector<Box> out;
  for (const Box& b : img.boxes(HUD_BUTTON, TOLERANCE, w, TOP_BUTTON_H, 3))
    if (TOP_RIGHT.contains(b.cx(), b.cy())) out.push_back(b);
  return out;
}

std::string top_seen(const Image& img) {
  return "admin-sized buttons " + describe(top_buttons(img, ADMIN_W)) + ", tune-sized " +
         describe(top_buttons(img, TUNE_W));
}

// Every "player at (x, y)" of connection 1 in the server's log, in order.
std::vector<glm::vec2> positions(const std::string& log) {
  static const std::regex at("conn 1: player at \\(([-0-9.e]+), ([-0-9.e]+)\\)");
  std::vector<glm::vec2> found;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), at); it != std::sregex_iterator();
       ++it)
    found.emplace_back(std::stof((*it)[1]), std::stof((*it)[2]));
  return found;
}

class AdminRoad : public ClientRoad {
 protected:
  std::vector<std::string> extra_server_args() const override {
    return {"--admin", "boss", "--wander", "0"};
  }
  std::size_t list_buttons() const override { return 6; }

  // Holds `key` for `hold` and returns how far the server moved the player meanwhile: from where
  // the move started to where it stopped.
  std::optional<float> walk(const std::string& key, std::chrono::milliseconds hold) {
    const std::size_t before = positions(server_log()).size();
    EXPECT_TRUE(display_->run({"xdotool", "keydown", key})) << display_->last_error();
    std::this_thread::sleep_for(hold);
    EXPECT_TRUE(display_->run({"xdotool", "keyup", key})) << display_->last_error();
    std::vector<glm::vec2> at;
    if (!eventually([&] { return (at = positions(server_log())).size() >= before + 2; }, 20s))
      return std::nullopt;
    return glm::length(at[before + 1] - at[before]);
  }
};

TEST_F(AdminRoad, TheAdministratorGrantsCoinsAndRunsFaster) {
  enter_world("boss", "Bossy");
  if (HasFatalFailure()) return;

  const auto shown = wait_shot(
      "admin-buttons", "the Tune and Admin buttons at the top right",
      [](const Image& img) {
        return top_buttons(img, ADMIN_W).size() == 1 && top_buttons(img, TUNE_W).size() == 1;
      },
      top_seen);
  ASSERT_TRUE(shown);
  click(top_buttons(*shown, ADMIN_W)[0]);
  ASSERT_TRUE(wait_shot(
      "admin-window", "the Admin window at its default place",
      [](const Image& img) { return ADMIN_WINDOW.shown(img); },
      [](const Image&) { return std::string("no Admin window"); }));

  // The purse in view before the grant.
  ASSERT_TRUE(display_->key("i")) << display_->last_error();
  ASSERT_TRUE(display_->click(CHEAT_TAB.x, CHEAT_TAB.y)) << display_->last_error();
  ASSERT_TRUE(display_->park_pointer()) << display_->last_error();
  const auto cheat = wait_shot(
      "admin-cheat", "the Cheat tab's three coin buttons and its copy button, and the inventory",
      [](const Image& img) {
        return img.boxes(HUD_BUTTON, TOLERANCE, 385, 42, 4).size() == 4 &&
               holds_item(img, inventory_slot(0));
      },
      [](const Image& img) {
        return "wide buttons " + describe(img.boxes(HUD_BUTTON, TOLERANCE, 385, 42, 4));
      });
  ASSERT_TRUE(cheat);

  click(cheat->boxes(HUD_BUTTON, TOLERANCE, 385, 42, 4)[0]);  // "+1 Gold"
  ASSERT_TRUE(wait_request("CheatAddCoins 10000")) << server_log();
  ASSERT_TRUE(display_->park_pointer()) << display_->last_error();
  EXPECT_TRUE(wait_shot(
      "admin-purse", "the purse's gold figure changed",
      [&](const Image& img) { return img.share_changed(*cheat, GOLD, 24) > 0.05; },
      [&](const Image& img) {
        return "changed share " + std::to_string(img.share_changed(*cheat, GOLD, 24)) + " of " +
               describe(GOLD);
      }));
  ASSERT_TRUE(display_->key("i")) << display_->last_error();

  // At the server's own run speed first.
  const auto slow = walk("w", 2500ms);
  ASSERT_TRUE(slow) << server_log();

  // "+1" of the Run row eight times, each once the server has taken the one before: 8 to 16.
  for (int run = 9; run <= 16; ++run) {
    ASSERT_TRUE(display_->click(RUN_UP.x, RUN_UP.y)) << display_->last_error();
    ASSERT_TRUE(wait_request("CheatSetMoveSpeed " + std::to_string(run) + " 4\n"))
        << server_log() << client_log();
    ASSERT_TRUE(display_->park_pointer()) << display_->last_error();
    // The next snapshot brings the new speed back to the window before the next press.
    std::this_thread::sleep_for(800ms);
  }
  const auto fast = walk("d", 2500ms);
  ASSERT_TRUE(fast) << server_log();
  std::printf("walked %.2f at the server's speed, %.2f after raising it\n", *slow, *fast);
  EXPECT_GT(*fast, *slow * 1.4f) << server_log();
  EXPECT_EQ(count(server_log(), "CheatSetMoveSpeed"), 8u) << server_log();
}

TEST_F(ClientRoad, APlayerWhoIsNoAdministratorSeesNoAdminButton) {
  enter_world("pleb", "Plebby");
  if (HasFatalFailure()) return;
  // The Tune button alone, at the right end of the row where an administrator's Admin stands.
  const auto shot = wait_shot(
      "no-admin", "the Tune button alone at the top right",
      [](const Image& img) {
        const auto tune = top_buttons(img, TUNE_W);
        return tune.size() == 1 && top_buttons(img, ADMIN_W).empty() && tune[0].x > 1815;
      },
      top_seen);
  ASSERT_TRUE(shot);
  // Still so a while later, when the server's status has long arrived.
  std::this_thread::sleep_for(2s);
  auto later = display_->screenshot(shots() / "no-admin-later.png");
  ASSERT_TRUE(later) << display_->last_error();
  EXPECT_TRUE(top_buttons(*later, ADMIN_W).empty()) << top_seen(*later);
  EXPECT_EQ(server_log().find("Cheat"), std::string::npos);
}

// The Tune window at its default place with a Warrior's four tabs in one row, the first the main
// hand's; on a held tab the Scale row's "+" and value, the seventh row of 39 pixels.
const GameWindowAt TUNE_WINDOW{960, 160, 300};
constexpr Pixel MAIN_HAND_TAB{1315, 275};
constexpr Pixel SCALE_UP{1486, 571};
const Box SCALE_VALUE{1388, 562, 73, 17};
// A new Warrior's sword lies in bag slot 13.
constexpr int SWORD_SLOT = 13;

class TuneRoad : public ItemRoad {};

TEST_F(TuneRoad, NudgingTheHeldSwordGrowsItInTheWorld) {
  enter_world("tina", "Tina");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(display_->key("i")) << display_->last_error();
  ASSERT_TRUE(display_->key("e")) << display_->last_error();
  ASSERT_TRUE(wait_shot(
      "tune-bag", "the sword in the bag",
      [](const Image& img) { return holds_item(img, inventory_slot(SWORD_SLOT)); },
      [](const Image& img) { return slot_seen(img, inventory_slot(SWORD_SLOT)); }));
  drag("tune-equip", inventory_slot(SWORD_SLOT), main_hand_tile());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_request("EquipItem 13 \"MainHand\"")) << server_log() << client_log();
  ASSERT_TRUE(display_->key("i")) << display_->last_error();
  ASSERT_TRUE(display_->key("e")) << display_->last_error();

  const auto shown = wait_shot(
      "tune-button", "the Tune button alone at the top right",
      [](const Image& img) { return top_buttons(img, TUNE_W).size() == 1; }, top_seen);
  ASSERT_TRUE(shown);
  click(top_buttons(*shown, TUNE_W)[0]);
  ASSERT_TRUE(display_->park_pointer()) << display_->last_error();

  // The player stands still at the spawn; the sword hangs beside the right hand.
  const auto hand = seen_from(spawn_follow(), ground(SPAWN, 0.9f));
  ASSERT_TRUE(hand);
  const Box around{int(hand->x) - 110, int(hand->y) - 90, 160, 160};
  std::optional<Image> last;
  double sway = 1.0;
  const auto before = wait_shot(
      "tune-open", "the Tune window open and the player's picture settled",
      [&](const Image& img) {
        sway = last ? img.share_changed(*last, around, 24) : 1.0;
        last = img;
        return TUNE_WINDOW.shown(img) && sway < 0.02;
      },
      [&](const Image& img) {
        return std::string(TUNE_WINDOW.shown(img) ? "Tune window shown" : "no Tune window") + ", " +
               std::to_string(sway) + " of " + describe({around}) + " changed";
      });
  ASSERT_TRUE(before);
  // The selection made before the sword was in the hand (the shield's tab) stays while listed.
  ASSERT_TRUE(display_->click(MAIN_HAND_TAB.x, MAIN_HAND_TAB.y)) << display_->last_error();
  ASSERT_TRUE(display_->park_pointer()) << display_->last_error();
  const auto chosen = wait_shot(
      "tune-main-hand", "the main hand's tab chosen",
      [&](const Image& img) {
        return img.share_near({MAIN_HAND_TAB.x - 30, MAIN_HAND_TAB.y - 5, 60, 10}, CHOSEN, 6) > 0.3;
      },
      [&](const Image& img) {
        return std::to_string(
                   img.share_near({MAIN_HAND_TAB.x - 30, MAIN_HAND_TAB.y - 5, 60, 10}, CHOSEN, 6)) +
               " of the first tab teal";
      });
  ASSERT_TRUE(chosen);

  // Scale "+" ten times, each seen in the row's value before the next: half as long again.
  std::optional<Image> step = chosen;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(display_->click(SCALE_UP.x, SCALE_UP.y)) << display_->last_error();
    const Image previous = *step;
    step = wait_shot(
        "tune-nudged", "the Scale value changed after press " + std::to_string(i + 1),
        [&](const Image& img) { return img.share_changed(previous, SCALE_VALUE, 24) > 0.02; },
        [&](const Image& img) {
          return std::to_string(img.share_changed(previous, SCALE_VALUE, 24)) + " of " +
                 describe(SCALE_VALUE) + " changed";
        });
    ASSERT_TRUE(step);
  }
  ASSERT_TRUE(display_->park_pointer()) << display_->last_error();
  double turned = 0.0;
  EXPECT_TRUE(wait_shot(
      "tune-scaled", "the sword grown: the picture around the hand changed",
      [&](const Image& img) {
        turned = img.share_changed(*before, around, 24);
        return turned > 0.03;
      },
      [&](const Image&) {
        return std::to_string(turned) + " of " + describe({around}) + " changed";
      }));
  std::printf("%.4f of the area around the hand changed (%.4f while still)\n", turned, sway);
  // Tuning is the player's own: nothing of it reached the server.
  EXPECT_EQ(count(server_log(), "EquipItem"), 1u) << server_log();
}

}  // namespace
}  // namespace quorvel::standin
