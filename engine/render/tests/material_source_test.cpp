#include "../src/material_source.hpp"

#include <gtest/gtest.h>

namespace {

using engine::detail::DeclaredParam;

TEST(MaterialSource, ReadsParametersInOrderAndNamesFaults) {
  const std::string water = R"(
// water surface
material {
    name : water,
    shadingModel : unlit,
    blending : transparent,
    requires : [ uv0 ],
    parameters : [
        { type : float4, name : params },   /* colour and opacity */
        { type : sampler2d, name : image },
        { type : float, name : speed }
    ],
}
vertex {
    void materialVertex(inout MaterialVertexInputs material) { }
}
fragment {
    void material(inout MaterialInputs material) {
        prepareMaterial(material);
        if (true) { material.baseColor = materialParams.params; } // braces inside code
    }
}
)";
  std::vector<DeclaredParam> params;
  ASSERT_FALSE(engine::detail::parse_material_source(water, params).has_value());
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0].name, "params");
  EXPECT_EQ(params[0].kind, DeclaredParam::Kind::Float4);
  EXPECT_EQ(params[1].kind, DeclaredParam::Kind::Sampler2d);
  EXPECT_EQ(params[2].kind, DeclaredParam::Kind::Float);

  struct Case {
    const char* name;
    const char* source;
  };
  const Case faults[] = {
      {"no material block", "fragment { void material(inout MaterialInputs m) {} }"},
      {"no fragment block", "material { name : x }"},
      {"unbalanced code", "material { name : x } fragment { void material() { "},
      {"unknown block", "material { name : x } compute { }"},
      {"parameter without a name", "material { parameters : [ { type : float } ] } fragment { }"},
      {"unsupported parameter type",
       "material { parameters : [ { type : mat3, name : m } ] } fragment { }"},
      {"unterminated list", "material { requires : [ uv0 } fragment { }"},
  };
  for (const auto& f : faults) {
    std::vector<DeclaredParam> p;
    EXPECT_TRUE(engine::detail::parse_material_source(f.source, p).has_value()) << f.name;
  }
}

TEST(MaterialSource, RefusesMoreParametersOrSamplersThanTheCompilerTakes) {
  auto source = [](int floats, int samplers) {
    std::string s = "material { parameters : [ ";
    for (int i = 0; i < floats + samplers; ++i)
      s += std::string(i ? ", " : "") + "{ type : " + (i < floats ? "float4" : "sampler2d") +
           ", name : p" + std::to_string(i) + " }";
    return s +
           " ] }\nfragment { void material(inout MaterialInputs material) { "
           "prepareMaterial(material); } }\n";
  };
  struct Case {
    int floats, samplers;
    bool ok;
  };
  const Case cases[] = {{48, 0, true}, {49, 0, false}, {0, 8, true},
                        {0, 9, false}, {40, 8, true},  {41, 8, false}};
  for (const auto& c : cases) {
    std::vector<DeclaredParam> p;
    EXPECT_EQ(!engine::detail::parse_material_source(source(c.floats, c.samplers), p).has_value(),
              c.ok)
        << c.floats << " floats, " << c.samplers << " samplers";
  }
}

}  // namespace
