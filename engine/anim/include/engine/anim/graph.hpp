#pragma once
// Animation graphs: a root with clip nodes below it. A player refers to nodes by index.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/anim/clip.hpp"
#include "engine/asset/handle.hpp"

namespace engine {

using AnimationNodeIndex = std::uint32_t;

struct AnimationGraphNode {
  std::optional<Handle<AnimationClip>> clip;  // none for the root and blend nodes
  float weight = 1.0f;
  std::optional<AnimationNodeIndex> parent;
};

class AnimationGraph {
 public:
  AnimationGraph() { nodes_.push_back(AnimationGraphNode{}); }

  AnimationNodeIndex root() const { return 0; }
  // Adds a clip node under `parent`; an unknown parent means the root.
  AnimationNodeIndex add_clip(Handle<AnimationClip> clip, float weight,
                              AnimationNodeIndex parent = 0);
  AnimationNodeIndex add_blend(float weight, AnimationNodeIndex parent = 0);

  const AnimationGraphNode* node(AnimationNodeIndex i) const {
    return i < nodes_.size() ? &nodes_[i] : nullptr;
  }
  std::size_t size() const { return nodes_.size(); }
  // Product of the weights from the node up to the root.
  float effective_weight(AnimationNodeIndex i) const;

  // A graph of one clip node per handle under the root, in order; returns the graph and the
  // indices.
  static std::pair<AnimationGraph, std::vector<AnimationNodeIndex>> from_clips(
      const std::vector<Handle<AnimationClip>>& clips, float weight = 1.0f);

 private:
  std::vector<AnimationGraphNode> nodes_;
};

}  // namespace engine
