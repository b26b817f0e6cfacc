// The screenshot reader that the end-to-end tests click by: boxes must be found whole, in reading
// order, and only at the asked size, or the tests would click beside the buttons.

#include "testsupport/screen_probe.hpp"

#include <gtest/gtest.h>

namespace testsupport {
namespace {

// BUTTON and HOVER must stay further apart than the tolerance of 3 used below, or the case that
// leaves out other colours would find the hovered button too.
const Rgb BG = srgb(0.10, 0.10, 0.15);
const Rgb BUTTON = srgb(0.25, 0.28, 0.30);
const Rgb HOVER = srgb(0.35, 0.40, 0.42);
const Rgb TEXT = srgb(0.95, 0.95, 0.95);

// A button as the screens draw it: rounded corners in the background colour, a label inside.
void draw_button(Image& img, const Box& b, Rgb colour) {
  img.fill(b, colour);
  // Only the four corner pixels go. The rest of each edge still reaches the full extent, so the
  // box must be reported at its drawn size.
  for (const auto& [dx, dy] : {std::pair{0, 0}, {b.w - 1, 0}, {0, b.h - 1}, {b.w - 1, b.h - 1}})
    img.set(b.x + dx, b.y + dy, BG);
  img.fill({b.x + b.w / 4, b.y + b.h / 3, b.w / 2, b.h / 3}, TEXT);
}

TEST(ScreenProbe, FindsBoxesWholeInReadingOrderAtTheirSize) {
  // `what` is printed on failure; `want` is compared in order, so it checks the sorting as well.
  struct Case {
    const char* what;
    std::vector<std::pair<Box, Rgb>> drawn;
    std::vector<Rgb> colours;
    int w, h;
    std::vector<Box> want;
  };
  // In the row case the tops differ by 1, within the slack, so x decides and the lower left box
  // comes first. In the touching case 10 + 64 = 74 puts the second box directly under the first;
  // the joined region is 128 high and fails the height of 64.
  const std::vector<Case> cases = {
      {"a column of buttons with labels",
       {{{840, 500, 240, 64}, BUTTON}, {{840, 400, 240, 64}, BUTTON}},
       {BUTTON},
       240,
       64,
       {{840, 400, 240, 64}, {840, 500, 240, 64}}},
      {"a row whose boxes start a pixel apart, right one higher",
       {{{100, 201, 170, 48}, BUTTON}, {{300, 200, 170, 48}, BUTTON}},
       {BUTTON},
       170,
       48,
       {{100, 201, 170, 48}, {300, 200, 170, 48}}},
      {"a hovered button counts when its colour is asked for",
       {{{10, 10, 240, 64}, HOVER}, {{10, 100, 240, 64}, BUTTON}},
       {BUTTON, HOVER},
       240,
       64,
       {{10, 10, 240, 64}, {10, 100, 240, 64}}},
      {"other sizes and other colours are left out",
       {{{10, 10, 240, 64}, BUTTON}, {{10, 100, 300, 40}, BUTTON}, {{400, 10, 240, 64}, HOVER}},
       {BUTTON},
       240,
       64,
       {{10, 10, 240, 64}}},
      {"two touching boxes of one colour are one region, and no longer of the size",
       {{{10, 10, 240, 64}, BUTTON}, {{10, 74, 240, 64}, BUTTON}},
       {BUTTON},
       240,
       64,
       {}},
  };
  for (const Case& c : cases) {
    Image img(1920, 1080, BG);
    for (const auto& [box, colour] : c.drawn) draw_button(img, box, colour);
    EXPECT_EQ(img.boxes(c.colours, 3, c.w, c.h, 3), c.want)
        << c.what << ": " << describe(img.boxes(c.colours, 3, c.w, c.h, 3));
  }
}

TEST(ScreenProbe, SharesAndDominantColourOfAnArea) {
  Image a(100, 100, BG);
  a.fill({0, 0, 50, 100}, BUTTON);
  EXPECT_DOUBLE_EQ(a.share_near(a.whole(), BUTTON, 0), 0.5);
  // Columns 40 to 59 straddle the colour edge at 50, ten on each side.
  EXPECT_DOUBLE_EQ(a.share_near({40, 0, 20, 10}, BG, 0), 0.5);
  // Clipping leaves 10 by 10 pixels, all in the left half; counting the outside ones would give
  // 0.25.
  EXPECT_DOUBLE_EQ(a.share_near({-10, -10, 20, 20}, BUTTON, 0), 1.0) << "clipped to the image";
  // 50 of the 70 columns are BUTTON.
  EXPECT_EQ(a.dominant({0, 0, 70, 100}), BUTTON);

  Image b = a;
  b.fill({90, 90, 10, 10}, TEXT);
  // The painted corner is 100 of 10,000 pixels.
  EXPECT_DOUBLE_EQ(b.share_changed(a, a.whole(), 2), 0.01);
  EXPECT_DOUBLE_EQ(b.share_changed(a, {0, 0, 50, 50}, 2), 0.0);
  EXPECT_DOUBLE_EQ(b.share_changed(Image(10, 10, BG), b.whole(), 2), 1.0) << "sizes differ";
}

TEST(ScreenProbe, LoadsNothingFromAMissingOrBrokenFile) {
  EXPECT_FALSE(Image::load_png("/nonexistent/shot.png"));
  // On Linux this file exists and can be read but is text, so it reaches the decoding failure
  // rather than the opening one.
  EXPECT_FALSE(Image::load_png("/proc/self/status"));
}

}  // namespace
}  // namespace testsupport
