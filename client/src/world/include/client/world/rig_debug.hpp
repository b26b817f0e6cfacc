#pragma once
// The rig debugger: bones and held weapon shafts drawn as debug lines, a hint line, every
// animation frozen at a chosen time and stepped frame by frame, repeated two-handed attacks, and a
// report of hand and shaft geometry in the log. Runs in the game, the character screens and the
// model viewer.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/world/actor.hpp"
#include "client/world/equipment.hpp"
#include "client/world/movement.hpp"
#include "client/world/world_plugin.hpp"
#include "engine/anim/plugin.hpp"
#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"
#include "engine/ui/components.hpp"

namespace client {

struct RigDebug {
  float pose_t = 0.0f;  // seconds at which frozen animations are held
  bool enabled = false;
  bool frozen = false;
  bool attack = false;  // two-handed attacks repeat while frozen
  bool paused = false;  // the freeze paused the players and has to resume them
};

// The hint text node.
struct RigDebugHint {};

inline constexpr float RIG_STEP_SECS = 1.0f / 24.0f;  // one frame of a 24 fps clip
inline constexpr float RIG_POSE_MAX_SECS = 4.0f;
inline constexpr float RIG_ATTACK_EVERY_SECS = 0.3f;
inline constexpr float RIG_NEAR_SHAFT = 1.5f;  // farther hands and shafts are someone else's
inline constexpr float RIG_GRIP_OK = 0.06f;    // a hand this close to the shaft holds it
inline constexpr std::uint32_t RIG_REPORT_EVERY = 30;

inline constexpr std::array<std::string_view, 9> RIG_BONES = {
    "hips",   "neck",   "spine_pivot", "shoulder_l",  "shoulder_r",
    "hand_l", "hand_r", "leg_l_pivot", "leg_r_pivot",
};

// From "QUORVEL_RIGDBG" (on; frozen when it holds "freeze") and "QUORVEL_POSE_T".
RigDebug rig_debug_from_env();
RigDebug rig_debug_from(const std::optional<std::string>& rigdbg,
                        const std::optional<std::string>& pose_t);

// The debugger's keys pressed in this frame.
struct RigKeys {
  bool toggle = false;   // F8
  bool freeze = false;   // F9
  bool attack = false;   // F10
  bool back = false;     // Comma, Minus
  bool forward = false;  // Period, Equal, NumpadAdd
};
RigKeys rig_keys(const engine::ButtonInput<engine::KeyCode>& keys);

struct RigKeyOutcome {
  bool attack = false;  // ask every two-handed actor for one attack
  bool hint = false;    // the debugger is on: the hint node must exist
};
// Applies one frame's keys (not while the keyboard is captured).
RigKeyOutcome apply_rig_keys(RigDebug& dbg, const RigKeys& keys);

std::string rig_hint_text(const RigDebug& dbg);

// ---- geometry ----

// A held weapon's shaft: 1.5 units along the model's +Y through its local point (0, -0.05, 0).
struct Shaft {
  glm::vec3 center{0.0f};
  glm::vec3 dir{0.0f, 1.0f, 0.0f};
  glm::vec3 start{0.0f};
  glm::vec3 end{0.0f};
};
Shaft shaft_world(const glm::mat4& world);

// The point of segment a..b closest to p, with its parameter clamped to 0..1.
struct SegmentPoint {
  glm::vec3 point{0.0f};
  float t = 0.0f;
};
SegmentPoint closest_on_segment(glm::vec3 p, glm::vec3 a, glm::vec3 b);
// Distance from p to the infinite line through the shaft's centre along its direction.
float axis_distance(glm::vec3 p, const Shaft& shaft);
// The smallest distance from 33 samples of a..b to the shaft segment, and the first parameter
// where it occurs.
struct SegmentMin {
  float min = 0.0f;
  float u = 0.0f;
};
SegmentMin segment_min(glm::vec3 a, glm::vec3 b, const Shaft& shaft);

// One named bone below an actor, as found this frame.
struct BoneRecord {
  std::string name;
  engine::Entity entity;
  glm::vec3 pos{0.0f};
  std::optional<engine::Entity> parent;
};
const BoneRecord* find_bone(std::span<const BoneRecord> bones, std::string_view name);

// ---- drawing ----

void draw_actor_rig(engine::Gizmos& gizmos, std::span<const BoneRecord> bones, bool two_handed,
                    std::span<const Shaft> shafts);
void draw_shaft(engine::Gizmos& gizmos, const Shaft& shaft);

// ---- report ----

// When the report is written: on a new pose time, else every 30th frame, only while frozen.
struct RigReportGate {
  std::optional<float> last;
  std::uint32_t counter = 0;
  bool due(const RigDebug& dbg);
};

// The binding lines of a two-handed idle clip (none: its asset is not loaded) against the actor's
// animation targets and their names in walk order.
std::vector<std::string> rig_binding_lines(
    const engine::AnimationClip* clip, const std::unordered_set<engine::AnimationTargetId>& targets,
    std::span<const std::string> target_names);
// The hand, bone and shaft lines of one actor; empty when a hand is missing.
std::vector<std::string> rig_geometry_lines(float pose_t, std::span<const BoneRecord> bones,
                                            std::span<const Shaft> shafts);

// ---- systems ----

using RigActorQuery = engine::Query<engine::Entity, engine::Has<TwoHanded>, engine::With<AnimCtl>>;
using RigBoneQuery = engine::Query<const engine::Name&, const engine::GlobalTransform&,
                                   engine::Opt<const engine::Parent&>>;
using RigWeaponQuery = engine::Query<const engine::GlobalTransform&, engine::With<WeaponModel>>;

void rig_debug_input(engine::Commands commands,
                     engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                     std::optional<engine::Res<KeyboardCaptured>> captured,
                     engine::ResMut<RigDebug> dbg,
                     engine::Query<engine::Entity, engine::With<RigDebugHint>> hints,
                     engine::Query<AnimCtl&, engine::With<TwoHanded>> two_handed);
void rig_debug_hint(engine::Res<RigDebug> dbg,
                    engine::Query<engine::Text&, engine::With<RigDebugHint>> hints);
void rig_debug_freeze(engine::ResMut<RigDebug> dbg,
                      engine::Query<engine::AnimationPlayer&> players);
void rig_debug_attack_env(engine::Res<RigDebug> dbg, engine::Res<engine::Time> time,
                          engine::Query<AnimCtl&, engine::With<TwoHanded>> two_handed,
                          engine::Local<float> next);
void rig_debug_draw(engine::Res<RigDebug> dbg, std::optional<engine::ResMut<engine::Gizmos>> gizmos,
                    RigActorQuery actors, engine::Query<const engine::Children&> children,
                    RigBoneQuery bones, RigWeaponQuery weapons);

struct RigReportParams {
  using SystemParams = engine::ParamList<
      engine::Query<engine::Entity, const AnimClips&, engine::With<AnimCtl>,
                    engine::With<TwoHanded>>,
      engine::Query<const engine::Children&>, RigBoneQuery, RigWeaponQuery,
      engine::Query<const engine::AnimationTarget&, engine::Opt<const engine::Name&>>,
      std::optional<engine::Res<engine::Assets<engine::AnimationClip>>>>;
  engine::Query<engine::Entity, const AnimClips&, engine::With<AnimCtl>, engine::With<TwoHanded>>
      actors;
  engine::Query<const engine::Children&> children;
  RigBoneQuery bones;
  RigWeaponQuery weapons;
  engine::Query<const engine::AnimationTarget&, engine::Opt<const engine::Name&>> targets;
  std::optional<engine::Res<engine::Assets<engine::AnimationClip>>> clips;
};
void rig_debug_report(engine::Res<RigDebug> dbg, RigReportParams world,
                      engine::Local<RigReportGate> gate);

// Registers the six systems in `set`, the freeze after the animation state machine.
template <class Set>
void add_rig_debug_systems(engine::App& app, Set set) {
  app.add_systems(engine::Update, engine::systems(rig_debug_input, rig_debug_hint, rig_debug_report,
                                                  rig_debug_attack_env, rig_debug_draw)
                                      .in_set(set));
  app.add_systems(engine::Update,
                  engine::system(rig_debug_freeze).in_set(set).after(AnimSystems::Animate));
}

}  // namespace client
