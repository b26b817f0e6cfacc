#pragma once
// Animation in the ECS: players, targets, graphs, skinned meshes and the systems that drive them.
//
// PostUpdate, before transform propagation: animation time moves on and every AnimationTarget's
// Transform gets the pose of its player's playing clips. After propagation: every SkinnedMesh gets
// its bone matrices (SkinJointMatrices) from its joints' global transforms, for the renderer.

#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/anim/clip.hpp"
#include "engine/anim/graph.hpp"
#include "engine/anim/player.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"

namespace engine {

// On a bone: which curves drive it (its id) and which player's animations apply.
struct AnimationTarget {
  AnimationTargetId id;
  Entity player;
};

// On the player's entity: the graph whose node indices the player uses.
struct AnimationGraphHandle {
  Handle<AnimationGraph> graph;
};

// On a mesh entity: its skin. `joints` may be rewritten at run time to bind the mesh to another
// skeleton; the inverse bind matrices stay as loaded (one per joint).
struct SkinnedMesh {
  std::shared_ptr<const std::vector<glm::mat4>> inverse_bindposes;
  std::vector<Entity> joints;
};

enum class AnimationSystems { Advance, Animate, Skin };

// Moves every player's time on by dt seconds.
void advance_animations(World& w, float dt);
// Writes the blended poses into the targets' Transforms; untouched bones keep theirs.
void animate_targets(World& w);
// Fills SkinJointMatrices of every entity with SkinnedMesh and GlobalTransform. Dead joints count
// as sitting at the mesh's own place.
void compute_skin_joints(World& w);

class AnimationPlugin final : public Plugin {
 public:
  void build(App& app) override;
};

}  // namespace engine
