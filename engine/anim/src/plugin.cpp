#include "engine/anim/plugin.hpp"

#include "engine/anim/skinning.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/time/time.hpp"

namespace engine {

void advance_animations(World& w, float dt) {
  const auto* graphs = w.resource<Assets<AnimationGraph>>();
  const auto* clips = w.resource<Assets<AnimationClip>>();
  auto* players = w.find_storage<AnimationPlayer>();
  if (!graphs || !clips || !players) return;
  const auto& ents = players->entities();
  for (std::size_t i = 0; i < ents.size(); ++i) {
    if (players->data()[i].playing_animations().empty()) continue;
    const auto* gh = w.get<AnimationGraphHandle>(ents[i]);
    const AnimationGraph* graph = gh ? graphs->get(gh->graph) : nullptr;
    if (!graph) continue;
    auto* player = w.get_mut<AnimationPlayer>(ents[i]);
    advance_player(*player, *graph, *clips, dt);
  }
}

void animate_targets(World& w) {
  const auto* graphs = w.resource<Assets<AnimationGraph>>();
  const auto* clips = w.resource<Assets<AnimationClip>>();
  const auto* targets = w.find_storage<AnimationTarget>();
  auto* transforms = w.find_storage<Transform>();
  if (!graphs || !clips || !targets || !transforms) return;
  // Bones of one player mostly sit together in the storage: the player's clips are looked up once
  // per run of equal players, not once per bone.
  Entity last_player = Entity::null();
  bool first = true;
  std::vector<ClipSample> samples;
  const auto& ents = targets->entities();
  const Tick tick = w.change_tick();
  for (std::size_t i = 0; i < ents.size(); ++i) {
    const AnimationTarget& t = targets->data()[i];
    if (first || t.player != last_player) {
      first = false;
      last_player = t.player;
      samples.clear();
      const auto* player = w.get<AnimationPlayer>(t.player);
      const auto* gh = player ? w.get<AnimationGraphHandle>(t.player) : nullptr;
      const AnimationGraph* graph = gh ? graphs->get(gh->graph) : nullptr;
      if (graph) collect_clip_samples(*player, *graph, *clips, samples);
    }
    if (samples.empty()) continue;
    const auto ti = transforms->index_of(ents[i]);
    if (ti == StorageBase::npos) continue;
    Transform& tr = transforms->data()[ti];
    BonePose pose{tr.translation, tr.rotation, tr.scale};
    if (!evaluate_target(samples, t.id, pose)) continue;
    tr.translation = pose.translation;
    tr.rotation = pose.rotation;
    tr.scale = pose.scale;
    transforms->ticks()[ti].changed = tick;
  }
}

void compute_skin_joints(World& w) {
  auto* skins = w.find_storage<SkinnedMesh>();
  if (!skins) return;
  std::vector<Entity> lacking;
  for (Entity e : skins->entities()) {
    if (!w.has<SkinJointMatrices>(e) && w.has<GlobalTransform>(e)) lacking.push_back(e);
  }
  for (Entity e : lacking) w.insert(e, SkinJointMatrices{});

  static const std::vector<glm::mat4> kNone;
  std::vector<glm::mat4> joint_globals;
  const auto& ents = skins->entities();
  for (std::size_t i = 0; i < ents.size(); ++i) {
    const Entity e = ents[i];
    const auto* global = w.get<GlobalTransform>(e);
    if (!global) continue;
    const SkinnedMesh& skin = skins->data()[i];
    const auto& ibms = skin.inverse_bindposes ? *skin.inverse_bindposes : kNone;
    joint_globals.resize(skin.joints.size());
    for (std::size_t j = 0; j < skin.joints.size(); ++j) {
      const auto* jg = w.get<GlobalTransform>(skin.joints[j]);
      // A joint that is gone (or never had a transform) holds its vertices at the bind pose.
      joint_globals[j] =
          jg ? jg->matrix
             : global->matrix * (j < ibms.size() ? glm::inverse(ibms[j]) : glm::mat4(1.0f));
    }
    compute_joint_matrices(global->matrix, joint_globals, ibms,
                           w.get_mut<SkinJointMatrices>(e)->matrices);
  }
}

namespace {

void advance_animations_system(World& w) {
  const auto* time = w.resource<Time>();
  advance_animations(w, time ? time->delta_secs() : 0.0f);
}

}  // namespace

void AnimationPlugin::build(App& app) {
  init_asset<AnimationClip>(app);
  init_asset<AnimationGraph>(app);
  app.add_systems(
      PostUpdate,
      chain(system(&advance_animations_system)
                .named("advance_animations")
                .in_set(AnimationSystems::Advance),
            system(&animate_targets).named("animate_targets").in_set(AnimationSystems::Animate))
          .before(TransformSystems::Propagate));
  app.add_systems(PostUpdate, system(&compute_skin_joints)
                                  .named("compute_skin_joints")
                                  .in_set(AnimationSystems::Skin)
                                  .after(TransformSystems::Propagate));
}

}  // namespace engine
