#pragma once
// Builds material packages with the run-time material compiler.
#include "engine/render/render_types.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace utils {
class JobSystem;
}

namespace engine::detail {

struct MaterialPackage {
  std::vector<std::uint8_t> bytes;
  std::string error;  // empty on success
};

// The standard material in one of its fixed-function variants.
MaterialPackage build_standard_material(utils::JobSystem& js, bool unlit, AlphaMode::Kind alpha,
                                        bool opengl);
// Unlit, vertex-coloured, double-sided; for debug lines.
MaterialPackage build_line_material(utils::JobSystem& js, bool opengl);

}  // namespace engine::detail

namespace engine::detail {

// A parameter the material source declares, in declaration order.
struct DeclaredParam {
  enum class Kind { Float, Float2, Float3, Float4, Sampler2d };
  Kind kind = Kind::Float4;
  std::string name;
};

struct CustomMaterialBuild {
  MaterialPackage package;
  std::vector<DeclaredParam> params;
  bool states_culling = false;  // the source chose its culling; instance settings do not override
};

// A material source in the block language of the offline material compiler:
//   material { name : water, shadingModel : unlit, blending : transparent, culling : none,
//              requires : [ uv0 ], parameters : [ { type : float4, name : tint },
//              { type : sampler2d, name : image } ], variables : [ worldPos ] }
//   vertex { void materialVertex(inout MaterialVertexInputs material) { ... } }
//   fragment { void material(inout MaterialInputs material) { ... } }
// `fallback_*` apply where the source does not state shading or blending.
CustomMaterialBuild build_custom_material(utils::JobSystem& js, const std::string& source,
                                          bool opengl, bool fallback_unlit,
                                          AlphaMode::Kind fallback_alpha);

// Parses only (no compiler): the declared parameters, or the reason the source is malformed.
std::optional<std::string> parse_material_source(const std::string& source,
                                                 std::vector<DeclaredParam>& params);

}  // namespace engine::detail
