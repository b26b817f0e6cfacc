#pragma once
// CPU images (RGBA8) and the sampler settings the renderer creates their texture with.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

enum class AddressMode : std::uint8_t { ClampToEdge, Repeat, MirrorRepeat };
enum class FilterMode : std::uint8_t { Nearest, Linear };
enum class CompareFunction : std::uint8_t {
  Never,
  Less,
  Equal,
  LessEqual,
  Greater,
  NotEqual,
  GreaterEqual,
  Always
};
enum class BorderColor : std::uint8_t { TransparentBlack, OpaqueBlack, OpaqueWhite };

struct ImageSamplerDescriptor {
  AddressMode address_mode_u = AddressMode::ClampToEdge;
  AddressMode address_mode_v = AddressMode::ClampToEdge;
  AddressMode address_mode_w = AddressMode::ClampToEdge;
  FilterMode mag_filter = FilterMode::Nearest;
  FilterMode min_filter = FilterMode::Nearest;
  FilterMode mipmap_filter = FilterMode::Nearest;
  float lod_min_clamp = 0.0f;
  float lod_max_clamp = 32.0f;
  std::optional<CompareFunction> compare;
  std::uint16_t anisotropy_clamp = 1;
  std::optional<BorderColor> border_color;
  std::optional<std::string> label;

  static ImageSamplerDescriptor linear() {
    ImageSamplerDescriptor d;
    d.mag_filter = d.min_filter = d.mipmap_filter = FilterMode::Linear;
    return d;
  }
  friend bool operator==(const ImageSamplerDescriptor&, const ImageSamplerDescriptor&) = default;
};

// Default means "the renderer's default sampler" (linear filtering, clamp to edge).
struct ImageSampler {
  std::optional<ImageSamplerDescriptor> descriptor;

  static ImageSampler default_sampler() { return {}; }
  static ImageSampler custom(ImageSamplerDescriptor d) { return {std::move(d)}; }
  bool is_default() const { return !descriptor.has_value(); }
  // The settings the renderer should use, with the default spelled out.
  ImageSamplerDescriptor resolved() const {
    return descriptor ? *descriptor : ImageSamplerDescriptor::linear();
  }
  friend bool operator==(const ImageSampler&, const ImageSampler&) = default;
};

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA8, row-major, top row first; empty for render targets
  bool srgb = true;                  // colour data; false for data textures such as normal maps
  bool render_target = false;        // pixels live on the GPU only (a camera renders into it)
  ImageSampler sampler;

  static Image solid(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g,
                     std::uint8_t b, std::uint8_t a = 255) {
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
      img.pixels[i] = r;
      img.pixels[i + 1] = g;
      img.pixels[i + 2] = b;
      img.pixels[i + 3] = a;
    }
    return img;
  }

  static Image new_render_target(std::uint32_t w, std::uint32_t h) {
    Image img;
    img.width = w;
    img.height = h;
    img.render_target = true;
    return img;
  }

  bool has_pixels() const {
    return pixels.size() == static_cast<std::size_t>(width) * height * 4 && !pixels.empty();
  }

  // Pointer to the 4 bytes of one pixel, or null outside the image or without CPU pixels.
  const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
    if (x >= width || y >= height || !has_pixels()) return nullptr;
    return &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
  }
  std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) {
    return const_cast<std::uint8_t*>(static_cast<const Image*>(this)->pixel(x, y));
  }
};

}  // namespace engine
