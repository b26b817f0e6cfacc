#pragma once
// Components of an animated, dressable character: its appearance, motion state, clips, animation
// state machine and attachment state. The systems that act on them live with their own features;
// the preview stages of the character screens insert them in the state a newly spawned actor gets.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/world/world_assets.hpp"
#include "engine/anim/graph.hpp"
#include "engine/ecs/entity.hpp"
#include "quorvel/records.hpp"

namespace client {

// A character's appearance, copied one for one from a `CharLook`; a new look means a new model.
struct Look {
  std::string body;
  std::string hair;
  std::string brows;
  std::string beard;
  std::array<float, 3> skin{1.0f, 1.0f, 1.0f};
  std::array<float, 3> hair_color{1.0f, 1.0f, 1.0f};

  static Look from(const quorvel::CharLook& l) {
    return {l.body, l.hair, l.brows, l.beard, l.skin, l.hair_color};
  }
  bool operator==(const Look&) const = default;
};

// An actor's motion: seconds since its target last moved, whether it walks or runs.
struct Moving {
  float timer = 0.0f;
  bool moving = false;
  bool running = true;
};

// The eight clip slots, in order: walk, run, attack, idle, sit (always set), then the optional
// two-handed attack, two-handed idle and gathering clips (an invalid handle means empty).
struct AnimClips {
  HeroClips clips{};

  ClipHandle walk() const { return clips[0]; }
  ClipHandle run() const { return clips[1]; }
  ClipHandle attack() const { return clips[2]; }
  ClipHandle idle() const { return clips[3]; }
  ClipHandle sit() const { return clips[4]; }
  ClipHandle attack_2h() const { return clips[5]; }
  ClipHandle idle_2h() const { return clips[6]; }
  ClipHandle gather() const { return clips[7]; }
};

enum class AnimState : std::uint8_t {
  None = 0,
  Idle = 1,
  IdleTwoHanded = 2,
  Walk = 3,
  Run = 4,
  Attack = 5,
  Sit = 6,
  Gather = 7,
};

// The animation state machine of one actor; no graph is built until its model has an animation
// player.
struct AnimCtl {
  std::optional<engine::AnimationNodeIndex> walk;
  std::optional<engine::AnimationNodeIndex> run;
  std::optional<engine::AnimationNodeIndex> attack;
  std::optional<engine::AnimationNodeIndex> idle;
  std::optional<engine::AnimationNodeIndex> sit;
  std::optional<engine::AnimationNodeIndex> attack_2h;
  std::optional<engine::AnimationNodeIndex> idle_2h;
  std::optional<engine::AnimationNodeIndex> gather;
  std::optional<engine::Entity> player;
  float attack_until = 0.0f;
  float gather_until = 0.0f;
  bool attack_pending = false;
  AnimState state = AnimState::None;
};

// Present while the character holds a two-handed weapon; its idle and attack clips follow.
struct TwoHanded {};

// What a dressable character has attached: bone anchors by canonical bone name, the item last put
// on per slot key (empty: the slot was emptied), skeleton walks made and whether the walk is done.
struct GearAttach {
  std::map<std::string, engine::Entity, std::less<>> anchors;
  std::map<std::string, std::string, std::less<>> attached;
  std::uint32_t tries = 0;
  bool walked = false;
};

// Skinned part stems (paths below "models/" without ".glb") still to spawn on a character.
struct WearSet {
  std::vector<std::string> stems;
};

// A spawned part root under its character, hidden until its meshes are bound to the character's
// bones; `tries` counts the frames it has waited.
struct SkinnedPart {
  std::string stem;
  std::uint32_t tries = 0;
};

// A part root whose meshes follow the character's skeleton.
struct WornOutfit {
  std::string stem;
};

// On an actor spawned hidden until it is ready to be seen (see reveal.hpp).
struct Unrevealed {
  float waited = 0.0f;  // seconds hidden so far
  // The skeleton walk was finished when last checked, so the equipment it put on is in place.
  bool walked_before = false;
};

// The equipment a preview character shows in place of a world snapshot's: slot key to item name.
struct PreviewEquipment {
  quorvel::EquipmentMap items;
};

}  // namespace client
