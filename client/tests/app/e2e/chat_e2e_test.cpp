// End to end: in the world, Enter opens the chat bar, a typed line goes out with the next Enter,
// the stand-in echoes it and the line appears at the bottom of the chat panel; Enter on the empty
// bar closes it. A line longer than the bar stays in it.

#include <gtest/gtest.h>

#include "support/e2e_road.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

// The chat bar: 420 x 36 display units, 12 from the left and bottom edges, at the display's scale
// of 1.3; inset from its rounded corners.
const Box CHAT_BAR{24, SCREEN_H - 59, 530, 36};
const Rgb CHAT_BAR_BG = srgb(0.15, 0.15, 0.18);
// The bar's right end, where the end of a long line and the cursor stand.
const Box CHAT_BAR_END{CHAT_BAR.x + CHAT_BAR.w - 120, CHAT_BAR.y, 120, CHAT_BAR.h};
// The chat log's newest line: the log ends 54 units above the bottom edge, with a padding of 6,
// and its lines are 13 units high.
const Box NEWEST_LINE{22, SCREEN_H - 70 - 8 - 19, 520, 19};
const Rgb LINE_TEXT = srgb(0.95, 0.95, 0.95);

double letters_in(const Image& img, const Box& area) {
  return img.share_near(area, LINE_TEXT, 40);
}

TEST_F(ClientRoad, ALineTypedIntoTheChatComesBackFromTheServerIntoThePanel) {
  enter_world("eve", "Eve");
  if (HasFatalFailure()) return;
  const auto before = Image::load_png(shots() / "road-in-the-world.png");
  ASSERT_TRUE(before);
  EXPECT_FALSE(coloured(*before, CHAT_BAR, CHAT_BAR_BG)) << "the chat bar before any key";
  EXPECT_LT(letters_in(*before, NEWEST_LINE), 0.002) << "a chat line before anything was said";

  auto describe_bar = [](const Image& img) {
    return "dominant colour of the bar " + describe(img.dominant(CHAT_BAR));
  };
  ASSERT_TRUE(display_->key("Return")) << display_->last_error();
  const auto open = wait_shot(
      "chat-open", "the chat bar at " + describe(CHAT_BAR),
      [&](const Image& img) { return coloured(img, CHAT_BAR, CHAT_BAR_BG); }, describe_bar);
  ASSERT_TRUE(open);

  // Types a line and waits until `area` differs from `before` and the bar has stopped changing,
  // so the whole line is in the field before Enter sends it.
  const auto type_settled = [&](const std::string& line, const char* shot, const Image& before,
                                const Box& area, double share) {
    type(line);
    std::optional<Image> last;
    return wait_shot(
        shot, "the typed line settled in the bar",
        [&](const Image& img) {
          const bool settled = last && img.share_changed(before, area, 30) > share &&
                               img.share_changed(*last, CHAT_BAR, 10) == 0.0;
          last = img;
          return settled;
        },
        describe_bar);
  };
  ASSERT_TRUE(type_settled("hello_there!", "chat-typed", *open, CHAT_BAR, 0.005));

  ASSERT_TRUE(display_->key("Return")) << display_->last_error();
  ASSERT_TRUE(wait_request("Chat \"hello_there!\"")) << server_log();
  EXPECT_TRUE(wait_shot(
      "chat-echoed", "the echoed line drawn at " + describe(NEWEST_LINE),
      [&](const Image& img) { return letters_in(img, NEWEST_LINE) > 0.004; },
      [&](const Image& img) {
        return "a share of " + std::to_string(letters_in(img, NEWEST_LINE)) + " light pixels";
      }));

  // A line longer than the bar: its end shows at the bar's right end, and all of it goes out.
  const std::string long_line =
      "the quick brown fox jumps over the lazy dog, then over the "
      "sleeping cat, the old well and the whole of the plaza END";
  const auto empty = Image::load_png(shots() / "chat-echoed.png");
  ASSERT_TRUE(empty);
  const auto long_typed = type_settled(long_line, "chat-long-line", *empty, CHAT_BAR_END, 0.02);
  ASSERT_TRUE(long_typed);
  EXPECT_TRUE(coloured(*long_typed, CHAT_BAR, CHAT_BAR_BG)) << describe_bar(*long_typed);
  ASSERT_TRUE(display_->key("Return")) << display_->last_error();
  ASSERT_TRUE(wait_request("Chat \"" + long_line + "\"")) << server_log();

  // The bar stayed open for the next line; Enter on it empty closes it and sends nothing.
  ASSERT_TRUE(display_->key("Return")) << display_->last_error();
  EXPECT_TRUE(wait_shot(
      "chat-closed", "the chat bar gone",
      [&](const Image& img) { return !coloured(img, CHAT_BAR, CHAT_BAR_BG); }, describe_bar));
  EXPECT_EQ(count(server_log(), "Chat \""), 2u) << server_log();
}

}  // namespace
}  // namespace quorvel::standin
