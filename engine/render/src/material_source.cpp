/*
 * Compiles surface materials at run time from shader text held in this code: one standard surface
 * in lit and unlit form, and one for debug lines. Each public builder makes sure the compiler is
 * initialised, describes shading, inputs and blending on a MaterialBuilder of its own, then passes
 * it to finish, which picks the graphics API and compiles. The result carries either the package
 * bytes or an error text.
 */
#include "material_source.hpp"

#include <filamat/MaterialBuilder.h>

#include <mutex>

namespace engine::detail {
namespace {

using MB = filamat::MaterialBuilder;

// The compiler's initialisation is process-wide and has to come before a build, so both builders
// call this first; call_once makes that cheap to repeat and lets several threads ask at the same
// time.
void init_once() {
  static std::once_flag flag;
  std::call_once(flag, [] { MB::init(); });
}

// Expects a builder that already has its shading, parameters, blending and source, because the
// compile happens here.
MaterialPackage finish(utils::JobSystem& js, MB& b, bool opengl) {
  // Unoptimised shaders build in tens of milliseconds instead of hundreds; the driver optimises.
  b.targetApi(opengl ? MB::TargetApi::OPENGL : MB::TargetApi::VULKAN)
      .platform(MB::Platform::DESKTOP)
      .optimization(MB::Optimization::NONE);
  MaterialPackage out;
  filamat::Package pkg = b.build(js);
  if (!pkg.isValid()) {
    out.error = "material did not compile";
    return out;
  }
  const auto* data = static_cast<const std::uint8_t*>(pkg.getData());
  // The package frees its buffer when it goes out of scope, so the bytes are copied out.
  out.bytes.assign(data, data + pkg.getSize());
  return out;
}

// The premultiply step comes after texture and vertex colour are multiplied in, so it uses the
// combined alpha: a red of 0.8 at alpha 0.5 is written as 0.4. The zero in emissive.w keeps camera
// exposure from scaling the glow.
constexpr const char* kStandardLit = R"(
void material(inout MaterialInputs material) {
    prepareMaterial(material);
    vec4 c = materialParams.baseColor * texture(materialParams_baseColorMap, getUV0()) * getColor();
#ifdef QV_PREMULTIPLY
    c.rgb *= c.a;
#endif
    material.baseColor = c;
    material.roughness = materialParams.roughness;
    material.metallic = materialParams.metallic;
    material.reflectance = materialParams.reflectance;
    material.emissive = vec4(materialParams.emissive, 0.0);
}
)";

// Emissive is added before the premultiply, so on blended surfaces the glow fades with alpha too.
constexpr const char* kStandardUnlit = R"(
void material(inout MaterialInputs material) {
    prepareMaterial(material);
    vec4 c = materialParams.baseColor * texture(materialParams_baseColorMap, getUV0()) * getColor();
    c.rgb += materialParams.emissive;
#ifdef QV_PREMULTIPLY
    c.rgb *= c.a;
#endif
    material.baseColor = c;
}
)";

}  // namespace

MaterialPackage build_standard_material(utils::JobSystem& js, bool unlit, AlphaMode::Kind alpha,
                                        bool opengl) {
  init_once();
  MB b;
  // Both shadings declare the same parameters, so a caller can set them without asking which one
  // it holds; the unlit source simply does not read roughness, metallic or reflectance.
  b.name(unlit ? "standard_unlit" : "standard_lit")
      .shading(unlit ? MB::Shading::UNLIT : MB::Shading::LIT)
      .require(filament::VertexAttribute::UV0)
      .require(filament::VertexAttribute::COLOR)
      .parameter(MB::UniformType::FLOAT4, "baseColor")
      .parameter(MB::UniformType::FLOAT, "roughness")
      .parameter(MB::UniformType::FLOAT, "metallic")
      .parameter(MB::UniformType::FLOAT, "reflectance")
      .parameter(MB::UniformType::FLOAT3, "emissive")
      .parameter(MB::SamplerType::SAMPLER_2D, "baseColorMap")
      .flipUV(false)  // image rows are stored top-down, matching texture coordinates
      .material(unlit ? kStandardUnlit : kStandardLit);
  // There is no default case: a kind not listed would keep the builder's own blending.
  switch (alpha) {
    case AlphaMode::Kind::Opaque:
      b.blending(MB::BlendingMode::OPAQUE);
      break;
    case AlphaMode::Kind::Mask:
      b.blending(MB::BlendingMode::MASKED);
      break;
    case AlphaMode::Kind::Blend:
      // Transparent blending composites premultiplied colour.
      b.blending(MB::BlendingMode::TRANSPARENT).shaderDefine("QV_PREMULTIPLY", "1");
      break;
  }
  return finish(js, b, opengl);
}

// Declares no parameters and needs no texture coordinates; the colour comes from the vertices
// alone.
MaterialPackage build_line_material(utils::JobSystem& js, bool opengl) {
  init_once();
  MB b;
  b.name("debug_lines")
      .shading(MB::Shading::UNLIT)
      .require(filament::VertexAttribute::COLOR)
      .culling(MB::CullingMode::NONE)
      // Drawn over the scene, sky included: bones and axes inside a body are what they are for.
      // Blended, so they come after every opaque pass and the sky.
      .blending(MB::BlendingMode::TRANSPARENT)
      .depthCulling(false)
      .depthWrite(false)
      .material(
          "void material(inout MaterialInputs material) { prepareMaterial(material);"
          " material.baseColor = getColor(); }");
  return finish(js, b, opengl);
}

}  // namespace engine::detail
