#pragma once
// RGBA8 images drawn in code: fills, deterministic noise, shapes and a 5x7 pixel font, written as
// PNG.
#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // RGBA8, rows top to bottom

  Image(int w, int h, Rgba fill);
  Rgba get(int x, int y) const;
  void set(int x, int y, Rgba c);
  // Multiplies each pixel by a factor around 1 from tileable value noise of the given period.
  void noise(uint32_t seed, int period, float amount);
  void rect(int x0, int y0, int x1, int y1, Rgba c);  // inclusive-exclusive
  void disc(float cx, float cy, float r, Rgba c);
  void frame(int thickness, Rgba c);
  // Text in the 5x7 font scaled by `scale`; letters outside A-Z, 0-9 draw nothing.
  void text(int x, int y, const std::string& s, int scale, Rgba c);
  static int text_width(const std::string& s, int scale);

  std::vector<uint8_t> to_png() const;
};

Rgba mix(Rgba a, Rgba b, float t);
Rgba shade(Rgba c, float f);

}  // namespace assetgen
