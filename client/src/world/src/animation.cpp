/*
 * Picks and drives the clips that animated actors play. trigger_attack_anims turns attack events
 * into marks on AnimCtl, and animate_walks later acts on them. On first finding an actor's player,
 * animate_walks builds the graph and records the bind pose; from then on it collects the frame's
 * inputs and hands them to step_animation. That function is the state machine and reaches the
 * engine only through AnimDriver. AnimCtl carries the memory between frames: the state now
 * playing, the deadlines and the playable nodes.
 */
#include "client/world/animation.hpp"

#include "client/world/target_ring.hpp"
#include "client/world/walk_below.hpp"

namespace client {
namespace {

// Drives the engine's animation player.
class EnginePlayer final : public AnimDriver {
 public:
  // Holds a bare reference, so a driver must not outlive the player it wraps; animate_walks builds
  // a new one for an actor on each pass.
  explicit EnginePlayer(engine::AnimationPlayer& p) : p_(p) {}
  void stop_all() override { p_.stop_all(); }
  void start(engine::AnimationNodeIndex node, bool repeat) override {
    // Only the looping states ask for repeat. Attacks are started without it, and step_animation
    // ends them by the clock, not by asking the player.
    engine::ActiveAnimation& a = p_.start(node);
    if (repeat) a.repeat();
  }

 private:
  engine::AnimationPlayer& p_;
};

}  // namespace

// The order of the tests is the priority: gathering beats sitting, sitting beats moving, and the
// two-handed stance matters only at rest. It never yields Attack or None, which step_animation
// relies on. The local actor gathers by its live flag, while gather_until is a deadline in the
// same seconds as now.
AnimState wanted_state(const AnimCtl& ctl, const AnimInputs& in, float now) {
  if ((in.local && in.local_gathering) || ctl.gather_until > now) return AnimState::Gather;
  if (in.seated) return AnimState::Sit;
  if (in.moving) return in.running ? AnimState::Run : AnimState::Walk;
  if (in.two_handed) return AnimState::IdleTwoHanded;
  return AnimState::Idle;
}

// Falls back to a related clip when a slot is empty, for example Run to walk and Sit to idle. An
// empty result means that the fallback is missing too, or that the state is None.
std::optional<engine::AnimationNodeIndex> node_for(const AnimCtl& ctl, AnimState state) {
  switch (state) {
    case AnimState::Gather:
      return ctl.gather ? ctl.gather : ctl.attack;
    case AnimState::Sit:
      return ctl.sit ? ctl.sit : ctl.idle;
    case AnimState::Run:
      return ctl.run ? ctl.run : ctl.walk;
    case AnimState::Walk:
      return ctl.walk;
    case AnimState::IdleTwoHanded:
      return ctl.idle_2h ? ctl.idle_2h : ctl.idle;
    case AnimState::Idle:
      return ctl.idle ? ctl.idle : ctl.walk;
    case AnimState::Attack:
      return ctl.attack;
    case AnimState::None:
      break;
  }
  return std::nullopt;
}

// Returns true only in the T-pose, which tells the caller to write the bind pose back to the
// bones. Stopping the clips here does not itself touch any bone.
bool step_animation(AnimCtl& ctl, const AnimInputs& in, float now, AnimDriver& player) {
  if (in.local && in.tpose) {
    player.stop_all();
    // With None stored, the first step after the T-pose sees a different wanted state and starts
    // its clip again.
    ctl.state = AnimState::None;
    return true;
  }
  // Comes before the hold below, so a new request during an attack restarts the clip and its
  // deadline. The request is used up even if no attack node exists; otherwise it would linger and
  // fire late.
  if (ctl.attack_pending) {
    ctl.attack_pending = false;
    const auto node = in.two_handed && ctl.attack_2h ? ctl.attack_2h : ctl.attack;
    if (node) {
      player.stop_all();
      player.start(*node, false);
      ctl.attack_until = now + ATTACK_SECS;
      ctl.state = AnimState::Attack;
    }
  }
  if (ctl.state == AnimState::Attack) {
    if (ctl.attack_until > now) return false;
    player.stop_all();
    // None can't equal a wanted state, so the comparison below starts the next loop in this same
    // call, even if the actor was idle before the attack and is idle again.
    ctl.state = AnimState::None;
  }
  const AnimState want = wanted_state(ctl, in, now);
  if (want == ctl.state) return false;
  // Without a node, the state is left alone: whatever plays goes on, and the next step tries
  // again.
  if (const auto node = node_for(ctl, want)) {
    player.stop_all();
    player.start(*node, true);
    ctl.state = want;
  }
  return false;
}

AnimNodes build_anim_graph(const AnimClips& clips) {
  AnimNodes out;
  engine::AnimationGraph& g = out.graph;
  auto or_else = [](ClipHandle h, ClipHandle fallback) { return h.valid() ? h : fallback; };
  AnimCtl& n = out.nodes;
  n.walk = g.add_clip(clips.walk(), 1.0f);
  n.attack = g.add_clip(clips.attack(), 1.0f);
  n.idle = g.add_clip(clips.idle(), 1.0f);
  n.sit = g.add_clip(clips.sit(), 1.0f);
  // The fallback clip fills an empty slot, so add_clip is not handed the empty handle when the
  // base clip is valid.
  const auto attack_2h = g.add_clip(or_else(clips.attack_2h(), clips.attack()), 1.0f);
  const auto idle_2h = g.add_clip(or_else(clips.idle_2h(), clips.idle()), 1.0f);
  const auto gather = g.add_clip(or_else(clips.gather(), clips.attack()), 1.0f);
  n.run = g.add_clip(clips.run(), 1.0f);
  // An empty optional slot plays through its fallback's own node.
  n.attack_2h = clips.attack_2h().valid() ? attack_2h : *n.attack;
  n.idle_2h = clips.idle_2h().valid() ? idle_2h : *n.idle;
  n.gather = clips.gather().valid() ? gather : *n.attack;
  return out;
}

std::optional<EntityId> attacker_id(quorvel::TargetType type, std::string_view id) {
  switch (type) {
    case quorvel::TargetType::Player:
      return EntityId{EntityId::Player{std::string(id)}};
    case quorvel::TargetType::Mob:
      // A mob id that does not parse as a number gives no attacker, and trigger_attack_anims then
      // skips the event.
      if (const auto n = parse_u32(id)) return EntityId{EntityId::Mob{*n}};
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void animate_walks(engine::Commands commands, AnimActorQuery actors,
                   engine::Query<const engine::Children&> children,
                   engine::Query<engine::AnimationPlayer&> players,
                   engine::Query<const engine::AnimationTarget&> targets,
                   engine::Query<engine::Transform&> transforms,
                   engine::Query<const BindPose&> poses, std::optional<engine::Res<CharView>> view,
                   std::optional<engine::Res<GatherProgress>> gather,
                   engine::Res<engine::Time> time,
                   std::optional<engine::ResMut<engine::Assets<engine::AnimationGraph>>> graphs) {
  // Without the animation plug-in there is nothing to drive.
  if (!graphs) return;
  const float now = time->elapsed_secs();
  const bool tpose = view && (*view)->active && (*view)->tpose;
  const bool gathering = gather && (*gather)->started.has_value();
  std::vector<engine::Entity> stack;

  for (auto [actor, ctl_mut, clips, moving, seated, two_handed, local] : actors) {
    // Writes through this reference do not mark the component as changed; the comparison at the
    // end of the loop decides that.
    AnimCtl& ctl = ctl_mut.bypass_change_detection();
    if (!ctl.player) {
      std::optional<engine::Entity> found;
      walk_below(children, actor, stack, [&](engine::Entity e) {
        if (!players.contains(e)) return false;
        found = e;
        return true;
      });
      // No player below the actor yet, so nothing is stored and the search runs again on the next
      // pass.
      if (!found) continue;
      ctl.player = *found;
      AnimNodes built = build_anim_graph(clips);
      ctl.walk = built.nodes.walk;
      ctl.run = built.nodes.run;
      ctl.attack = built.nodes.attack;
      ctl.idle = built.nodes.idle;
      ctl.sit = built.nodes.sit;
      ctl.attack_2h = built.nodes.attack_2h;
      ctl.idle_2h = built.nodes.idle_2h;
      ctl.gather = built.nodes.gather;
      commands.entity(*found).insert(
          engine::AnimationGraphHandle{(*graphs)->add(std::move(built.graph))});
      // Recorded before this system starts a first clip on the player, so the transforms are those
      // the bones had at binding. Taken later, they would hold some frame of a clip.
      BindPose pose;
      walk_below(children, actor, stack, [&](engine::Entity e) {
        if (targets.contains(e))
          if (const auto t = transforms.get(e)) pose.bones.emplace_back(e, t->read());
        return false;
      });
      commands.entity(actor).insert(std::move(pose));
    }
    if (!ctl.walk) continue;
    auto player = players.get(*ctl.player);
    if (!player) continue;
    EnginePlayer driver(player->get_mut());
    const AnimInputs in{local,         two_handed,     seated && seated->seated,
                        moving.moving, moving.running, gathering,
                        tpose};
    // Copied after the binding above, so a mere binding does not count as a change; only what
    // step_animation alters is compared.
    const AnimCtl before = ctl;
    if (step_animation(ctl, in, now, driver)) {
      if (const BindPose* pose = poses.get(actor))
        for (const auto& [bone, t] : pose->bones)
          if (auto bt = transforms.get(bone)) bt->get_mut() = t;
    }
    if (ctl.state != before.state || ctl.attack_pending != before.attack_pending ||
        ctl.attack_until != before.attack_until)
      ctl_mut.set_changed();
  }
}

void trigger_attack_anims(
    engine::MessageReader<FxEvent> events, engine::Res<engine::Time> time,
    engine::Query<const EntityId&, AnimCtl&, engine::Has<LocalPlayer>> actors) {
  const float now = time->elapsed_secs();
  for (const FxEvent& ev : events.read()) {
    const auto* attack = std::get_if<FxEvent::Attack>(&ev.value);
    if (!attack) continue;
    const auto id = attacker_id(attack->attacker_type, attack->attacker_id);
    if (!id) continue;
    for (auto [eid, ctl, local] : actors) {
      if (eid != *id) continue;
      if (attack->target_type == quorvel::TargetType::Node) {
        // The local character's gathering follows GatherProgress instead.
        if (!local) ctl->gather_until = now + REMOTE_GATHER_SECS;
      } else {
        // Only a mark: step_animation starts the clip, because the choice of node depends on
        // whether the actor holds a two-handed weapon at that time.
        ctl->attack_pending = true;
      }
    }
  }
}

}  // namespace client
