// Needs an X server.
#include "engine/window/window.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <variant>

#include "testsupport/clipboard_lock.hpp"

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

  {
    testsupport::ClipboardLock lock;
    EXPECT_FALSE(w->set_clipboard_text("grip 0.1, 0.2\nsecond line").has_value());
    EXPECT_EQ(w->clipboard_text(), "grip 0.1, 0.2\nsecond line");
  }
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

// The window system destroys the window (as a window manager's "destroy" does), from another
// connection: the next poll reads it as a close request, and nothing after that, the window's own
// destruction included, may end the process through Xlib's default error handler.
TEST(Window, DestroyedFromOutsideReadsAsACloseRequest) {
  std::string error;
  engine::WindowSettings s;
  s.width = 160;
  s.height = 120;
  s.visible = true;
  auto w = engine::Window::create(s, error);
  ASSERT_NE(w, nullptr) << error;
  w->poll_events();
  (void)w->take_events();
  ASSERT_FALSE(w->gone());

  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XDestroyWindow(other,
                 static_cast<::Window>(reinterpret_cast<std::uintptr_t>(w->native_handle())));
  XSync(other, False);
  XCloseDisplay(other);

  // Calls that reach the X server for a window that no longer exists.
  (void)w->framebuffer_size();
  w->set_title("after");
  w->poll_events();
  EXPECT_TRUE(w->gone());
  EXPECT_TRUE(w->close_requested());
  const auto events = w->take_events();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const engine::WindowEvent& e) {
    return std::holds_alternative<engine::CloseRequestedEvent>(e);
  }));
  w->set_close_requested(false);
  EXPECT_TRUE(w->close_requested()) << "a gone window cannot be kept open";
  (void)w->framebuffer_size();
  (void)w->cursor_position();
  w->set_mode(engine::WindowMode::BorderlessFullscreen);
  w->poll_events();
  w.reset();

  // The next window works as usual.
  auto again = engine::Window::create(s, error);
  ASSERT_NE(again, nullptr) << error;
  again->poll_events();
  EXPECT_FALSE(again->gone());
}

// The software GL driver sizes its buffers from XGetGeometry without looking at whether the request
// succeeded; for a window destroyed from outside, the answer must be an empty drawable, not
// whatever the caller's variables held.
TEST(Window, GeometryOfAWindowDestroyedFromOutsideIsEmpty) {
  std::string error;
  engine::WindowSettings s;
  s.width = 160;
  s.height = 120;
  auto w = engine::Window::create(s, error);
  ASSERT_NE(w, nullptr) << error;
  Display* mine = XOpenDisplay(nullptr);
  ASSERT_NE(mine, nullptr);
  const auto xid = static_cast<::Window>(reinterpret_cast<std::uintptr_t>(w->native_handle()));

  ::Window root = 0;
  int x = -1, y = -1;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  ASSERT_NE(XGetGeometry(mine, xid, &root, &x, &y, &width, &height, &border, &depth), 0);
  EXPECT_EQ(width, 160u);
  EXPECT_EQ(height, 120u);

  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XDestroyWindow(other, xid);
  XSync(other, False);
  XCloseDisplay(other);

  root = 77;
  x = y = 12345;
  width = height = border = depth = 0xdeadbeef;
  EXPECT_EQ(XGetGeometry(mine, xid, &root, &x, &y, &width, &height, &border, &depth), 0);
  EXPECT_EQ(width, 0u);
  EXPECT_EQ(height, 0u);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(depth, 0u);
  XCloseDisplay(mine);
  w->poll_events();
  EXPECT_TRUE(w->gone());

  // The driver is loaded at run time and finds the function by name: it must find this one.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "XGetGeometry"), reinterpret_cast<void*>(&XGetGeometry));
}

}  // namespace
