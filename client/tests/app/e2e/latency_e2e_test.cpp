// End to end: input read in one loop iteration is in the picture of that iteration, or of the
// next, at a frame limit of 60. Measured in loop iterations with the frame stamp
// (QUORVEL_FRAME_STAMP), read straight from the X server's copy of the window, never by timing
// screenshots.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "client/dev/frame_stamp.hpp"
#include "support/e2e_road.hpp"

// Last: Xlib defines macros (None, Status, Bool) that clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

struct Stamp {
  std::uint64_t loop = 0;   // the iteration the picture shows
  std::uint64_t input = 0;  // the iteration that read the newest input
  bool operator==(const Stamp&) const = default;
};

// Reads the stamp from the window's top-left corner as the X server holds it now.
class StampReader {
 public:
  StampReader(const std::string& display, unsigned long window)
      : x_(XOpenDisplay(display.c_str())), window_(window) {}
  ~StampReader() {
    if (x_ != nullptr) XCloseDisplay(x_);
  }
  StampReader(const StampReader&) = delete;
  StampReader& operator=(const StampReader&) = delete;

  bool open() const { return x_ != nullptr; }
  std::optional<Stamp> read() {
    const int cell = static_cast<int>(client::STAMP_CELL);
    XImage* img =
        XGetImage(x_, window_, 0, 0, cell * client::STAMP_BITS, cell * 2, AllPlanes, ZPixmap);
    if (img == nullptr) return std::nullopt;
    std::uint64_t rows[2] = {0, 0};
    for (int r = 0; r < 2; ++r)
      for (int b = 0; b < client::STAMP_BITS; ++b) {
        const unsigned long px = XGetPixel(img, b * cell + cell / 2, r * cell + cell / 2);
        if (((px >> 16) & 0xFF) > 128) rows[r] |= std::uint64_t{1} << b;
      }
    XDestroyImage(img);
    return Stamp{rows[0], rows[1]};
  }

 private:
  Display* x_;
  unsigned long window_;
};

TEST_F(ClientRoad, InputIsInThePictureOfTheIterationThatReadItOrTheNext) {
  std::ofstream(dir_.path() / "options.json")
      << R"({"fullscreen": false, "vsync": false, "frame_limit": 60})";
  start_client({"QUORVEL_FRAME_STAMP=1"});
  if (HasFatalFailure()) return;
  const auto window = display_->find_window("^QuorvelGame \\(");
  ASSERT_TRUE(window) << display_->last_error();
  StampReader stamp(display_->env().substr(std::string("DISPLAY=").size()), std::stoul(*window));
  ASSERT_TRUE(stamp.open());

  // Each round: the screen rests, a key goes down, and the first picture that carries the new
  // input tells how many iterations after reading it the picture was made.
  std::vector<std::uint64_t> lags;
  for (int round = 0; round < 6; ++round) {
    std::this_thread::sleep_for(800ms);  // the last burst is over: the screen is still
    const auto before = stamp.read();
    ASSERT_TRUE(before);
    // The key goes down beside the test, which watches the window meanwhile: the first picture
    // with the input may be on screen for one iteration only.
    auto hand =
        testsupport::Child::spawn({testsupport::find_program("xdotool"), "key", "shift"},
                                  {display_->env()}, dir_.path(), dir_.path() / "xdotool.txt");
    ASSERT_TRUE(hand);
    std::optional<Stamp> seen;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      seen = stamp.read();
      if (seen && seen->input != before->input) break;
    }
    ASSERT_TRUE(hand->wait_exit(10s));
    ASSERT_TRUE(seen && seen->input != before->input)
        << "no picture carried the key press: before " << before->loop << "/" << before->input
        << ", last " << (seen ? seen->loop : 0) << "/" << (seen ? seen->input : 0) << "\n"
        << read_file(dir_.path() / "xdotool.txt");
    ASSERT_GE(seen->loop, seen->input) << "a picture older than its input";
    lags.push_back(seen->loop - seen->input);
  }
  std::string text;
  for (auto l : lags) text += std::to_string(l) + " ";
  std::printf("input to picture, in loop iterations at limit 60: %s\n", text.c_str());
  for (auto l : lags) EXPECT_LE(l, 1u) << text;
}

}  // namespace
}  // namespace quorvel::standin
