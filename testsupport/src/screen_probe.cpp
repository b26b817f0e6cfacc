/*
 * Finds shapes and colours in screenshots. A picture is loaded from a file or painted by code into
 * one row-major pixel vector, and the queries then read that vector without changing it. Colours
 * are matched through a per-channel distance, so callers choose how much rendering noise to
 * accept. Areas are clipped to the picture by the loop bounds, so a box may hang over an edge or
 * miss the picture altogether.
 */
#include "testsupport/screen_probe.hpp"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

namespace testsupport {

// The largest channel difference, so a tolerance bounds each channel on its own: (10, 20, 30)
// against (12, 20, 25) gives 5, not 7.
int distance(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

std::string describe(const Box& b) {
  return std::to_string(b.w) + "x" + std::to_string(b.h) + "@" + std::to_string(b.x) + "," +
         std::to_string(b.y);
}

std::string describe(const std::vector<Box>& boxes) {
  std::string s = "[";
  for (std::size_t i = 0; i < boxes.size(); ++i) s += (i ? " " : "") + describe(boxes[i]);
  return s + "]";
}

Image::Image(int width, int height, Rgb fill)
    : width_(width), height_(height), px_(static_cast<std::size_t>(width) * height, fill) {}

std::optional<Image> Image::load_png(const std::filesystem::path& file) {
  int w = 0, h = 0, n = 0;
  // The final 3 makes stb deliver three channels whatever the file holds; the 3 * i stride below
  // depends on it.
  unsigned char* data = stbi_load(file.c_str(), &w, &h, &n, 3);
  // Null covers both a file that cannot be opened and one that cannot be decoded; there is no
  // buffer to free then.
  if (!data) return std::nullopt;
  Image img(w, h, {});
  for (std::size_t i = 0; i < img.px_.size(); ++i)
    img.px_[i] = {data[3 * i], data[3 * i + 1], data[3 * i + 2]};
  stbi_image_free(data);
  return img;
}

void Image::fill(const Box& b, Rgb c) {
  for (int y = std::max(0, b.y); y < std::min(height_, b.y + b.h); ++y)
    for (int x = std::max(0, b.x); x < std::min(width_, b.x + b.w); ++x) set(x, y, c);
}

// Flood-fills each region of matching pixels and keeps those whose extent is w by h, give or take
// slack on each side. Only the extent counts, so a label inside a button does not spoil the match.
std::vector<Box> Image::boxes(const std::vector<Rgb>& colours, int tolerance, int w, int h,
                              int slack) const {
  const std::size_t n = px_.size();
  std::vector<std::uint8_t> mask(n, 0);  // 1 = matches, 2 = already taken into a region
  for (std::size_t i = 0; i < n; ++i)
    for (const Rgb& c : colours)
      if (distance(px_[i], c) <= tolerance) {
        mask[i] = 1;
        break;
      }

  std::vector<Box> found;
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < n; ++start) {
    if (mask[start] != 1) continue;
    int x0 = width_, y0 = height_, x1 = -1, y1 = -1;
    // Marked when pushed rather than when popped, so no pixel enters the stack twice.
    mask[start] = 2;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      const int x = static_cast<int>(i % width_), y = static_cast<int>(i / width_);
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      auto visit = [&](std::size_t j) {
        if (mask[j] == 1) {
          mask[j] = 2;
          stack.push_back(j);
        }
      };
      // The x checks keep a step from wrapping into the next row, the y checks keep it inside the
      // vector. Diagonal contact does not join regions.
      if (x > 0) visit(i - 1);
      if (x + 1 < width_) visit(i + 1);
      if (y > 0) visit(i - width_);
      if (y + 1 < height_) visit(i + width_);
    }
    // Both ends are inclusive, hence the + 1: columns 10 to 249 give a width of 240.
    const Box b{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    if (std::abs(b.w - w) <= slack && std::abs(b.h - h) <= slack) found.push_back(b);
  }

  // Reading order: rows first (boxes of one row may start a few pixels apart), then columns.
  std::sort(found.begin(), found.end(), [](const Box& a, const Box& b) { return a.y < b.y; });
  // A row is measured from its topmost box, not from the previous one: with slack 3, tops at 200,
  // 203 and 206 make two rows, split before 206.
  for (std::size_t row = 0; row < found.size();) {
    std::size_t end = row + 1;
    while (end < found.size() && found[end].y - found[row].y <= slack) ++end;
    std::sort(found.begin() + static_cast<std::ptrdiff_t>(row),
              found.begin() + static_cast<std::ptrdiff_t>(end),
              [](const Box& a, const Box& b) { return a.x < b.x; });
    row = end;
  }
  return found;
}

double Image::share_near(const Box& area, Rgb c, int tolerance) const {
  long total = 0, near = 0;
  for (int y = std::max(0, area.y); y < std::min(height_, area.y + area.h); ++y)
    for (int x = std::max(0, area.x); x < std::min(width_, area.x + area.w); ++x) {
      ++total;
      near += distance(at(x, y), c) <= tolerance;
    }
  return total ? static_cast<double>(near) / total : 0.0;
}

double Image::share_changed(const Image& other, const Box& area, int tolerance) const {
  // Also keeps other.at() within its picture, as the loops use this picture's bounds.
  if (other.width_ != width_ || other.height_ != height_) return 1.0;
  long total = 0, changed = 0;
  for (int y = std::max(0, area.y); y < std::min(height_, area.y + area.h); ++y)
    for (int x = std::max(0, area.x); x < std::min(width_, area.x + area.w); ++x) {
      ++total;
      changed += distance(at(x, y), other.at(x, y)) > tolerance;
    }
  return total ? static_cast<double>(changed) / total : 0.0;
}

Rgb Image::dominant(const Box& area) const {
  std::map<std::tuple<int, int, int>, long> counts;
  for (int y = std::max(0, area.y); y < std::min(height_, area.y + area.h); ++y)
    for (int x = std::max(0, area.x); x < std::min(width_, area.x + area.w); ++x) {
      const Rgb c = at(x, y);
      ++counts[{c.r, c.g, c.b}];
    }
  if (counts.empty()) return {};
  // The map is ordered by r, g, b and max_element keeps the first maximum, so a tie goes to the
  // lowest colour and the result is repeatable.
  const auto best =
      std::max_element(counts.begin(), counts.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  const auto [r, g, b] = best->first;
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

}  // namespace testsupport
