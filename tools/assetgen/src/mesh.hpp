#pragma once
// CPU-side geometry for the placeholder models: flat-shaded boxes, cylinders and spheres appended
// into one vertex list, optionally bound rigidly to one skeleton joint.
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace assetgen {

struct MeshData {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uvs;
  std::vector<glm::u16vec4> joints;  // empty unless the mesh is skinned
  std::vector<glm::vec4> weights;
  std::vector<uint32_t> indices;

  bool skinned() const { return !joints.empty(); }
  bool empty() const { return indices.empty(); }
  // Every vertex appended from now on is bound to this joint with full weight (-1: unskinned).
  int joint = -1;

  void add_vertex(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv);
  void add_quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d);
  void add_triangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);
};

// Shapes, transformed by `m` (a full affine matrix; normals use its inverse transpose).
void add_box(MeshData& mesh, const glm::mat4& m, const glm::vec3& half);
void add_cylinder(MeshData& mesh, const glm::mat4& m, float r_bottom, float r_top, float height,
                  int segments, bool caps = true);
void add_sphere(MeshData& mesh, const glm::mat4& m, const glm::vec3& radii, int rings,
                int segments);

// Shorthands for placing shapes.
glm::mat4 at(const glm::vec3& t);
glm::mat4 at(const glm::vec3& t, const glm::vec3& euler_xyz);

}  // namespace assetgen
