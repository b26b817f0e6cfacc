/*
 * Computes bounds, checks triangle lists and builds a textured box for Mesh. The box is filled
 * through the ordinary setters, so the other two methods can be run on it like on a loaded mesh.
 */
#include "engine/asset/mesh.hpp"

#include <cmath>

namespace engine {

std::optional<Aabb> Mesh::compute_aabb() const {
  bool any[3] = {false, false, false};
  Aabb box;
  for (const auto& p : positions_) {
    for (int a = 0; a < 3; ++a) {
      float c = p[a];
      // NaN is skipped per axis, so (1, NaN, 3) still counts for x and z.
      if (std::isnan(c)) continue;
      if (!any[a]) {
        box.min[a] = box.max[a] = c;
        any[a] = true;
      } else {
        box.min[a] = std::min(box.min[a], c);
        box.max[a] = std::max(box.max[a], c);
      }
    }
  }
  if (positions_.empty()) return std::nullopt;
  return box;
}

// Without indices each three positions make a triangle; with them, each index must also lie below
// the position count. An empty mesh passes.
bool Mesh::valid_triangles() const {
  if (indices_.empty()) return positions_.size() % 3 == 0;
  if (indices_.size() % 3 != 0) return false;
  for (auto i : indices_) {
    if (i >= positions_.size()) return false;
  }
  return true;
}

Mesh Mesh::box(float x_length, float y_length, float z_length) {
  const glm::vec3 h{x_length * 0.5f, y_length * 0.5f, z_length * 0.5f};
  // Each face: outward normal and two tangent axes whose cross product points outwards.
  struct Face {
    glm::vec3 n, u, v;
  };
  const Face faces[6] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  Mesh m;
  std::vector<glm::vec3> pos, nor;
  std::vector<glm::vec2> uv;
  std::vector<std::uint32_t> idx;
  // Faces share no vertices, since each needs its own normals and uvs: 24 vertices and 36 indices
  // in all.
  for (const auto& f : faces) {
    auto base = static_cast<std::uint32_t>(pos.size());
    const glm::vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
      // For box(2, 4, 6), h is (1, 2, 3), and the first corner of the +x face, (1, -1, 1), becomes
      // (1, -2, 3).
      pos.push_back((f.n + f.u * c.x + f.v * c.y) * h);
      nor.push_back(f.n);
      uv.push_back({(c.x + 1) * 0.5f, 1.0f - (c.y + 1) * 0.5f});
    }
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  m.set_positions(std::move(pos))
      .set_normals(std::move(nor))
      .set_uv0(std::move(uv))
      .set_indices(std::move(idx));
  return m;
}

}  // namespace engine
