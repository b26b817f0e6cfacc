/*
 * Checks the chat's rule functions directly, without an app: which log entries are shown and how
 * they read, what the keys do to the bar, how the wheel moves the log and where the scrollbar
 * thumb sits. The key tests go through a small helper that keeps the open flag and the field text
 * from one frame to the next, so their frames must run in order. The scroll tests likewise hand
 * each returned state to the next step, while the thumb is computed from its arguments alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "client/hud/chat_rules.hpp"

namespace client {
namespace {

quorvel::ChatEntry line(std::string text, std::int64_t time = 0) {
  return {"Ann", std::move(text), time};
}

TEST(ChatLines, TextIsSenderColonText) {
  EXPECT_EQ(chat_line_text({"[SERVER]", "Password changed.", 5}), "[SERVER]: Password changed.");
  EXPECT_EQ(chat_line_text({"Bo", "", 5}), "Bo: ");
}

// Each entry's text is its index, so the ends of the result show which entries were dropped: of
// 150 entries the first 50 go, the front reads "50" and the back "149".
TEST(ChatLines, ShowsTheNewestHundredOldestFirst) {
  struct Case {
    std::size_t count;
    std::size_t shown;
  } cases[] = {{0, 0}, {1, 1}, {100, 100}, {101, 100}, {150, 100}};
  for (const auto& c : cases) {
    std::vector<quorvel::ChatEntry> log;
    for (std::size_t i = 0; i < c.count; ++i) log.push_back(line(std::to_string(i)));
    const auto shown = shown_chat_entries(log);
    ASSERT_EQ(shown.size(), c.shown) << c.count;
    // front() and back() need an element, and the case with no entries has none.
    if (!shown.empty()) {
      EXPECT_EQ(shown.front().text, std::to_string(c.count - c.shown)) << c.count;
      EXPECT_EQ(shown.back().text, std::to_string(c.count - 1)) << c.count;
    }
  }
}

// Runs one frame of the bar: keys, then the open or closed bar's step.
struct Bar {
  bool open = false;
  std::string field;
  std::vector<std::string> sent;
  BarView view = BarView::Untouched;

  // The keys are noted first and the bar's step works on that result. The open flag and the field
  // live in the struct, so what one frame leaves behind is the starting point of the next; sent
  // collects over all frames, while view holds only the last one.
  void frame(std::vector<ChatKey> keys, bool enter_may_open = true) {
    const ChatKeys noted = note_chat_keys(open, keys, enter_may_open);
    const ChatBarStep step = chat_bar_step(open, noted, field);
    if (step.send) sent.push_back(*step.send);
    view = step.view;
  }
};

TEST(ChatInput, EnterOpensSendsAndClosesOnEmpty) {
  Bar bar;
  bar.frame({ChatKey::Enter});
  EXPECT_TRUE(bar.open);
  EXPECT_EQ(bar.view, BarView::Shown);
  EXPECT_TRUE(bar.sent.empty()) << "the Enter that opens the bar sends nothing";

  bar.field = "hi";
  bar.frame({ChatKey::Enter});
  EXPECT_EQ(bar.sent, std::vector<std::string>{"hi"});
  EXPECT_TRUE(bar.field.empty());
  EXPECT_TRUE(bar.open) << "stays open for the next line";

  bar.frame({ChatKey::Enter});
  EXPECT_FALSE(bar.open);
  EXPECT_EQ(bar.view, BarView::Hidden);
  EXPECT_EQ(bar.sent.size(), 1u) << "an empty line is never sent";
}

TEST(ChatInput, KeyCombinationsWhileOpen) {
  struct Case {
    const char* name;
    std::string field;
    std::vector<ChatKey> keys;
    std::vector<std::string> sent;
    bool open_after;
    BarView view;
  } cases[] = {
      {"enter and escape with text: sent, then closed",
       "ab",
       {ChatKey::Enter, ChatKey::Escape},
       {"ab"},
       false,
       BarView::Hidden},
      {"escape empties without sending", "ab", {ChatKey::Escape}, {}, false, BarView::Hidden},
      {"spaces are sent as typed", "   ", {ChatKey::Enter}, {"   "}, true, BarView::Shown},
      {"no keys keeps the bar shown", "ab", {}, {}, true, BarView::Shown},
      {"other keys are not the bar's", "ab", {ChatKey::Other}, {}, true, BarView::Shown},
      {"two enters send once",
       "ab",
       {ChatKey::Enter, ChatKey::Enter},
       {"ab"},
       true,
       BarView::Shown},
  };
  // A new bar for each case, opened by hand, so no opening Enter is mixed into the keys under
  // test.
  for (const auto& c : cases) {
    Bar bar;
    bar.open = true;
    bar.field = c.field;
    bar.frame(c.keys);
    EXPECT_EQ(bar.sent, c.sent) << c.name;
    EXPECT_EQ(bar.open, c.open_after) << c.name;
    EXPECT_EQ(bar.view, c.view) << c.name;
    // Enter and Escape both leave the field empty, whether the text was sent or thrown away. Cases
    // with no keys or only a foreign key are left out, because their text is not consumed.
    if (!c.keys.empty() && c.keys.front() != ChatKey::Other) {
      EXPECT_TRUE(bar.field.empty()) << c.name;
    }
  }
}

TEST(ChatInput, ClosedBarIgnoresEverythingButEnter) {
  Bar bar;
  bar.frame({ChatKey::Escape, ChatKey::Other});
  EXPECT_FALSE(bar.open);
  EXPECT_EQ(bar.view, BarView::Untouched);
  // The second Enter must not count as sending an empty line, which would close the bar in the
  // frame that opened it.
  bar.frame({ChatKey::Enter, ChatKey::Enter});
  EXPECT_TRUE(bar.open) << "both Enters of the opening frame only open";
  EXPECT_EQ(bar.view, BarView::Shown);
}

TEST(ChatInput, EnterInAPasswordFieldDoesNotOpenTheChat) {
  EXPECT_FALSE(enter_may_open_chat(TextFieldKind::Password));
  EXPECT_TRUE(enter_may_open_chat(TextFieldKind::Plain));
  EXPECT_TRUE(enter_may_open_chat(std::nullopt));
  Bar bar;
  // The answer for the focused field is passed into the frame, so the same Enter that opens the
  // bar elsewhere leaves it closed and its view untouched here.
  bar.frame({ChatKey::Enter}, enter_may_open_chat(TextFieldKind::Password));
  EXPECT_FALSE(bar.open);
  EXPECT_EQ(bar.view, BarView::Untouched);
}

TEST(ChatInput, LabelShowsPlaceholderOrTextWithCursor) {
  TextField field{"", "Say something...", 120, TextFieldKind::Plain};
  EXPECT_EQ(chat_input_label(field), "Say something...");
  field.value = "hi";
  EXPECT_EQ(chat_input_label(field), "hi_");
}

TEST(ChatScroll, WheelOverTheOpenChatMovesAndPins) {
  EXPECT_EQ(chat_max_scroll(400.0f, 100.0f), 300.0f);
  EXPECT_EQ(chat_max_scroll(80.0f, 100.0f), 0.0f);

  const float up3[] = {1.0f, 1.0f, 1.0f};
  ChatScroll s{300.0f, true};
  // Each notch moves 48 pixels: three notches up from 300 give 300 - 144 = 156, and leaving the
  // bottom drops the pin.
  s = chat_scroll_step(s, 300.0f, true, true, up3);
  EXPECT_FLOAT_EQ(s.offset, 156.0f);
  EXPECT_FALSE(s.pinned);

  s = chat_scroll_step(s, 300.0f, true, true, up3);
  // The first of these two steps reaches 156 - 144 = 12, the second would go to -132 and is held
  // at 0.
  s = chat_scroll_step(s, 300.0f, true, true, up3);
  EXPECT_FLOAT_EQ(s.offset, 0.0f) << "not past the top";

  // A line arrives: the unpinned view keeps its place while the maximum grows.
  s = chat_scroll_step(s, 320.0f, true, true, {});
  EXPECT_FLOAT_EQ(s.offset, 0.0f);

  s = {319.6f, false};
  // 319.6 is 0.4 short of the maximum, so the view pins and the offset moves to exactly 320
  // without any wheel input.
  s = chat_scroll_step(s, 320.0f, true, true, {});
  EXPECT_TRUE(s.pinned) << "within half a pixel of the bottom pins again";
  EXPECT_FLOAT_EQ(s.offset, 320.0f);

  const float down[] = {-1.0f};
  // One notch down would give 148, which is held at the maximum of 120; arriving there pins the
  // view.
  s = chat_scroll_step({100.0f, false}, 120.0f, true, true, down);
  EXPECT_FLOAT_EQ(s.offset, 120.0f) << "not past the bottom";
  EXPECT_TRUE(s.pinned);
}

TEST(ChatScroll, ClosedOrUnhoveredChatStaysOnTheNewestLine) {
  const float up[] = {1.0f};
  // A pinned view follows the maximum from 300 to 340 as the log grows, and the wheel notch is
  // ignored.
  ChatScroll s = chat_scroll_step({300.0f, true}, 340.0f, false, false, up);
  EXPECT_FLOAT_EQ(s.offset, 340.0f);
  EXPECT_TRUE(s.pinned);

  s = chat_scroll_step({50.0f, false}, 340.0f, false, true, up);
  EXPECT_FLOAT_EQ(s.offset, 50.0f) << "unhovered: the wheel is not the chat's";
  EXPECT_FALSE(s.pinned);

  s = chat_scroll_step({50.0f, false}, 340.0f, false, false, {});
  EXPECT_TRUE(s.pinned) << "closing the bar snaps back on the next frame";
}

// The track's layout height is divided by the display scale of 1.3, so 130 gives a track of 100. A
// quarter of the content visible makes a thumb of 25, and offset 150 of 300 puts it at half of the
// remaining 75, which is 37.5. The thumb is raised to at least 16 but never above the track, so a
// layout height of 13 gives a thumb of 10 with no room to move.
TEST(ChatScrollbar, ThumbGeometry) {
  struct Case {
    const char* name;
    float offset, visible, content, track_layout;
    bool hovered, open;
    ChatThumb want;
  } cases[] = {
      {"one screen of four, at the top", 0, 100, 400, 130, true, true, {true, 25, 0}},
      {"at the bottom", 300, 100, 400, 130, true, true, {true, 25, 75}},
      {"halfway", 150, 100, 400, 130, true, true, {true, 25, 37.5f}},
      {"long log: at least 16 high", 0, 100, 10000, 130, true, true, {true, 16, 0}},
      {"offset past the end holds at the bottom", 900, 100, 400, 130, true, true, {true, 25, 75}},
      {"scrollable by one pixel only: hidden", 0, 100, 101, 130, true, true, {}},
      {"bar closed: hidden", 0, 100, 400, 130, true, false, {}},
      {"not hovered: hidden", 0, 100, 400, 130, false, true, {}},
      // Before the layout has sized the track the least thumb height is above the track's.
      {"unsized track", 150, 100, 400, 0, true, true, {true, 0, 0}},
      {"track shorter than the least thumb", 150, 100, 400, 13, true, true, {true, 10, 0}},
  };
  for (const auto& c : cases) {
    const ChatThumb t =
        chat_thumb(c.offset, c.visible, c.content, c.track_layout, c.hovered, c.open);
    EXPECT_EQ(t.shown, c.want.shown) << c.name;
    // Height and top are compared only for a thumb that is shown.
    if (!c.want.shown) continue;
    EXPECT_NEAR(t.height, c.want.height, 1e-4) << c.name;
    EXPECT_NEAR(t.top, c.want.top, 1e-4) << c.name;
  }
}

}  // namespace
}  // namespace client
