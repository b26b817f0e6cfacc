/*
 * Checks the affine maths against plain glm 4x4 matrices, which serve as the reference. One table
 * of transforms feeds the product and inverse tests. Products must match exactly, inverses only
 * within a tolerance, and the store test checks that a slot is rewritten just when it differs.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/app/affine.hpp"

using namespace engine;

namespace {

// Transforms of the kinds scenes carry: plain moves, turns, uneven and mirrored scales, tiny and
// huge values.
const Transform kTransforms[] = {
    Transform{},
    Transform::from_xyz(1, -2, 3),
    Transform::from_rotation(glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3)))),
    Transform::from_xyz(0.1f, 5, -7)
        .with_rotation(glm::angleAxis(-2.9f, glm::vec3(0, 1, 0)))
        .with_scale({2, 3, 0.5f}),
    Transform::from_xyz(1e4f, -3e3f, 0.001f)
        .with_rotation(glm::angleAxis(1.3f, glm::normalize(glm::vec3(-1, 0.2f, 4))))
        .with_scale({-1, 1, 1}),
    Transform::from_xyz(1e-5f, 0, 0).with_scale({1e-3f, 1e-3f, 1e-3f}),
};

glm::mat4 as_mat4(const affine::Affine& a) {
  glm::mat4 m;
  affine::to_mat4(a, m);
  return m;
}

}  // namespace

// Propagated globals must stay the very floats the 4x4 products give (== treats -0 as 0).
TEST(AffineMaths, ProductsEqualTheFourByFourOnesExactly) {
  for (const auto& parent : kTransforms) {
    EXPECT_EQ(as_mat4(affine::from_transform(parent)), parent.compute_matrix());
    // Every ordered pair is tried, a transform with itself included, because matrix products
    // depend on their order.
    for (const auto& child : kTransforms) {
      const glm::mat4 want = parent.compute_matrix() * child.compute_matrix();
      const glm::mat4 got =
          as_mat4(affine::mul(affine::from_transform(parent), affine::from_transform(child)));
      EXPECT_EQ(got, want);
      // A product taken through from_mat4 and multiplied by identity must come back unchanged, so
      // neither step may round.
      EXPECT_EQ(as_mat4(affine::mul(affine::from_mat4(want), affine::identity())), want);
    }
  }
}

TEST(AffineMaths, InverseMatchesTheGeneralInverse) {
  for (const auto& t : kTransforms) {
    const glm::mat4 m = t.compute_matrix();
    const glm::mat4 want = glm::inverse(m);
    const glm::mat4 got = as_mat4(affine::inverse(affine::from_mat4(m)));
    // The margin grows with the entry: about 1e-5 near zero, but about 0.01 for the 1000 that
    // inverting a scale of 1e-3 gives.
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        EXPECT_NEAR(got[c][r], want[c][r], 1e-5f * (1.0f + std::abs(want[c][r])))
            << "column " << c << " row " << r;
  }
}

TEST(AffineMaths, StoreWritesOnlyWhatDiffers) {
  const affine::Affine a = affine::from_transform(kTransforms[3]);
  glm::mat4 out = as_mat4(a);
  EXPECT_FALSE(affine::store_if_changed(a, out));
  // Column 3, row 1 is the translation's y: one differing float is enough to force a write.
  out[3][1] += 1.0f;
  EXPECT_TRUE(affine::store_if_changed(a, out));
  EXPECT_EQ(out, as_mat4(a));
  // A projective matrix in the slot is never mistaken for the affine one.
  out[0][3] = 0.5f;
  EXPECT_FALSE(affine::is_affine(out));
  EXPECT_TRUE(affine::store_if_changed(a, out));
  EXPECT_TRUE(affine::is_affine(out));
}
