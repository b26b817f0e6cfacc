/*
 * Builds triangle meshes by appending to the parallel vertex lists and the index list of a
 * MeshData. The shape functions place local points with a matrix, and each vertex ends up in
 * add_vertex, which also stamps the current joint. Indices are offset by the vertex count taken
 * before a piece is added, so shapes can follow one another in one mesh. Set the joint before
 * adding the shape it should bind.
 */
#include "mesh.hpp"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>

namespace assetgen {

namespace {
constexpr float kPi = 3.14159265358979f;

glm::vec3 xform_point(const glm::mat4& m, const glm::vec3& p) {
  return glm::vec3(m * glm::vec4(p, 1.0f));
}
glm::vec3 xform_normal(const glm::mat4& m, const glm::vec3& n) {
  // The inverse transpose keeps a normal perpendicular to its surface under uneven scaling, which
  // m itself would not. It also changes the length, hence the division.
  glm::vec3 r = glm::transpose(glm::inverse(glm::mat3(m))) * n;
  float len = glm::length(r);
  return len > 0.0f ? r / len : glm::vec3(0, 1, 0);
}
}  // namespace

void MeshData::add_vertex(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
  positions.push_back(p);
  normals.push_back(n);
  uvs.push_back(uv);
  // After the first bound vertex, later ones need an entry even if joint is back at -1; they get
  // joint 0. With eight unbound vertices and then one at joint 3, positions holds nine, the loop
  // adds eight entries and the ninth gets joint 3.
  if (joint >= 0 || !joints.empty()) {
    // Unbound vertices before the first bound one get joint 0 so the lists stay parallel.
    while (joints.size() + 1 < positions.size()) {
      joints.emplace_back(0, 0, 0, 0);
      weights.emplace_back(1, 0, 0, 0);
    }
    joints.emplace_back(static_cast<uint16_t>(joint < 0 ? 0 : joint), 0, 0, 0);
    weights.emplace_back(1, 0, 0, 0);
  }
}

void MeshData::add_quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                        const glm::vec3& d) {
  // With corners counter-clockwise as seen from the front, the normal points at the viewer. Only
  // a, b and c set it, so d should lie in their plane.
  glm::vec3 n = glm::cross(b - a, c - a);
  float len = glm::length(n);
  n = len > 0.0f ? n / len : glm::vec3(0, 1, 0);
  auto base = static_cast<uint32_t>(positions.size());
  add_vertex(a, n, {0, 1});
  add_vertex(b, n, {1, 1});
  add_vertex(c, n, {1, 0});
  add_vertex(d, n, {0, 0});
  indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void MeshData::add_triangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
  glm::vec3 n = glm::cross(b - a, c - a);
  float len = glm::length(n);
  n = len > 0.0f ? n / len : glm::vec3(0, 1, 0);
  auto base = static_cast<uint32_t>(positions.size());
  add_vertex(a, n, {0, 1});
  add_vertex(b, n, {1, 1});
  add_vertex(c, n, {0.5f, 0});
  indices.insert(indices.end(), {base, base + 1, base + 2});
}

void add_box(MeshData& mesh, const glm::mat4& m, const glm::vec3& h) {
  // Corner k of the unit box: bit 0 x, bit 1 y, bit 2 z.
  auto c = [&](int k) {
    return xform_point(m, {(k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z});
  };
  // Counter-clockwise seen from outside. A mirroring matrix would flip the winding; shapes here
  // are only ever placed with rotations and positive scales.
  mesh.add_quad(c(4), c(5), c(7), c(6));  // +z
  mesh.add_quad(c(1), c(0), c(2), c(3));  // -z
  mesh.add_quad(c(5), c(1), c(3), c(7));  // +x
  mesh.add_quad(c(0), c(4), c(6), c(2));  // -x
  mesh.add_quad(c(6), c(7), c(3), c(2));  // +y
  mesh.add_quad(c(0), c(1), c(5), c(4));  // -y
}

void add_cylinder(MeshData& mesh, const glm::mat4& m, float r0, float r1, float height,
                  int segments, bool caps) {
  // Along +y from 0 to height; smooth sides.
  float slope = (r0 - r1) / height;
  for (int s = 0; s < segments; ++s) {
    float a0 = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
    float a1 = 2.0f * kPi * static_cast<float>(s + 1) / static_cast<float>(segments);
    glm::vec3 d0(std::sin(a0), 0, std::cos(a0));
    glm::vec3 d1(std::sin(a1), 0, std::cos(a1));
    glm::vec3 n0 = xform_normal(m, glm::normalize(d0 + glm::vec3(0, slope, 0)));
    glm::vec3 n1 = xform_normal(m, glm::normalize(d1 + glm::vec3(0, slope, 0)));
    // Taken afresh for each segment, because the caps add vertices between one side quad and the
    // next.
    auto base = static_cast<uint32_t>(mesh.positions.size());
    float u0 = static_cast<float>(s) / static_cast<float>(segments);
    float u1 = static_cast<float>(s + 1) / static_cast<float>(segments);
    mesh.add_vertex(xform_point(m, d0 * r0), n0, {u0, 1});
    mesh.add_vertex(xform_point(m, d1 * r0), n1, {u1, 1});
    mesh.add_vertex(xform_point(m, d1 * r1 + glm::vec3(0, height, 0)), n1, {u1, 0});
    mesh.add_vertex(xform_point(m, d0 * r1 + glm::vec3(0, height, 0)), n0, {u0, 0});
    mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    if (caps) {
      glm::vec3 top(0, height, 0);
      // A zero radius is a cone tip, where a cap would have no area.
      if (r1 > 0.0f)
        mesh.add_triangle(xform_point(m, top), xform_point(m, d0 * r1 + top),
                          xform_point(m, d1 * r1 + top));
      if (r0 > 0.0f)
        mesh.add_triangle(xform_point(m, glm::vec3(0)), xform_point(m, d1 * r0),
                          xform_point(m, d0 * r0));
    }
  }
}

void add_sphere(MeshData& mesh, const glm::mat4& m, const glm::vec3& radii, int rings,
                int segments) {
  auto base = static_cast<uint32_t>(mesh.positions.size());
  for (int r = 0; r <= rings; ++r) {
    float v = static_cast<float>(r) / static_cast<float>(rings);
    float phi = kPi * v;
    for (int s = 0; s <= segments; ++s) {
      float u = static_cast<float>(s) / static_cast<float>(segments);
      float th = 2.0f * kPi * u;
      glm::vec3 unit(std::sin(phi) * std::sin(th), std::cos(phi), std::sin(phi) * std::cos(th));
      glm::vec3 p = unit * radii;
      // Dividing by the radii gives the true normal of a stretched sphere, so no radius may be
      // zero.
      glm::vec3 n = glm::normalize(unit / radii);
      mesh.add_vertex(xform_point(m, p), xform_normal(m, n), {u, v});
    }
  }
  // The seam column is stored twice so that u ends at 1 instead of jumping back to 0. Eight rings
  // and 12 segments give 9 * 13 = 117 vertices in rows of 13.
  auto row = static_cast<uint32_t>(segments + 1);
  for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r) {
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
      uint32_t a = base + r * row + s, b = a + row;
      mesh.indices.insert(mesh.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  }
}

glm::mat4 at(const glm::vec3& t) {
  return glm::translate(glm::mat4(1.0f), t);
}
// The rotation applies first, so t itself is not turned.
glm::mat4 at(const glm::vec3& t, const glm::vec3& e) {
  return glm::translate(glm::mat4(1.0f), t) * glm::eulerAngleXYZ(e.x, e.y, e.z);
}

}  // namespace assetgen
