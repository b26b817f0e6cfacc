/*
 * Holds back actors marked Unrevealed until what they wear and how they stand is ready, then makes
 * them visible, so that half-assembled figures do not flash up. Each run finds the reason an actor
 * must still wait, from its scene and pose down to the pieces below it, and adds the frame time to
 * its waiting time. An actor with no reason left, or one that has waited REVEAL_WAIT_SECS, loses
 * the marker and is shown.
 */
#include "client/world/reveal.hpp"

#include "client/world/walk_below.hpp"
#include "engine/log/log.hpp"

namespace client {

namespace {

// Whether the animation system will pose the actor this frame: a clip of its player is loaded.
bool posed(const AnimCtl& ctl, const RevealPlayerQuery& players,
           const engine::Assets<engine::AnimationGraph>& graphs,
           const engine::Assets<engine::AnimationClip>& clips,
           std::vector<engine::ClipSample>& samples) {
  if (!ctl.player) return false;
  const auto player = players.get(*ctl.player);
  if (!player) return false;
  const auto& [p, handle] = *player;
  const engine::AnimationGraph* graph = graphs.get(handle.graph);
  if (graph == nullptr) return false;
  // The caller lends one buffer for all actors, so samples of the previous actor must go before
  // the emptiness test below.
  samples.clear();
  engine::collect_clip_samples(p, *graph, clips, samples);
  return !samples.empty();
}

}  // namespace

std::string_view reveal_wait_name(RevealWait w) {
  switch (w) {
    case RevealWait::Nothing:
      return "nothing";
    case RevealWait::Model:
      return "its model";
    case RevealWait::Pose:
      return "its first pose";
    case RevealWait::Skeleton:
      return "its skeleton";
    case RevealWait::Gear:
      return "held items and armour";
    case RevealWait::Parts:
      return "skinned parts";
    case RevealWait::Tint:
      return "its colours";
  }
  return "?";
}

void reveal_ready_actors(engine::Commands commands, engine::Res<engine::Time> time,
                         std::optional<engine::Res<CharView>> view, RevealActorQuery actors,
                         engine::Query<const engine::Children&> children, RevealNodeQuery nodes,
                         RevealPlayerQuery players,
                         std::optional<engine::Res<engine::Assets<engine::AnimationGraph>>> graphs,
                         std::optional<engine::Res<engine::Assets<engine::AnimationClip>>> clips,
                         engine::Local<std::vector<engine::Entity>> stack) {
  const float dt = time->delta_secs();
  const bool tpose = view && (*view)->active && (*view)->tpose;
  std::vector<engine::ClipSample> samples;
  for (auto [actor, hidden_mut, scene, ctl, gear, has_look, wear_set, cosmetics, tinted, local] :
       actors) {
    // The waiting time grows every frame; bypassing detection keeps that from marking the
    // component as changed.
    Unrevealed& hidden = hidden_mut.bypass_change_detection();
    RevealWait wait = RevealWait::Nothing;
    // The checks form a chain: a later one is looked at only when those before it are met, so the
    // logged reason is the earliest obstacle. In a T-pose the local actor needs just a player,
    // since no clip has to be loaded for it.
    if (!scene) {
      wait = RevealWait::Model;
    } else if (ctl && !(local && tpose ? ctl->player.has_value()
                                       : graphs && clips &&
                                             posed(*ctl, players, **graphs, **clips, samples))) {
      wait = RevealWait::Pose;
    } else if (gear && !(gear->walked && hidden.walked_before)) {
      wait = RevealWait::Skeleton;
    } else if (gear || has_look) {
      // The equipment and look systems put their pieces below the actor: held items and rigid
      // armour on the bones, skinned parts beside the body.
      if (wear_set || (has_look && !cosmetics)) wait = RevealWait::Parts;
      if (has_look && !tinted) wait = RevealWait::Tint;
      walk_below(children, actor, *stack, [&](engine::Entity e) {
        // Missing tint does not end the search, because a later node may still show missing gear
        // or parts, which then replaces it as the reason.
        const auto node = nodes.get(e);
        if (!node) return false;
        const auto& [node_scene, worn, weapon, offhand, part, outfit, part_tinted] = *node;
        if ((weapon || offhand || worn) && !node_scene) wait = RevealWait::Gear;
        if (worn && !worn->pruned) wait = RevealWait::Gear;
        if (part) wait = RevealWait::Parts;
        if (outfit && has_look && !part_tinted) wait = RevealWait::Tint;
        return wait == RevealWait::Gear || wait == RevealWait::Parts;
      });
    }
    // Stored after the check above, never before it; otherwise the walk would count as seen
    // earlier in the very run that first sees it.
    if (gear) hidden.walked_before = gear->walked;

    hidden.waited += dt;
    // The time limit keeps an asset that never loads from hiding an actor for good; the actor is
    // then shown as it is and the reason logged.
    if (wait != RevealWait::Nothing && hidden.waited < REVEAL_WAIT_SECS) continue;
    if (wait != RevealWait::Nothing)
      engine::log::debug("reveal: {} shown after {:.1f} s still waiting for {}",
                         engine::to_string(actor), hidden.waited, reveal_wait_name(wait));
    commands.entity(actor).remove<Unrevealed>().insert(engine::Visibility::Inherited);
  }
}

}  // namespace client
