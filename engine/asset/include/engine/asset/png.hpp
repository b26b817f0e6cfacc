#pragma once
// PNG decoding and encoding for images with CPU pixels.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/asset/image.hpp"

namespace engine {

// Decodes to RGBA8; none (with a reason) for data that is not a readable PNG.
std::optional<Image> decode_png(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
// Encodes CPU pixels; empty for an image without them.
std::vector<std::uint8_t> encode_png(const Image& image);

}  // namespace engine
