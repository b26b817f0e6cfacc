/*
 * Checks compute_joint_matrices against the plain glm product for affine and projective inputs,
 * and for a bind list shorter than the joint list. The matrices come from one helper and are
 * compared element by element with another, so a failure names its case, joint, column and row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/skinning.hpp"

using namespace engine;

namespace {

// Scale applies first, then the turn, then the move; the slanted axis keeps the rotation from
// leaving any coordinate axis fixed.
glm::mat4 turned(float angle, glm::vec3 at, glm::vec3 scale = glm::vec3(1)) {
  return glm::scale(
      glm::rotate(glm::translate(glm::mat4(1), at), angle, glm::normalize(glm::vec3(1, 2, -1))),
      scale);
}

// The tolerance grows with the wanted value: 1e-4 at 0, 4e-4 at 3.
void expect_mat_near(const glm::mat4& got, const glm::mat4& want, const std::string& what) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_NEAR(got[c][r], want[c][r], 1e-4f * (1.0f + std::abs(want[c][r])))
          << what << " column " << c << " row " << r;
}

}  // namespace

// Bone matrices against the plain 4x4 formula, for affine inputs (the fast path) and for
// projective ones (the general path).
TEST(JointMatrices, MatchTheFourByFourFormula) {
  glm::mat4 projective = turned(0.3f, {1, 0, 0});
  // Column 0, row 3: the last row becomes (0.25, 0, 0, 1), so the matrix is no longer affine.
  projective[0][3] = 0.25f;
  struct Case {
    const char* what;
    glm::mat4 mesh;
    std::vector<glm::mat4> joints, ibms;
  } cases[] = {
      {"affine",
       turned(0.4f, {3, 1, -2}, {2, 2, 2}),
       {turned(1.0f, {0, 1, 0}), turned(-2.0f, {0.5f, 2, 0}, {1, 0.5f, 1})},
       {glm::inverse(turned(0.2f, {0, 1, 0})), glm::mat4(1)}},
      {"projective mesh", projective, {turned(1.0f, {0, 1, 0})}, {glm::mat4(1)}},
      {"projective bind", turned(0.4f, {3, 1, -2}), {turned(1.0f, {0, 1, 0})}, {projective}},
  };
  for (const auto& c : cases) {
    std::vector<glm::mat4> out;
    compute_joint_matrices(c.mesh, c.joints, c.ibms, out);
    ASSERT_EQ(out.size(), c.joints.size()) << c.what;
    for (std::size_t i = 0; i < out.size(); ++i)
      expect_mat_near(out[i], glm::inverse(c.mesh) * c.joints[i] * c.ibms[i],
                      std::string(c.what) + " joint " + std::to_string(i));
  }
}

TEST(JointMatrices, JointsWithoutABindMatrixGetTheIdentity) {
  // Starts with a stale matrix: appending would give size 3, not 2.
  std::vector<glm::mat4> out{glm::mat4(3.0f)};
  const std::vector<glm::mat4> joints{turned(1.0f, {0, 1, 0}), turned(2.0f, {0, 2, 0})};
  const std::vector<glm::mat4> ibms{glm::mat4(1)};
  compute_joint_matrices(turned(0.5f, {1, 2, 3}), joints, ibms, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], glm::mat4(1.0f));
}
