// The private display itself: a client that connects after the display's only other client has
// left must find the server as it was, not in the middle of a reset.

#include <gtest/gtest.h>

// After the test framework: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

#include "testsupport/child_process.hpp"
#include "testsupport/x_display.hpp"

namespace {

using testsupport::TempDir;
using testsupport::XDisplay;

TEST(XDisplay, KeepsItsStateWhenTheLastClientLeaves) {
  TempDir dir;
  std::string why;
  auto display = XDisplay::start(dir.path(), 320, 240, why);
  ASSERT_TRUE(display) << why;
  const std::string name = display->env().substr(std::string("DISPLAY=").size());

  Display* first = XOpenDisplay(name.c_str());
  ASSERT_NE(first, nullptr);
  const Atom probe = XInternAtom(first, "QUORVEL_PROBE", False);
  const unsigned char text[] = "kept";
  XChangeProperty(first, DefaultRootWindow(first), probe, XA_STRING, 8, PropModeReplace, text, 4);
  XCloseDisplay(first);  // the only client: a resetting server drops the property and the atom

  Display* next = XOpenDisplay(name.c_str());
  ASSERT_NE(next, nullptr) << "the display refused the next client";
  const Atom again = XInternAtom(next, "QUORVEL_PROBE", True);
  ASSERT_NE(again, static_cast<Atom>(None)) << "the server reset between clients";
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* value = nullptr;
  ASSERT_EQ(XGetWindowProperty(next, DefaultRootWindow(next), again, 0, 16, False, XA_STRING, &type,
                               &format, &count, &after, &value),
            Success);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value), count), "kept");
  if (value) XFree(value);
  XCloseDisplay(next);
}

}  // namespace
