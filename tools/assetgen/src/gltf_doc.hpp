#pragma once
// A small builder over tinygltf's document model that writes binary glTF (GLB) with one buffer.
// Everything it emits is deterministic: no timestamps, fixed order, the same bytes every run.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "mesh.hpp"

namespace tinygltf {
class Model;
}

namespace assetgen {

struct MaterialDesc {
  std::string name;
  glm::vec4 color{1, 1, 1, 1};  // sRGB base colour and alpha
  float roughness = 0.85f;
  float metallic = 0.0f;
  glm::vec3 emissive{0, 0, 0};
  bool blend = false;
  bool double_sided = false;
};

struct NodeDesc {
  std::string name;
  glm::vec3 translation{0, 0, 0};
  glm::quat rotation{1, 0, 0, 0};
  glm::vec3 scale{1, 1, 1};
  int mesh = -1;
  int skin = -1;
};

// One animated property of one node: linear keys, times in seconds.
struct Track {
  int node = -1;
  enum class Path { Translation, Rotation, Scale } path = Path::Rotation;
  std::vector<float> times;
  std::vector<glm::vec3> vec3s;  // translation or scale keys
  std::vector<glm::quat> quats;  // rotation keys
};

class GltfDoc {
 public:
  GltfDoc();
  ~GltfDoc();
  GltfDoc(const GltfDoc&) = delete;
  GltfDoc& operator=(const GltfDoc&) = delete;

  int add_material(const MaterialDesc& m);
  // One mesh with one primitive per (geometry, material) pair; empty geometries are skipped.
  int add_mesh(const std::string& name, const std::vector<std::pair<const MeshData*, int>>& prims);
  int add_node(const NodeDesc& n);
  void add_child(int parent, int child);
  // joints: node indices; inverse_binds: one matrix per joint.
  int add_skin(const std::string& name, const std::vector<int>& joints,
               const std::vector<glm::mat4>& inverse_binds, int skeleton_root);
  int add_animation(const std::string& name, const std::vector<Track>& tracks);
  // Scene 0 with these root nodes.
  void set_scene(const std::vector<int>& roots);

  int node_count() const;
  std::vector<uint8_t> to_glb() const;

 private:
  int add_view(const void* data, size_t bytes, int target);
  int add_accessor(int view, int component, int type, size_t count,
                   const std::vector<double>& min = {}, const std::vector<double>& max = {});

  tinygltf::Model* model_;
  std::vector<uint8_t> bin_;
};

}  // namespace assetgen
