#pragma once
// CPU-side triangle meshes. The vertex data stays readable and writable for game code; every
// mutable access bumps `revision()`, which tells the renderer to upload the mesh again.

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/gtc/type_precision.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine {

struct Aabb {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  glm::vec3 center() const { return (min + max) * 0.5f; }
  glm::vec3 half_extents() const { return (max - min) * 0.5f; }
};

class Mesh {
 public:
  const std::vector<glm::vec3>& positions() const { return positions_; }
  const std::vector<glm::vec3>& normals() const { return normals_; }
  const std::vector<glm::vec2>& uv0() const { return uv0_; }
  const std::vector<glm::vec4>& colors() const { return colors_; }  // linear RGBA per vertex
  const std::vector<glm::u16vec4>& joint_indices() const { return joint_indices_; }
  const std::vector<glm::vec4>& joint_weights() const { return joint_weights_; }
  // Triangle list; empty means consecutive triangles of the vertices.
  const std::vector<std::uint32_t>& indices() const { return indices_; }

  std::vector<glm::vec3>& positions_mut() { return touch(positions_); }
  std::vector<glm::vec3>& normals_mut() { return touch(normals_); }
  std::vector<glm::vec2>& uv0_mut() { return touch(uv0_); }
  std::vector<glm::vec4>& colors_mut() { return touch(colors_); }
  std::vector<glm::u16vec4>& joint_indices_mut() { return touch(joint_indices_); }
  std::vector<glm::vec4>& joint_weights_mut() { return touch(joint_weights_); }
  std::vector<std::uint32_t>& indices_mut() { return touch(indices_); }

  Mesh& set_positions(std::vector<glm::vec3> v) {
    positions_mut() = std::move(v);
    return *this;
  }
  Mesh& set_normals(std::vector<glm::vec3> v) {
    normals_mut() = std::move(v);
    return *this;
  }
  Mesh& set_uv0(std::vector<glm::vec2> v) {
    uv0_mut() = std::move(v);
    return *this;
  }
  Mesh& set_colors(std::vector<glm::vec4> v) {
    colors_mut() = std::move(v);
    return *this;
  }
  Mesh& set_joints(std::vector<glm::u16vec4> idx, std::vector<glm::vec4> w) {
    joint_indices_mut() = std::move(idx);
    joint_weights_mut() = std::move(w);
    return *this;
  }
  Mesh& set_indices(std::vector<std::uint32_t> v) {
    indices_mut() = std::move(v);
    return *this;
  }

  std::uint64_t revision() const { return revision_; }
  std::size_t vertex_count() const { return positions_.size(); }
  bool is_skinned() const {
    return !joint_indices_.empty() && joint_indices_.size() == positions_.size() &&
           joint_weights_.size() == positions_.size();
  }

  // Bounds of the positions, ignoring coordinates that are not numbers; none without positions.
  std::optional<Aabb> compute_aabb() const;

  // Index count check: every index below the vertex count and a multiple of three.
  bool valid_triangles() const;

  // An axis-aligned box centred on the origin with outward normals and per-face uvs.
  static Mesh box(float x_length, float y_length, float z_length);

 private:
  template <class V>
  V& touch(V& v) {
    ++revision_;
    return v;
  }

  std::vector<glm::vec3> positions_;
  std::vector<glm::vec3> normals_;
  std::vector<glm::vec2> uv0_;
  std::vector<glm::vec4> colors_;
  std::vector<glm::u16vec4> joint_indices_;
  std::vector<glm::vec4> joint_weights_;
  std::vector<std::uint32_t> indices_;
  std::uint64_t revision_ = 0;
};

}  // namespace engine
