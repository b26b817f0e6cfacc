#pragma once

// A private virtual X display for one end-to-end test, and the player's hands on it: xdotool for
// the pointer and the keyboard, ImageMagick's import for screenshots. A display of its own keeps
// other tests' windows (which may run at the same time) out of the pictures and away from the
// pointer. Every tool runs within a bound; a tool that fails is reported, never waited on forever.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/child_process.hpp"
#include "testsupport/screen_probe.hpp"

namespace testsupport {

class XDisplay {
 public:
  // Starts Xvfb with one screen of width x height x 24 on a free display number. Nothing, with
  // the reason in `why`, when Xvfb is missing or did not come up within ten seconds.
  static std::optional<XDisplay> start(const std::filesystem::path& dir, int width, int height,
                                       std::string& why);

  // "DISPLAY=:N", for the programs that should draw on this display.
  std::string env() const { return "DISPLAY=:" + std::to_string(number_); }

  // Runs a helper program by name on this display to its end within `bound`; its standard output,
  // or nothing when it could not start, failed or overran (it is then killed).
  std::optional<std::string> run(const std::vector<std::string>& argv,
                                 std::chrono::milliseconds bound = std::chrono::seconds(20));

  // The id of the first shown window whose title matches the regular expression; nothing when
  // there is none yet.
  std::optional<std::string> find_window(const std::string& title_regex);

  // A left click at a screen position, as a hand makes it: the pointer moves there and rests
  // before the button goes down, and the button is held a moment.
  bool click(int x, int y);
  // Moves the pointer to a screen position.
  bool move(int x, int y);
  // Moves the pointer out of the way (bottom-right corner), so no button is drawn hovered.
  bool park_pointer();
  // Types text as key presses into the window that has the keyboard.
  bool type(const std::string& text);
  // Presses a named key (an X key name such as "BackSpace") `times` times.
  bool key(const std::string& name, int times = 1);

  // A screenshot of the whole screen written to `png` and read back.
  std::optional<Image> screenshot(const std::filesystem::path& png);

  const std::string& last_error() const { return last_error_; }

 private:
  XDisplay(Child xvfb, std::filesystem::path dir, int number, int width, int height)
      : xvfb_(std::move(xvfb)),
        dir_(std::move(dir)),
        number_(number),
        width_(width),
        height_(height) {}

  Child xvfb_;
  std::filesystem::path dir_;
  int number_ = 0;
  int width_ = 0, height_ = 0;
  std::string last_error_;
};

// The full path of a program found in the usual system folders, or the name itself.
std::string find_program(const std::string& name);

}  // namespace testsupport
