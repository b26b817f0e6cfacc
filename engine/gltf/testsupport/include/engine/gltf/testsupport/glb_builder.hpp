#pragma once
// Writes small glTF binary files for tests, tools and benchmarks.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/asset/image.hpp"

namespace engine::testsupport {

struct MeshData {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uvs;
  std::vector<std::uint32_t> indices;
  std::vector<glm::u16vec4> joints;
  std::vector<glm::vec4> weights;
};

struct ChannelData {
  int node = 0;
  std::string path;                      // "translation", "rotation", "scale"
  std::string interpolation = "LINEAR";  // "STEP", "LINEAR", "CUBICSPLINE"
  std::vector<float> times;
  std::vector<glm::vec4> values;  // xyz for translation/scale, quaternion xyzw for rotation
};

class GlbBuilder {
 public:
  GlbBuilder();
  ~GlbBuilder();
  GlbBuilder(GlbBuilder&&) noexcept;
  GlbBuilder& operator=(GlbBuilder&&) noexcept;

  int add_node(const std::string& name, glm::vec3 translation = glm::vec3(0.0f),
               glm::quat rotation = glm::quat(1, 0, 0, 0), glm::vec3 scale = glm::vec3(1.0f));
  void add_child(int parent, int child);
  int add_material(const std::string& name, glm::vec4 linear_color, int texture = -1);
  int add_texture(const Image& rgba);  // embedded PNG; returns the texture index
  int add_mesh(const std::string& name, const MeshData& data, int material = -1);
  int add_skin(const std::vector<int>& joints, const std::vector<glm::mat4>& inverse_binds);
  void set_mesh(int node, int mesh, int skin = -1);
  int add_scene(const std::vector<int>& roots);
  int add_animation(const std::string& name, const std::vector<ChannelData>& channels);

  std::vector<std::uint8_t> glb() const;
  void write(const std::filesystem::path& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A box of the given size around the origin, split into two halves along y so a two-bone skin can
// bend it: vertices with y below `split` follow the first joint, the rest the second.
MeshData skinned_column(float height, float split);

// A model: root node "Armature" > bone names[0] > bone names[1], a skinned column mesh node beside
// the bones under "Armature". The bones stand `height / 2` apart along y.
GlbBuilder skinned_two_bone_model(const std::string& bone_a, const std::string& bone_b,
                                  float height, const std::string& material_name = "MI_Skin");

// A clip that turns bone_b about z from 0 to `angle` radians over `length` seconds, and moves
// bone_a from (0,0,0) to (0,0,lift).
std::vector<ChannelData> bend_channels(int bone_a_node, int bone_b_node, float angle, float length,
                                       float lift);

}  // namespace engine::testsupport
