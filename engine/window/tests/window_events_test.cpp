// Window events reach the input state through the plug-in's messages; no window is opened.
#include "engine/input/input.hpp"
#include "engine/window/window_plugin.hpp"

#include <gtest/gtest.h>

namespace {

using namespace engine;

TEST(WindowEvents, BecomeInputStateAndExitRequests) {
  App app;
  app.add_plugin(InputPlugin{});
  app.add_message<AppExit>();
  World& w = app.world();
  write_window_events(w,
                      {KeyboardInput{KeyCode::KeyW, Key::character("w"), ButtonState::Pressed, false},
                       MouseButtonInput{MouseButton::Right, ButtonState::Pressed}, MouseWheel{MouseScrollUnit::Line, 0, 2},
                       MouseMotion{{3, -4}}, MouseMotion{{1, 1}}, CursorMovedEvent{{10, 20}}},
                      true);
  app.update();
  EXPECT_TRUE(w.resource<ButtonInput<KeyCode>>()->pressed(KeyCode::KeyW));
  EXPECT_TRUE(w.resource<ButtonInput<MouseButton>>()->pressed(MouseButton::Right));
  EXPECT_EQ(w.resource<CursorPosition>()->position, std::optional<glm::vec2>(glm::vec2(10, 20)));
  EXPECT_FALSE(app.should_exit().has_value());

  write_window_events(w, {CursorLeftEvent{}, CloseRequestedEvent{}}, false);
  app.update();
  EXPECT_FALSE(w.resource<CursorPosition>()->position.has_value());
  EXPECT_FALSE(app.should_exit().has_value()) << "closing is ignored when the app keeps its window";

  write_window_events(w, {CloseRequestedEvent{}}, true);
  app.update();
  ASSERT_TRUE(app.should_exit().has_value());
  EXPECT_TRUE(app.should_exit()->is_success());
}

}  // namespace
