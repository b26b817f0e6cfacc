#pragma once

// Reading screenshots the way a player looks at a screen: flat coloured boxes (buttons, fields,
// frames) found by colour and size, and plain pixel probes. Nothing here knows the client's code.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// An sRGB colour given with components from 0 to 1, as the screens' palette is written.
constexpr Rgb srgb(double r, double g, double b) {
  auto byte = [](double v) { return static_cast<std::uint8_t>(v * 255.0 + 0.5); };
  return {byte(r), byte(g), byte(b)};
}

// Largest difference of any channel.
int distance(Rgb a, Rgb b);

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
  bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  bool operator==(const Box&) const = default;
};

std::string describe(const Box& b);
std::string describe(const std::vector<Box>& boxes);

class Image {
 public:
  Image(int width, int height, Rgb fill);
  static std::optional<Image> load_png(const std::filesystem::path& file);

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int y) const { return px_[static_cast<std::size_t>(y) * width_ + x]; }
  void set(int x, int y, Rgb c) { px_[static_cast<std::size_t>(y) * width_ + x] = c; }
  void fill(const Box& b, Rgb c);

  // Bounding boxes of the 4-connected regions whose pixels lie within `tolerance` of one of
  // `colours`, when the box measures w x h within `slack` pixels either way; in reading order
  // (top to bottom, then left to right, rows within `slack` counted as one). A label drawn inside
  // a box leaves the ring around it connected, so the box is still found whole.
  std::vector<Box> boxes(const std::vector<Rgb>& colours, int tolerance, int w, int h,
                         int slack) const;

  // Share of the pixels of `area` (clipped to the image) within `tolerance` of `c`.
  double share_near(const Box& area, Rgb c, int tolerance) const;
  // Share of the pixels of `area` that differ from `other` by more than `tolerance`; 1 when the
  // images differ in size.
  double share_changed(const Image& other, const Box& area, int tolerance) const;
  // The colour that most pixels of `area` have, exactly.
  Rgb dominant(const Box& area) const;

  Box whole() const { return {0, 0, width_, height_}; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<Rgb> px_;
};

}  // namespace testsupport
