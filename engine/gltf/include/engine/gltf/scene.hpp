#pragma once
// Instancing glTF scenes in the ECS.
//
//   commands.spawn(SceneRoot{server.load<Scene>("models/body_warrior.glb#Scene0")},
//   Transform{...});
//
// Once the scene is in its store, its nodes are spawned as children of that entity (PostUpdate,
// before animation and transform propagation) and the entity gets SceneInstance. Each node entity
// has Name (when the node has one), Transform, Visibility and AnimationTarget (id from its name);
// the node holding the skeleton has the AnimationPlayer. Each mesh primitive is a child entity of
// its node with Mesh3d, MeshMaterial3d, GltfMaterialName (when the material has a name) and, when
// skinned, SkinnedMesh.

#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/gltf/gltf.hpp"

namespace engine {

struct SceneRoot {
  Handle<Scene> scene;
};

// On a SceneRoot entity once its scene has been spawned.
struct SceneInstance {
  std::vector<Entity> nodes;  // in scene node order
};

// The name of the glTF material of a mesh entity.
struct GltfMaterialName {
  std::string name;
};

enum class SceneSystems { Spawn };

// Spawns the scene's nodes under `parent` at once; returns the node entities in scene order.
std::vector<Entity> spawn_scene(World& w, const Scene& scene, Entity parent);
// Spawns every SceneRoot whose scene has loaded and that has no SceneInstance yet.
void spawn_scene_roots(World& w);

// Needs AssetPlugin; adds AnimationPlugin when it is missing.
class GltfPlugin final : public Plugin {
 public:
  void build(App& app) override;
};

}  // namespace engine
