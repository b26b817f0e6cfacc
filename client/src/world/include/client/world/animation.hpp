#pragma once
// The animation state machine: one looping clip per actor chosen from its motion, seat, gathering
// and attacks, without blending; and the attack events that start attack and gather clips.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "client/core/fx_event.hpp"
#include "client/core/state.hpp"
#include "client/world/actor.hpp"
#include "client/world/actors.hpp"
#include "client/world/camera.hpp"
#include "client/world/entity_id.hpp"
#include "engine/anim/plugin.hpp"
#include "engine/app/transform.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/time.hpp"

namespace client {

inline constexpr float ATTACK_SECS = 0.45f;
inline constexpr float REMOTE_GATHER_SECS = 2.5f;

// The rest pose of an actor's bones, taken when its graph is built; the T-pose returns to it.
struct BindPose {
  std::vector<std::pair<engine::Entity, engine::Transform>> bones;
};

// What the state machine does to an animation player; the engine's player in the game, a
// recording one in tests.
class AnimDriver {
 public:
  virtual ~AnimDriver() = default;
  virtual void stop_all() = 0;
  // Starts the node from its beginning, once or looping.
  virtual void start(engine::AnimationNodeIndex node, bool repeat) = 0;
};

// Everything one frame's decision reads besides the actor's `AnimCtl`.
struct AnimInputs {
  bool local = false;       // carries LocalPlayer
  bool two_handed = false;  // carries TwoHanded
  bool seated = false;      // Seated and true
  bool moving = false;
  bool running = false;
  bool local_gathering = false;  // GatherProgress holds a running action
  bool tpose = false;            // character view active with the T-pose flag
};

// The state wanted when no attack is running; first match wins.
AnimState wanted_state(const AnimCtl& ctl, const AnimInputs& in, float now);

// The node that plays `state`, with the fallbacks of empty slots; none when not even those are set.
std::optional<engine::AnimationNodeIndex> node_for(const AnimCtl& ctl, AnimState state);

// One frame of an actor whose graph is built: T-pose, attack start and end, then the wanted clip.
// Returns true when the actor is in the T-pose (the caller restores its bind pose).
bool step_animation(AnimCtl& ctl, const AnimInputs& in, float now, AnimDriver& player);

// Graph nodes of the eight slots; the root is node 0.
struct AnimNodes {
  engine::AnimationGraph graph;
  AnimCtl nodes;  // only the eight node fields are set
};
AnimNodes build_anim_graph(const AnimClips& clips);

// The actor id an attack report names: characters by key, monsters by number; none for anything
// else, including a monster number that does not read as an unsigned 32-bit decimal.
std::optional<EntityId> attacker_id(quorvel::TargetType type, std::string_view id);

using AnimActorQuery =
    engine::Query<engine::Entity, AnimCtl&, const AnimClips&, const Moving&,
                  engine::Opt<const Seated&>, engine::Has<TwoHanded>, engine::Has<LocalPlayer>>;

// Per frame in the game and the character screens: finds each actor's player, builds its graph
// once, and plays the clip of its state.
void animate_walks(engine::Commands commands, AnimActorQuery actors,
                   engine::Query<const engine::Children&> children,
                   engine::Query<engine::AnimationPlayer&> players,
                   engine::Query<const engine::AnimationTarget&> targets,
                   engine::Query<engine::Transform&> transforms,
                   engine::Query<const BindPose&> poses, std::optional<engine::Res<CharView>> view,
                   std::optional<engine::Res<GatherProgress>> gather,
                   engine::Res<engine::Time> time,
                   std::optional<engine::ResMut<engine::Assets<engine::AnimationGraph>>> graphs);

// Per frame in the game: attack reports start attacks, or remote gather clips for blows at nodes.
void trigger_attack_anims(
    engine::MessageReader<FxEvent> events, engine::Res<engine::Time> time,
    engine::Query<const EntityId&, AnimCtl&, engine::Has<LocalPlayer>> actors);

}  // namespace client
