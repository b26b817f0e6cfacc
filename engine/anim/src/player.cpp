/*
 * Moves the time of playing clips on and blends their curves into bone poses. A player maps node
 * indices of an AnimationGraph to ActiveAnimations; the node names the clip, and its chain of
 * parents scales the weight. advance_player changes only the animations' playback state.
 * collect_clip_samples boils the player down to clip, time and weight, and evaluate_target
 * averages those samples for one bone, so one collection can serve many bones.
 */
#include "engine/anim/player.hpp"

#include <cmath>

namespace engine {

AnimationNodeIndex AnimationGraph::add_clip(Handle<AnimationClip> clip, float weight,
                                            AnimationNodeIndex parent) {
  // An unknown parent becomes node 0. A new node therefore can't name a later one as its parent,
  // which the walk in effective_weight relies on.
  if (parent >= nodes_.size()) parent = 0;
  nodes_.push_back(AnimationGraphNode{clip, weight, parent});
  return static_cast<AnimationNodeIndex>(nodes_.size() - 1);
}

AnimationNodeIndex AnimationGraph::add_blend(float weight, AnimationNodeIndex parent) {
  if (parent >= nodes_.size()) parent = 0;
  nodes_.push_back(AnimationGraphNode{std::nullopt, weight, parent});
  return static_cast<AnimationNodeIndex>(nodes_.size() - 1);
}

float AnimationGraph::effective_weight(AnimationNodeIndex i) const {
  // The product runs from the node itself up through its parents: 0.5 under a blend of 0.4 under a
  // node of 1 gives 0.2.
  float w = 1.0f;
  // Parents always precede their children, so this walk ends.
  for (std::size_t guard = 0; i < nodes_.size() && guard <= nodes_.size(); ++guard) {
    w *= nodes_[i].weight;
    if (!nodes_[i].parent) break;
    i = *nodes_[i].parent;
  }
  return w;
}

std::pair<AnimationGraph, std::vector<AnimationNodeIndex>> AnimationGraph::from_clips(
    const std::vector<Handle<AnimationClip>>& clips, float weight) {
  AnimationGraph g;
  std::vector<AnimationNodeIndex> idx;
  idx.reserve(clips.size());
  for (const auto& c : clips) idx.push_back(g.add_clip(c, weight));
  return {std::move(g), std::move(idx)};
}

bool ActiveAnimation::is_finished() const {
  switch (repeat_.kind) {
    case RepeatAnimation::Kind::Never:
      return completions_ >= 1;
    case RepeatAnimation::Kind::Count:
      return completions_ >= repeat_.count;
    case RepeatAnimation::Kind::Forever:
      return false;
  }
  return false;
}

void ActiveAnimation::update(float dt, float duration) {
  if (paused_ || is_finished()) return;
  elapsed_ += dt;
  last_seek_time_ = seek_time_;
  seek_time_ += dt * speed_;
  if (!(duration > 0.0f)) {
    // A clip without length completes at once and holds its only pose.
    seek_time_ = 0.0f;
    ++completions_;
    return;
  }
  const bool over = seek_time_ >= duration || seek_time_ < 0.0f;
  if (!over) return;
  // Counted before the test, so the last pass is clamped to the end it reached instead of
  // wrapping.
  ++completions_;
  if (is_finished()) {
    seek_time_ = seek_time_ < 0.0f ? 0.0f : duration;
    return;
  }
  // fmod keeps the sign: with a length of 1, 1.2 becomes 0.2, while -0.25 stays -0.25 until the
  // next line lifts it to 0.75.
  seek_time_ = std::fmod(seek_time_, duration);
  if (seek_time_ < 0.0f) seek_time_ += duration;
}

void advance_player(AnimationPlayer& player, const AnimationGraph& graph,
                    const Assets<AnimationClip>& clips, float dt) {
  for (auto& [node_index, anim] : player.playing_animations_mut()) {
    const auto* node = graph.node(node_index);
    // Blend nodes have no clip. A clip missing from the store is skipped too, so its animation
    // waits at its present time.
    if (!node || !node->clip) continue;
    const auto* clip = clips.get(*node->clip);
    if (!clip) continue;
    anim.update(dt, clip->duration());
  }
}

void collect_clip_samples(const AnimationPlayer& player, const AnimationGraph& graph,
                          const Assets<AnimationClip>& clips, std::vector<ClipSample>& out) {
  out.clear();
  for (const auto& [node_index, anim] : player.playing_animations()) {
    const auto* node = graph.node(node_index);
    if (!node || !node->clip) continue;
    const auto* clip = clips.get(*node->clip);
    if (!clip) continue;
    float w = graph.effective_weight(node_index) * anim.weight();
    if (!(w > 0.0f)) continue;
    out.push_back({clip, anim.seek_time(), w});
  }
}

bool evaluate_target(std::span<const ClipSample> samples, AnimationTargetId target,
                     BonePose& pose) {
  // One clip: its sample is the pose, no averaging needed.
  if (samples.size() == 1) return sample_clip(*samples[0].clip, target, samples[0].time, pose);
  // Weighted sums per property; rotations are kept in one hemisphere before summing.
  glm::vec3 t_sum{0.0f}, s_sum{0.0f};
  glm::vec4 r_sum{0.0f};
  // Each property has its own weight sum, so a clip without scale curves doesn't drag the scale
  // down. An x of 2 at weight 3 and -2 at weight 1 give 4 / 4 = 1.
  float t_w = 0.0f, r_w = 0.0f, s_w = 0.0f;
  bool first_rot = true;
  glm::vec4 r_ref{0, 0, 0, 1};
  bool any = false;
  for (const auto& smp : samples) {
    const auto* curves = smp.clip->curves_for_target(target);
    if (!curves) continue;
    const float w = smp.weight;
    any = true;
    for (const auto& c : *curves) {
      glm::vec4 v = sample_curve(c, smp.time);
      switch (c.property) {
        case AnimatedProperty::Translation:
          t_sum += w * glm::vec3(v);
          t_w += w;
          break;
        case AnimatedProperty::Scale:
          s_sum += w * glm::vec3(v);
          s_w += w;
          break;
        case AnimatedProperty::Rotation:
          // The first rotation sets the hemisphere. v and -v are the same turn, yet summed with
          // mixed signs they would cancel.
          if (first_rot) {
            r_ref = v;
            first_rot = false;
          } else if (glm::dot(v, r_ref) < 0.0f) {
            v = -v;
          }
          r_sum += w * v;
          r_w += w;
          break;
      }
    }
  }
  if (t_w > 0.0f) pose.translation = t_sum / t_w;
  if (s_w > 0.0f) pose.scale = s_sum / s_w;
  if (r_w > 0.0f) {
    float len = glm::length(r_sum);
    // Rotations that cancel out leave nothing to normalise, so the pose keeps the rotation it came
    // with.
    if (len > 0.0f && std::isfinite(len)) {
      glm::vec4 q = r_sum / len;
      pose.rotation = glm::quat(q.w, q.x, q.y, q.z);
    }
  }
  return any;
}

bool evaluate_target(const AnimationPlayer& player, const AnimationGraph& graph,
                     const Assets<AnimationClip>& clips, AnimationTargetId target, BonePose& pose) {
  // Collects anew on every call; for many bones of one player, collect once and use the other
  // overload.
  std::vector<ClipSample> samples;
  collect_clip_samples(player, graph, clips, samples);
  return evaluate_target(samples, target, pose);
}

}  // namespace engine
