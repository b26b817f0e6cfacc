/*
 * Runs tables of small meshes and images through engine::validate_mesh and engine::validate_image,
 * which return an optional error that is empty when the input is accepted. Each case states only
 * whether an error is expected; the error's text is not compared and appears just in the failure
 * message.
 */
#include "engine/render/render_types.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MeshValidation, AcceptsWellFormedAndNamesTheFault) {
  const std::vector<glm::vec3> pos = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<glm::vec3> nrm = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  const std::vector<glm::vec3> nrm_short = {{0, 0, 1}};
  const std::vector<glm::vec2> uv = {{0, 0}, {1, 0}, {0, 1}};
  const std::vector<std::uint32_t> tri = {0, 1, 2};
  // Three positions allow indices 0 to 2, so 3 is the first one out of range.
  const std::vector<std::uint32_t> bad_index = {0, 1, 3};
  const std::vector<std::uint32_t> partial = {0, 1};
  const std::vector<glm::u16vec4> joints = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}};
  const std::vector<glm::u16vec4> joints_big = {{0, 0, 0, 0}, {300, 0, 0, 0}, {2, 0, 0, 0}};
  const std::vector<glm::vec4> weights = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};

  struct Case {
    const char* name;
    engine::MeshData mesh;
    bool ok;
  };
  // Members are filled by position: positions, normals, uvs, a slot left empty throughout, joints,
  // weights, indices. Reordering MeshData would shift these rows.
  const Case cases[] = {
      {"minimal", {pos, {}, {}, {}, {}, {}, tri}, true},
      {"with normals and uvs", {pos, nrm, uv, {}, {}, {}, tri}, true},
      {"skinned", {pos, nrm, uv, {}, joints, weights, tri}, true},
      {"no vertices", {{}, {}, {}, {}, {}, {}, tri}, false},
      {"index past the end", {pos, {}, {}, {}, {}, {}, bad_index}, false},
      {"partial triangle", {pos, {}, {}, {}, {}, {}, partial}, false},
      {"no indices", {pos, {}, {}, {}, {}, {}, {}}, false},
      {"short normal list", {pos, nrm_short, {}, {}, {}, {}, tri}, false},
      {"joints without weights", {pos, {}, {}, {}, joints, {}, tri}, false},
      {"joint beyond bone limit", {pos, {}, {}, {}, joints_big, weights, tri}, false},
  };
  for (const auto& c : cases) {
    auto err = engine::validate_mesh(c.mesh);
    EXPECT_EQ(!err.has_value(), c.ok) << c.name << ": " << err.value_or("accepted");
  }
}

TEST(ImageValidation, ChecksSizeAndLayers) {
  // Four bytes a pixel: 4 * 2 * 4 = 32 bytes for one layer, too few for the 4 by 4 case, which
  // needs 64.
  const std::vector<std::uint8_t> px4x2(4 * 2 * 4);
  const std::vector<std::uint8_t> cube2(2 * 2 * 4 * 6);
  struct Case {
    const char* name;
    engine::ImageData image;
    bool ok;
  };
  // Zero width needs 0 bytes and gets 0, so a length comparison alone would let it through.
  const Case cases[] = {
      {"plain", {4, 2, 1, px4x2}, true},
      {"cube", {2, 2, 6, cube2}, true},
      {"short data", {4, 4, 1, px4x2}, false},
      {"zero width", {0, 2, 1, {}}, false},
      {"non-square cube", {4, 2, 6, px4x2}, false},
      {"three layers", {2, 2, 3, cube2}, false},
  };
  for (const auto& c : cases) {
    auto err = engine::validate_image(c.image);
    EXPECT_EQ(!err.has_value(), c.ok) << c.name << ": " << err.value_or("accepted");
  }
}

}  // namespace
