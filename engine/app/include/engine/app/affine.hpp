#pragma once
// Affine 3x4 maths for the per-frame hot loops (transform propagation, bone matrices). glm's
// 4x4 operators are not inlined at -O2 and spend a quarter of their work on the constant last
// row. The products here add the terms in glm's order, so for affine inputs they give the same
// floats as the 4x4 products (up to the sign of a zero).

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include "engine/app/transform.hpp"

namespace engine::affine {

// Column-major like glm: c[0..2] the basis, c[3] the translation.
struct Affine {
  float c[4][3];
};

inline Affine identity() {
  return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
}

// Same expression as Transform::compute_matrix (glm's quaternion to matrix, columns scaled).
inline Affine from_transform(const Transform& t) {
  const glm::quat& q = t.rotation;
  const float qxx = q.x * q.x, qyy = q.y * q.y, qzz = q.z * q.z;
  const float qxz = q.x * q.z, qxy = q.x * q.y, qyz = q.y * q.z;
  const float qwx = q.w * q.x, qwy = q.w * q.y, qwz = q.w * q.z;
  const float sx = t.scale.x, sy = t.scale.y, sz = t.scale.z;
  Affine r;
  r.c[0][0] = (1.0f - 2.0f * (qyy + qzz)) * sx;
  r.c[0][1] = (2.0f * (qxy + qwz)) * sx;
  r.c[0][2] = (2.0f * (qxz - qwy)) * sx;
  r.c[1][0] = (2.0f * (qxy - qwz)) * sy;
  r.c[1][1] = (1.0f - 2.0f * (qxx + qzz)) * sy;
  r.c[1][2] = (2.0f * (qyz + qwx)) * sy;
  r.c[2][0] = (2.0f * (qxz + qwy)) * sz;
  r.c[2][1] = (2.0f * (qyz - qwx)) * sz;
  r.c[2][2] = (1.0f - 2.0f * (qxx + qyy)) * sz;
  r.c[3][0] = t.translation.x;
  r.c[3][1] = t.translation.y;
  r.c[3][2] = t.translation.z;
  return r;
}

// a's basis times the vector v; spelled out, since at -O2 small loops here stay loops.
[[gnu::always_inline]] inline void basis_times(const Affine& a, const float (&v)[3],
                                               float (&out)[3]) {
  out[0] = a.c[0][0] * v[0] + a.c[1][0] * v[1] + a.c[2][0] * v[2];
  out[1] = a.c[0][1] * v[0] + a.c[1][1] * v[1] + a.c[2][1] * v[2];
  out[2] = a.c[0][2] * v[0] + a.c[1][2] * v[1] + a.c[2][2] * v[2];
}

[[gnu::always_inline]] inline Affine mul(const Affine& a, const Affine& b) {
  Affine r;
  basis_times(a, b.c[0], r.c[0]);
  basis_times(a, b.c[1], r.c[1]);
  basis_times(a, b.c[2], r.c[2]);
  basis_times(a, b.c[3], r.c[3]);
  r.c[3][0] += a.c[3][0];
  r.c[3][1] += a.c[3][1];
  r.c[3][2] += a.c[3][2];
  return r;
}

// Whether the matrix's last row is exactly (0, 0, 0, 1).
inline bool is_affine(const glm::mat4& m) {
  return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f;
}

// Drops the last row; only meaningful where is_affine holds.
inline Affine from_mat4(const glm::mat4& m) {
  Affine r;
  for (int j = 0; j < 4; ++j) {
    r.c[j][0] = m[j][0];
    r.c[j][1] = m[j][1];
    r.c[j][2] = m[j][2];
  }
  return r;
}

inline void to_mat4(const Affine& a, glm::mat4& out) {
  out[0] = glm::vec4(a.c[0][0], a.c[0][1], a.c[0][2], 0.0f);
  out[1] = glm::vec4(a.c[1][0], a.c[1][1], a.c[1][2], 0.0f);
  out[2] = glm::vec4(a.c[2][0], a.c[2][1], a.c[2][2], 0.0f);
  out[3] = glm::vec4(a.c[3][0], a.c[3][1], a.c[3][2], 1.0f);
}

// Writes `a` into `out` when they differ; true if it wrote.
inline bool store_if_changed(const Affine& a, glm::mat4& out) {
  bool same = is_affine(out);
  for (int j = 0; j < 4; ++j)
    same = same && out[j][0] == a.c[j][0] && out[j][1] == a.c[j][1] && out[j][2] == a.c[j][2];
  if (same) return false;
  to_mat4(a, out);
  return true;
}

// Inverse by the adjugate of the 3x3 part; a singular basis gives non-finite values, as the
// 4x4 inverse does.
inline Affine inverse(const Affine& m) {
  const float(&c)[4][3] = m.c;
  const float a00 = c[1][1] * c[2][2] - c[2][1] * c[1][2];
  const float a01 = c[2][1] * c[0][2] - c[0][1] * c[2][2];
  const float a02 = c[0][1] * c[1][2] - c[1][1] * c[0][2];
  const float a10 = c[2][0] * c[1][2] - c[1][0] * c[2][2];
  const float a11 = c[0][0] * c[2][2] - c[2][0] * c[0][2];
  const float a12 = c[1][0] * c[0][2] - c[0][0] * c[1][2];
  const float a20 = c[1][0] * c[2][1] - c[2][0] * c[1][1];
  const float a21 = c[2][0] * c[0][1] - c[0][0] * c[2][1];
  const float a22 = c[0][0] * c[1][1] - c[1][0] * c[0][1];
  const float inv_det = 1.0f / (c[0][0] * a00 + c[1][0] * a01 + c[2][0] * a02);
  Affine r;
  r.c[0][0] = a00 * inv_det;
  r.c[0][1] = a01 * inv_det;
  r.c[0][2] = a02 * inv_det;
  r.c[1][0] = a10 * inv_det;
  r.c[1][1] = a11 * inv_det;
  r.c[1][2] = a12 * inv_det;
  r.c[2][0] = a20 * inv_det;
  r.c[2][1] = a21 * inv_det;
  r.c[2][2] = a22 * inv_det;
  for (int i = 0; i < 3; ++i)
    r.c[3][i] = -(r.c[0][i] * c[3][0] + r.c[1][i] * c[3][1] + r.c[2][i] * c[3][2]);
  return r;
}

}  // namespace engine::affine
