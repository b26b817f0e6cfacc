/*
 * Draws RGBA images in memory and encodes them as PNG. The drawing functions go through set, which
 * clips at the image edges and overwrites without blending, so later shapes cover earlier ones.
 * Noise is computed from an integer hash of lattice positions and a seed, with no random state, so
 * equal arguments give equal pixels. Text comes from a built-in glyph table whose shape is checked
 * at compile time.
 */
#include "image.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace assetgen {

namespace {

// Relies on unsigned arithmetic wrapping on overflow, which C++ defines, so the result is the same
// on each platform.
uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// The second modulo handles negative input, since % keeps the sign in C++: with period 8, x = -1
// gives 7 and x = 8 gives 0. The period must be at least 1.
float lattice(int x, int y, int period, uint32_t seed) {
  auto px = static_cast<uint32_t>(((x % period) + period) % period);
  auto py = static_cast<uint32_t>(((y % period) + period) % period);
  // Keeps the low 16 bits and scales them to 0 to 1, both ends included.
  return static_cast<float>(hash(px, py, seed) & 0xffff) / 65535.0f;
}

// Value noise that wraps every `period` lattice cells, so tiles repeat without seams.
float value_noise(float x, float y, int period, uint32_t seed) {
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  // Smoothstep flattens the blend at cell borders, so no creases show along the lattice: 0.25
  // becomes 0.156, while 0, 0.5 and 1 stay.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = lattice(x0, y0, period, seed), b = lattice(x0 + 1, y0, period, seed);
  float c = lattice(x0, y0 + 1, period, seed), d = lattice(x0 + 1, y0 + 1, period, seed);
  // Blends along x on the upper and lower cell edges, then between the two along y.
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// Rounds first and then limits: 254.6 gives 255, 300 gives 255 and -4 gives 0. The long literals
// match lround's result, as std::clamp needs one common type.
uint8_t clamp8(float v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// 5x7 glyphs, one string of 7 rows of 5 columns per character.
struct Glyph {
  char c;
  const char* rows;
};
// Pixel (col, r) of a glyph is character r * 5 + col, and '#' marks a set pixel.
constexpr std::array<Glyph, 36> kFont{{
    {'A', ".###.#...##...#######...##...##...#"}, {'B', "####.#...##...#####.#...##...#####."},
    {'C', ".###.#...##....#....#....#...#.###."}, {'D', "####.#...##...##...##...##...#####."},
    {'E', "######....#....####.#....#....#####"}, {'F', "######....#....####.#....#....#...."},
    {'G', ".###.#...##....#.####...##...#.####"}, {'H', "#...##...##...#######...##...##...#"},
    {'I', ".###...#....#....#....#....#...###."}, {'J', "..###...#....#....#....#.#..#..##.."},
    {'K', "#...##..#.#.#..##...#.#..#..#.#...#"}, {'L', "#....#....#....#....#....#....#####"},
    {'M', "#...###.###.#.##.#.##...##...##...#"}, {'N', "#...##...###..##.#.##..###...##...#"},
    {'O', ".###.#...##...##...##...##...#.###."}, {'P', "####.#...##...#####.#....#....#...."},
    {'Q', ".###.#...##...##...##.#.##..#..##.#"}, {'R', "####.#...##...#####.#.#..#..#.#...#"},
    {'S', ".#####....#.....###.....#....#####."}, {'T', "#####..#....#....#....#....#....#.."},
    {'U', "#...##...##...##...##...##...#.###."}, {'V', "#...##...##...##...##...#.#.#...#.."},
    {'W', "#...##...##...##.#.##.#.##.#.#.#.#."}, {'X', "#...##...#.#.#...#...#.#.#...##...#"},
    {'Y', "#...##...#.#.#...#....#....#....#.."}, {'Z', "#####....#...#...#...#...#....#####"},
    {'0', ".###.#...##..###.#.###..##...#.###."}, {'1', "..#...##....#....#....#....#...###."},
    {'2', ".###.#...#....#...#...#...#...#####"}, {'3', "#####...#...#.....#.....##...#.###."},
    {'4', "...#...##..#.#.#..#.#####...#....#."}, {'5', "######....####.....#....##...#.###."},
    {'6', "..##..#...#....####.#...##...#.###."}, {'7', "#####....#...#...#...#....#....#..."},
    {'8', ".###.#...##...#.###.#...##...#.###."}, {'9', ".###.#...##...#.####....#...#..##.."},
}};

// text() reads 35 characters per glyph without looking for the end of the string, so a short entry
// must fail the build.
constexpr bool glyphs_complete() {
  for (const auto& g : kFont) {
    int n = 0;
    while (g.rows[n] != '\0') ++n;
    if (n != 35) return false;
  }
  return true;
}
static_assert(glyphs_complete(), "every glyph is 7 rows of 5 columns");

const char* glyph(char c) {
  // Lower case is drawn with the capital glyphs.
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const auto& g : kFont)
    if (g.c == c) return g.rows;
  return nullptr;
}

// Callback for the PNG encoder; ctx is the vector whose address to_png passes in. It appends, so
// output arriving in several pieces would still join up.
void append_png(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

}  // namespace

Image::Image(int w, int h, Rgba fill)
    : width(w), height(h), pixels(static_cast<size_t>(w * h) * 4) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) set(x, y, fill);
}

// Unlike set, this does not clip, so the coordinates must lie inside the image.
Rgba Image::get(int x, int y) const {
  const uint8_t* p =
      &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Image::set(int x, int y, Rgba c) {
  // Shapes and text may run past the edge because the parts outside are dropped here.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p =
      &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

void Image::noise(uint32_t seed, int period, float amount) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Maps the image width onto exactly period cells, which makes opposite edges meet: at width
      // 64 and period 8, x = 12 gives u = 1.5.
      float u = static_cast<float>(x) * static_cast<float>(period) / static_cast<float>(width);
      float v = static_cast<float>(y) * static_cast<float>(period) / static_cast<float>(height);
      // Two octaves, both wrapping at the image edge.
      float n = value_noise(u, v, period, seed) * 0.65f +
                value_noise(u * 2, v * 2, period * 2, seed + 7) * 0.35f;
      // The octave weights add up to 1, so n stays within 0 to 1 and the factor within 1 - amount
      // to 1 + amount; an amount of 0.2 gives 0.8 to 1.2.
      float f = 1.0f + (n - 0.5f) * 2.0f * amount;
      Rgba c = get(x, y);
      set(x, y, {clamp8(c.r * f), clamp8(c.g * f), clamp8(c.b * f), c.a});
    }
  }
}

void Image::rect(int x0, int y0, int x1, int y1, Rgba c) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) set(x, y, c);
}

void Image::disc(float cx, float cy, float r, Rgba c) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Measures from pixel centres, so a disc at 24 in a 48-pixel image is symmetric: pixels 23
      // and 24 are both half a pixel away.
      float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
      if (dx * dx + dy * dy <= r * r) set(x, y, c);
    }
}

void Image::frame(int t, Rgba c) {
  rect(0, 0, width, t, c);
  rect(0, height - t, width, height, c);
  rect(0, 0, t, height, c);
  rect(width - t, 0, width, height, c);
}

int Image::text_width(const std::string& s, int scale) {
  // Each character takes five columns plus a one-column gap, and the last gap is dropped: two
  // letters at scale 3 give 36 - 3 = 33.
  return s.empty() ? 0 : static_cast<int>(s.size()) * 6 * scale - scale;
}

void Image::text(int x, int y, const std::string& s, int scale, Rgba c) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char* rows = glyph(s[i]);
    // A character without a glyph still takes up its cell, because gx depends on the index; a
    // space therefore leaves a gap.
    if (rows == nullptr) continue;
    int gx = x + static_cast<int>(i) * 6 * scale;
    for (int r = 0; r < 7; ++r)
      for (int col = 0; col < 5; ++col)
        if (rows[r * 5 + col] == '#')
          rect(gx + col * scale, y + r * scale, gx + (col + 1) * scale, y + (r + 1) * scale, c);
  }
}

std::vector<uint8_t> Image::to_png() const {
  std::vector<uint8_t> out;
  stbi_write_png_to_func(append_png, &out, width, height, 4, pixels.data(), width * 4);
  return out;
}

// Blends alpha too. A t of 0 gives a and 1 gives b; 100 and 200 at 0.25 give 125.
Rgba mix(Rgba a, Rgba b, float t) {
  auto m = [t](uint8_t x, uint8_t y) {
    return clamp8(static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * t);
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Factors above 1 brighten until a channel reaches 255, which can shift the hue; alpha is kept.
Rgba shade(Rgba c, float f) {
  return {clamp8(c.r * f), clamp8(c.g * f), clamp8(c.b * f), c.a};
}

}  // namespace assetgen
