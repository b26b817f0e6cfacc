/*
 * Writes an RGBA8 image to a PNG file through stb, returning nothing on success or the reason as
 * text.
 */
#include "engine/render/render_backend.hpp"

#include <stb/stb_image_write.h>

namespace engine {

std::optional<std::string> write_png(const std::string& path, std::uint32_t width,
                                     std::uint32_t height, std::span<const std::uint8_t> rgba8) {
  if (width == 0 || height == 0) return std::string("image is empty");
  // Widening first keeps the product out of 32 bits. The match must be exact, as stb reads every
  // row: 2 by 3 pixels need 24 bytes.
  if (rgba8.size() != std::size_t(width) * height * 4)
    return std::string("pixel data size does not match");
  const int ok = stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height), 4,
                                rgba8.data(), static_cast<int>(width * 4));
  if (!ok) return "could not write " + path;
  return std::nullopt;
}

}  // namespace engine
