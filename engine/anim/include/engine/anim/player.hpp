#pragma once
// The animation player: which graph nodes play, at what time, paused or not, and how often they
// repeat.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "engine/anim/clip.hpp"
#include "engine/anim/graph.hpp"
#include "engine/asset/assets.hpp"

namespace engine {

struct RepeatAnimation {
  enum class Kind : std::uint8_t { Never, Count, Forever };
  Kind kind = Kind::Never;
  std::uint32_t count = 0;  // total plays for Count

  static constexpr RepeatAnimation never() { return {Kind::Never, 0}; }
  static constexpr RepeatAnimation times(std::uint32_t n) { return {Kind::Count, n}; }
  static constexpr RepeatAnimation forever() { return {Kind::Forever, 0}; }
  friend constexpr bool operator==(const RepeatAnimation&, const RepeatAnimation&) = default;
};

class ActiveAnimation {
 public:
  float weight() const { return weight_; }
  ActiveAnimation& set_weight(float w) {
    weight_ = w;
    return *this;
  }
  float speed() const { return speed_; }
  ActiveAnimation& set_speed(float s) {
    speed_ = s;
    return *this;
  }
  RepeatAnimation repeat_mode() const { return repeat_; }
  ActiveAnimation& set_repeat(RepeatAnimation r) {
    repeat_ = r;
    return *this;
  }
  ActiveAnimation& repeat() { return set_repeat(RepeatAnimation::forever()); }

  bool is_paused() const { return paused_; }
  ActiveAnimation& pause() {
    paused_ = true;
    return *this;
  }
  ActiveAnimation& resume() {
    paused_ = false;
    return *this;
  }

  // Jumps to time t; the time before the jump is kept as the last seek time.
  ActiveAnimation& seek_to(float t) {
    last_seek_time_ = seek_time_;
    seek_time_ = t;
    return *this;
  }
  // Back to the start, counting no completions.
  ActiveAnimation& replay() {
    completions_ = 0;
    elapsed_ = 0.0f;
    return seek_to(0.0f);
  }

  float seek_time() const { return seek_time_; }
  float last_seek_time() const { return last_seek_time_; }
  float elapsed() const { return elapsed_; }
  std::uint32_t completions() const { return completions_; }
  bool is_finished() const;

  // Moves time on by dt for a clip of the given duration, honouring speed, pause and repeat mode.
  void update(float dt, float clip_duration);

 private:
  float weight_ = 1.0f;
  float speed_ = 1.0f;
  RepeatAnimation repeat_ = RepeatAnimation::never();
  bool paused_ = false;
  float seek_time_ = 0.0f;
  float last_seek_time_ = 0.0f;
  float elapsed_ = 0.0f;
  std::uint32_t completions_ = 0;
};

class AnimationPlayer {
 public:
  // Plays the node if it is not playing yet (from its start) and returns it; a playing node goes
  // on.
  ActiveAnimation& play(AnimationNodeIndex node) { return active_[node]; }
  // Plays the node from its start, whether or not it was playing.
  ActiveAnimation& start(AnimationNodeIndex node) {
    auto& a = active_[node];
    a = ActiveAnimation{};
    return a;
  }
  void stop(AnimationNodeIndex node) { active_.erase(node); }
  void stop_all() { active_.clear(); }
  void pause_all() {
    for (auto& [n, a] : active_) a.pause();
  }
  void resume_all() {
    for (auto& [n, a] : active_) a.resume();
  }
  bool all_paused() const {
    for (const auto& [n, a] : active_)
      if (!a.is_paused()) return false;
    return true;
  }
  bool all_finished() const {
    for (const auto& [n, a] : active_)
      if (!a.is_finished()) return false;
    return true;
  }
  bool is_playing_animation(AnimationNodeIndex node) const { return active_.count(node) != 0; }
  const ActiveAnimation* animation(AnimationNodeIndex node) const {
    auto it = active_.find(node);
    return it == active_.end() ? nullptr : &it->second;
  }
  ActiveAnimation* animation_mut(AnimationNodeIndex node) {
    auto it = active_.find(node);
    return it == active_.end() ? nullptr : &it->second;
  }
  // Node index order.
  const std::map<AnimationNodeIndex, ActiveAnimation>& playing_animations() const {
    return active_;
  }
  std::map<AnimationNodeIndex, ActiveAnimation>& playing_animations_mut() { return active_; }

 private:
  std::map<AnimationNodeIndex, ActiveAnimation> active_;
};

// Advances every playing animation of the player whose clip is loaded; clips still loading wait at
// their start time.
void advance_player(AnimationPlayer& player, const AnimationGraph& graph,
                    const Assets<AnimationClip>& clips, float dt);

// One playing clip as evaluation sees it.
struct ClipSample {
  const AnimationClip* clip;
  float time;
  float weight;
};

// The player's playing animations whose clips are loaded and whose weight counts, in node order.
void collect_clip_samples(const AnimationPlayer& player, const AnimationGraph& graph,
                          const Assets<AnimationClip>& clips, std::vector<ClipSample>& out);

// The blended pose of one target under the given samples, starting from `pose`; false (pose left
// alone) when no sample animates the target.
bool evaluate_target(std::span<const ClipSample> samples, AnimationTargetId target, BonePose& pose);

// The blended pose of one target under the player's playing animations, starting from `pose`.
// Returns whether any playing clip animates the target (otherwise pose is left alone).
bool evaluate_target(const AnimationPlayer& player, const AnimationGraph& graph,
                     const Assets<AnimationClip>& clips, AnimationTargetId target, BonePose& pose);

}  // namespace engine
