// Window events reach the input state through the plug-in's messages; no window is opened.
#include "engine/input/input.hpp"
#include "engine/window/window_plugin.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace engine;

TEST(WindowEvents, BecomeInputStateAndExitRequests) {
  App app;
  app.add_plugin(InputPlugin{});
  // The window plug-in is not added here, so the exit message must be registered by hand, or the
  // writer would drop it.
  app.add_message<AppExit>();
  World& w = app.world();
  write_window_events(
      w,
      {KeyboardInput{KeyCode::KeyW, Key::character("w"), ButtonState::Pressed, false},
       MouseButtonInput{MouseButton::Right, ButtonState::Pressed},
       MouseWheel{MouseScrollUnit::Line, 0, 2}, MouseMotion{{3, -4}}, MouseMotion{{1, 1}},
       CursorMovedEvent{{10, 20}}},
      true);
  app.update();
  EXPECT_TRUE(w.resource<ButtonInput<KeyCode>>()->pressed(KeyCode::KeyW));
  EXPECT_TRUE(w.resource<ButtonInput<MouseButton>>()->pressed(MouseButton::Right));
  EXPECT_EQ(w.resource<CursorPosition>()->position, std::optional<glm::vec2>(glm::vec2(10, 20)));
  // The flag passed as true above asks for nothing by itself; only a close request event turns it
  // into an exit.
  EXPECT_FALSE(app.should_exit().has_value());

  write_window_events(w, {CursorLeftEvent{}, CloseRequestedEvent{}}, false);
  app.update();
  EXPECT_FALSE(w.resource<CursorPosition>()->position.has_value());
  EXPECT_FALSE(app.should_exit().has_value()) << "closing is ignored when the app keeps its window";

  write_window_events(w, {CloseRequestedEvent{}}, true);
  app.update();
  // Must stop the test on failure, because the next line reads the value.
  ASSERT_TRUE(app.should_exit().has_value());
  EXPECT_TRUE(app.should_exit()->is_success());
}

// One poll can hold a whole drag's end: a move onto the target, the release and a move away.
// A frame sees the pointer where its last event left it, so a button change must not share a
// frame with later moves.
TEST(WindowEvents, AButtonChangeIsSeenWhereThePointerWasWhenItHappened) {
  struct Frame {
    std::optional<glm::vec2> cursor;
    bool pressed = false, just_pressed = false, just_released = false;
    bool key_w = false;  // carried along with the pointer's events
    bool operator==(const Frame&) const = default;
  };
  App app;
  app.add_plugin(InputPlugin{});
  app.add_message<AppExit>();
  Frame seen;
  // Records what a system in Update sees during the frame. It holds `seen` by reference, so `seen`
  // has to live through the last update.
  app.add_systems(Update, [&seen](Res<CursorPosition> c, Res<ButtonInput<MouseButton>> b,
                                  Res<ButtonInput<KeyCode>> k) {
    seen = {c->position, b->pressed(MouseButton::Left), b->just_pressed(MouseButton::Left),
            b->just_released(MouseButton::Left), k->pressed(KeyCode::KeyW)};
  });
  World& w = app.world();
  const auto left = [](ButtonState s) { return MouseButtonInput{MouseButton::Left, s}; };
  // The cases share one app, so its state carries over: W is still down after the first and second
  // cases, and the case that follows each starts by releasing it.
  const KeyboardInput w_down{KeyCode::KeyW, Key::character("w"), ButtonState::Pressed, false};
  const KeyboardInput w_up{KeyCode::KeyW, Key::character("w"), ButtonState::Released, false};
  using V = glm::vec2;
  struct Case {
    const char* what;
    std::vector<WindowEvent> polled;
    // One entry per update, in order.
    std::vector<Frame> frames;
  };
  // In the first case the press is followed by motion, so frame 0 takes two events. The release is
  // the first button in what remains, so frame 1 takes the motion, the move to 50 and the release;
  // frame 2 takes the last three. In the second case nothing moves after the press, so both button
  // flags are set in one frame while `pressed` is already false. In the third, leaving counts as a
  // move and is held back, and frame 0 still shows the cursor at 20, 20 from the case before.
  const Case cases[] = {
      {"press, drag, release, move away",
       {CursorMovedEvent{{10, 10}}, left(ButtonState::Pressed), MouseMotion{{40, 40}},
        CursorMovedEvent{{50, 50}}, left(ButtonState::Released), MouseMotion{{250, 250}},
        CursorMovedEvent{{300, 300}}, w_down},
       {{V(10, 10), true, true, false, false},
        {V(50, 50), false, false, true, false},
        {V(300, 300), false, false, false, true}}},
      {"a click without a move after it stays one frame",
       {w_up, CursorMovedEvent{{20, 20}}, left(ButtonState::Pressed), left(ButtonState::Released),
        w_down},
       {{V(20, 20), false, true, true, true}}},
      {"a click, then the pointer leaves",
       {w_up, left(ButtonState::Pressed), left(ButtonState::Released), CursorLeftEvent{}},
       {{V(20, 20), false, true, true, false}, {std::nullopt, false, false, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, because taking a frame's events erases them from the front of the vector.
    std::vector<WindowEvent> pending = c.polled;
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
      write_window_events(w, take_frame_events(pending), false);
      app.update();
      const Frame& want = c.frames[f];
      // The frame is compared as a whole, and the message spells out its fields.
      EXPECT_TRUE(seen == want) << "frame " << f << ": cursor "
                                << (seen.cursor ? std::to_string(seen.cursor->x) : "none")
                                << " pressed " << seen.pressed << " just_pressed "
                                << seen.just_pressed << " just_released " << seen.just_released
                                << " w " << seen.key_w;
    }
    // Events left over would mean that the poll needed more frames than the case lists.
    EXPECT_TRUE(pending.empty());
  }
}

TEST(WindowMonitor, FullScreenGoesToTheMonitorShowingMostOfTheWindow) {
  const ScreenRect left{0, 0, 1920, 1080}, right{1920, 0, 2560, 1440};
  const std::vector<ScreenRect> two{left, right};
  struct Case {
    ScreenRect window;
    std::optional<std::size_t> want;
  };
  // The monitors meet at x = 1920. A window from 1700 to 2500 has 220 columns on the left one and
  // 580 on the right; one from 1420 to 2420 has 500 on each. A window that touches neither gets no
  // monitor.
  const Case cases[] = {
      {{100, 100, 800, 600}, 0},
      {{2000, 100, 800, 600}, 1},
      {{1700, 100, 800, 600}, 1},   // mostly on the right one
      {{1420, 100, 1000, 600}, 0},  // an even split stays with the first
      {{-5000, -5000, 100, 100}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(monitor_for(c.window, two), c.want) << c.window.x << "," << c.window.y;
  // An empty monitor list gives no index either.
  EXPECT_EQ(monitor_for({0, 0, 10, 10}, {}), std::nullopt);
}

TEST(WindowCursor, IsInLogicalPixelsInsideAndLeavesOutsideTheWindow) {
  struct Case {
    glm::dvec2 pos;
    glm::ivec2 window, framebuffer;
    float scale;
    std::optional<glm::vec2> want;  // none: the cursor counts as outside
  };
  // The expected position is the window position times framebuffer size over window size, divided
  // by the scale: 10 * 1600 / 800 / 2 is 10 in the second row, and 20 in the third, where the
  // scale is 1. The right edge is exclusive: 799.5 is inside a window 800 wide, 800 is not.
  const Case cases[] = {
      {{10, 20}, {800, 600}, {800, 600}, 1.0f, glm::vec2(10, 20)},
      {{10, 20}, {800, 600}, {1600, 1200}, 2.0f, glm::vec2(10, 20)},  // scaled display
      {{10, 20}, {800, 600}, {1600, 1200}, 1.0f, glm::vec2(20, 40)},
      {{799.5, 0}, {800, 600}, {800, 600}, 1.0f, glm::vec2(799.5f, 0)},
      {{800, 20}, {800, 600}, {800, 600}, 1.0f, std::nullopt},  // dragged past the right edge
      {{-3, 20}, {800, 600}, {800, 600}, 1.0f, std::nullopt},
      {{10, 650}, {800, 600}, {800, 600}, 1.0f, std::nullopt},
  };
  for (const auto& c : cases) {
    const WindowEvent e = cursor_event(c.pos, c.window, c.framebuffer, c.scale);
    if (c.want) {
      const auto* moved = std::get_if<CursorMovedEvent>(&e);
      // Ends the test before the null pointer would be read.
      ASSERT_NE(moved, nullptr) << c.pos.x << "," << c.pos.y;
      EXPECT_FLOAT_EQ(moved->logical.x, c.want->x);
      EXPECT_FLOAT_EQ(moved->logical.y, c.want->y);
    } else {
      EXPECT_TRUE(std::holds_alternative<CursorLeftEvent>(e)) << c.pos.x << "," << c.pos.y;
    }
  }
}

}  // namespace
