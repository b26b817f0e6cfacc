// Needs an X server.
#include "engine/window/window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Window, OpensWithItsSettingsAndChangesThem) {
  std::string error;
  engine::WindowSettings s;
  s.title = "QuorvelGame (test)";
  s.width = 320;
  s.height = 200;
  s.visible = false;
  auto w = engine::Window::create(s, error);
  ASSERT_NE(w, nullptr) << error;
  EXPECT_NE(w->native_handle(), nullptr);
  EXPECT_EQ(w->framebuffer_size(), glm::uvec2(320, 200));
  EXPECT_FLOAT_EQ(w->scale_factor(), 1.0f);
  EXPECT_EQ(w->title(), "QuorvelGame (test)");
  EXPECT_FALSE(w->close_requested());

  w->set_present_mode(engine::PresentMode::AutoNoVsync);
  EXPECT_EQ(w->present_mode(), engine::PresentMode::AutoNoVsync);
  w->set_mode(engine::WindowMode::BorderlessFullscreen);
  EXPECT_EQ(w->mode(), engine::WindowMode::BorderlessFullscreen);
  w->set_mode(engine::WindowMode::Windowed);
  EXPECT_EQ(w->mode(), engine::WindowMode::Windowed);
  w->poll_events();
  EXPECT_EQ(w->framebuffer_size(), glm::uvec2(320, 200)) << "windowed size comes back";

  EXPECT_FALSE(w->set_clipboard_text("grip 0.1, 0.2\nsecond line").has_value());
  w->set_close_requested(true);
  EXPECT_TRUE(w->close_requested());
}

TEST(Window, FailsCleanlyWithoutDisplay) {
  const char* saved = std::getenv("DISPLAY");
  const std::string keep = saved ? saved : "";
  unsetenv("DISPLAY");
  std::string error;
  auto w = engine::Window::create({}, error);
  EXPECT_EQ(w, nullptr);
  EXPECT_FALSE(error.empty());
  if (saved) setenv("DISPLAY", keep.c_str(), 1);
}

}  // namespace
