#pragma once
// glTF 2.0 documents as assets. A loaded file yields the document (`Gltf`, the bare path) and
// labeled sub-assets: "Scene{i}", "Node{i}", "Mesh{i}" (GltfMesh), "Mesh{i}/Primitive{j}" (Mesh),
// "Material{i}", "Skin{i}", "Animation{i}", "Image{i}". Vertex data stays on the CPU.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/anim/clip.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"

namespace engine {

class AssetServer;

struct NodeTransform {
  glm::vec3 translation{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};
  glm::mat4 matrix() const;
  // Splits an affine matrix; the x scale takes the sign of the determinant.
  static NodeTransform from_matrix(const glm::mat4& m);
};

struct GltfPrimitive {
  std::size_t index = 0;
  Handle<Mesh> mesh;
  std::optional<Handle<StandardMaterial>> material;
  std::optional<std::string> material_name;
};

struct GltfMesh {
  std::size_t index = 0;
  std::string name;
  std::vector<GltfPrimitive> primitives;
};

struct GltfSkin;

struct GltfNode {
  std::size_t index = 0;
  std::string name;
  std::vector<Handle<GltfNode>> children;
  std::optional<Handle<GltfMesh>> mesh;
  std::optional<Handle<GltfSkin>> skin;
  NodeTransform transform;
};

struct GltfSkin {
  std::size_t index = 0;
  std::string name;
  // Weak ids: a skinned node can lie below its own joints, and the document holds every node.
  std::vector<AssetId> joints;
  std::vector<glm::mat4> inverse_bind_matrices;  // one per joint
};

// What a scene instance is made of, ready to spawn: nodes in glTF order with parents before
// children.
struct SceneNode {
  struct Primitive {
    Handle<Mesh> mesh;
    Handle<StandardMaterial> material;  // invalid: the renderer's default material
    std::optional<std::string> material_name;
  };
  std::string name;  // may be empty
  AnimationTargetId target;
  NodeTransform transform;
  std::optional<std::uint32_t> parent;
  std::vector<std::uint32_t> children;
  std::vector<Primitive> primitives;
  std::optional<std::uint32_t> skin;  // index into Scene::skins
};

struct SceneSkin {
  std::vector<std::optional<std::uint32_t>>
      joints;  // scene node per joint; none when outside the scene
  std::vector<glm::mat4> inverse_bind_matrices;
};

struct Scene {
  std::vector<SceneNode> nodes;
  std::vector<std::uint32_t> roots;
  std::vector<SceneSkin> skins;
  // The node that carries the instance's animation player (a root holding the skeleton).
  std::optional<std::uint32_t> player_node;
};

struct Gltf {
  std::vector<Handle<Scene>> scenes;
  std::map<std::string, Handle<Scene>> named_scenes;
  std::optional<Handle<Scene>> default_scene;
  std::vector<Handle<GltfNode>> nodes;
  std::map<std::string, Handle<GltfNode>> named_nodes;
  std::vector<Handle<GltfMesh>> meshes;
  std::map<std::string, Handle<GltfMesh>> named_meshes;
  std::vector<Handle<StandardMaterial>> materials;
  std::map<std::string, Handle<StandardMaterial>> named_materials;
  std::vector<Handle<GltfSkin>> skins;
  std::vector<Handle<AnimationClip>> animations;
  std::map<std::string, Handle<AnimationClip>> named_animations;
  std::vector<Handle<Image>> images;
};

// The name a node's animation target id is made from: its name, or "node#<index>" without one.
std::string animation_target_name(const std::string& node_name, std::size_t node_index);

// Registers the loader for "glb" and "gltf" files. Only data inside the file is read: external
// buffer or image files are refused, so a document cannot reach outside the asset root.
void register_gltf_loader(AssetServer& server);

// Labels of the sub-assets, for building request paths.
std::string gltf_scene_label(std::size_t i);
std::string gltf_animation_label(std::size_t i);

}  // namespace engine
