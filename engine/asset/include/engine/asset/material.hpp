#pragma once
// Materials the renderer draws with. Shadow casting and receiving are switched on the mesh entity,
// not here, so one material can serve both.

#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/asset/color.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"

namespace engine {

struct AlphaMode {
  enum class Kind : std::uint8_t { Opaque, Mask, Blend };
  Kind kind = Kind::Opaque;
  float cutoff = 0.5f;  // only for Mask

  static constexpr AlphaMode opaque() { return {Kind::Opaque, 0.5f}; }
  static constexpr AlphaMode mask(float cutoff) { return {Kind::Mask, cutoff}; }
  static constexpr AlphaMode blend() { return {Kind::Blend, 0.5f}; }
  friend constexpr bool operator==(const AlphaMode&, const AlphaMode&) = default;
};

enum class CullMode : std::uint8_t { Back, Front, None };

struct StandardMaterial {
  Color base_color = Color::white();  // sRGB, multiplies the texture
  Handle<Image> base_color_texture;   // invalid handle: no texture
  float perceptual_roughness = 0.5f;
  float metallic = 0.0f;
  float reflectance = 0.5f;
  glm::vec4 emissive{0.0f, 0.0f, 0.0f, 1.0f};  // linear RGB
  bool unlit = false;
  AlphaMode alpha_mode = AlphaMode::opaque();
  CullMode cull_mode = CullMode::Back;

  friend bool operator==(const StandardMaterial&, const StandardMaterial&) = default;
};

// A material whose shading comes from a source file in the asset folder (for example
// "shaders/water.wesl"); the renderer compiles it and binds the parameters in order.
struct CustomMaterial {
  std::string source;               // path below the asset root
  std::vector<glm::vec4> uniforms;  // uniform block, one vec4 per entry
  std::vector<Handle<Image>> textures;
  AlphaMode alpha_mode = AlphaMode::opaque();
  CullMode cull_mode = CullMode::Back;
  bool unlit = false;

  friend bool operator==(const CustomMaterial&, const CustomMaterial&) = default;
};

}  // namespace engine
