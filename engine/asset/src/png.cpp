/*
 * Converts between PNG bytes and Image through stb. Decoding goes from cheap checks to costly
 * ones: signature, byte count, header size, then pixels. Each failure returns nullopt, with a
 * reason in `error` when the caller passed one, while encoding reports failure only as an empty
 * vector.
 */
#include "engine/asset/png.hpp"

#include <climits>
#include <cstring>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace engine {

namespace {
// At this limit an RGBA image takes 16384 * 16384 * 4 bytes, which is 1 GiB.
constexpr int kMaxPngSide = 16384;
}  // namespace

std::optional<Image> decode_png(std::span<const std::uint8_t> bytes, std::string* error) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // stb reads other formats too, so the signature is what limits this to PNG; the length test
  // keeps memcmp inside the span.
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
    if (error) *error = "not a PNG file";
    return std::nullopt;
  }
  // stb takes the length as an int, which a larger size would overflow.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    if (error) *error = "file too large";
    return std::nullopt;
  }
  int w = 0, h = 0, n = 0;
  // Read the size first so a hostile header cannot make us allocate gigabytes.
  if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n)) {
    if (error)
      *error =
          std::string("broken PNG: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
    return std::nullopt;
  }
  if (w <= 0 || h <= 0 || w > kMaxPngSide || h > kMaxPngSide) {
    if (error) *error = "PNG larger than " + std::to_string(kMaxPngSide) + " pixels on a side";
    return std::nullopt;
  }
  // The 4 asks for RGBA whatever the file holds; n still gets the file's own channel count.
  stbi_uc* data =
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
  if (!data) {
    if (error)
      *error =
          std::string("broken PNG: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
    return std::nullopt;
  }
  Image img;
  img.width = static_cast<std::uint32_t>(w);
  img.height = static_cast<std::uint32_t>(h);
  img.pixels.assign(data, data + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(data);
  return img;
}

std::vector<std::uint8_t> encode_png(const Image& image) {
  std::vector<std::uint8_t> out;
  if (!image.has_pixels()) return out;
  // Without captures the lambda converts to the C callback stb wants, so the vector travels
  // through ctx.
  auto sink = [](void* ctx, void* data, int size) {
    auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
    auto* p = static_cast<std::uint8_t*>(data);
    v->insert(v->end(), p, p + size);
  };
  if (!stbi_write_png_to_func(sink, &out, static_cast<int>(image.width),
                              static_cast<int>(image.height), 4, image.pixels.data(),
                              static_cast<int>(image.width * 4))) {
    out.clear();
  }
  return out;
}

}  // namespace engine
