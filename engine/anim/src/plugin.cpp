#include "engine/anim/plugin.hpp"

#include <algorithm>
#include <utility>

#include "engine/anim/skinning.hpp"
#include "engine/app/affine.hpp"
#include "engine/app/parallel.hpp"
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

namespace {

// Runs f(begin, end) over [0, n) in pieces of `per` on the worker pool.
template <class F>
void for_each_range(std::size_t n, std::size_t per, const F& f) {
  parallel_for((n + per - 1) / per,
               [&](std::size_t piece) { f(piece * per, std::min(n, (piece + 1) * per)); });
}

}  // namespace

void animate_targets(World& w) {
  const auto* graphs = w.resource<Assets<AnimationGraph>>();
  const auto* clips = w.resource<Assets<AnimationClip>>();
  const auto* targets = w.find_storage<AnimationTarget>();
  auto* transforms = w.find_storage<Transform>();
  if (!graphs || !clips || !targets || !transforms) return;
  // Bones of one player mostly sit together in the storage: the player's clips are looked up once
  // per run of equal players, not once per bone. Each bone writes only its own transform.
  constexpr std::size_t BONES_PER_PIECE = 1024;
  const auto& ents = targets->entities();
  const Tick tick = w.change_tick();
  const World& world = w;
  for_each_range(ents.size(), BONES_PER_PIECE, [&](std::size_t begin, std::size_t end) {
    Entity last_player = Entity::null();
    bool first = true;
    std::vector<ClipSample> samples;
    for (std::size_t i = begin; i < end; ++i) {
      const AnimationTarget& t = targets->data()[i];
      if (first || t.player != last_player) {
        first = false;
        last_player = t.player;
        samples.clear();
        const auto* player = world.get<AnimationPlayer>(t.player);
        const auto* gh = player ? world.get<AnimationGraphHandle>(t.player) : nullptr;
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
  });
}

namespace {

// What the skinning step remembers between runs.
struct SkinJointsRun {
  Tick seen = 0;
  std::uint64_t globals_layout = 0;
};

// The bone matrices of one mesh when every input is affine and every joint alive and bound (the
// usual case), in 3x4 maths straight from the storage. False (out untouched or partly written)
// sends the mesh down the general path.
bool affine_joint_matrices(const Storage<GlobalTransform>& gs, const glm::mat4& mesh_global,
                           const SkinnedMesh& skin, const std::vector<glm::mat4>& ibms,
                           std::vector<glm::mat4>& out) {
  if (!affine::is_affine(mesh_global) || ibms.size() < skin.joints.size()) return false;
  const affine::Affine to_mesh = affine::inverse(affine::from_mat4(mesh_global));
  const GlobalTransform* globals = gs.data();
  out.resize(skin.joints.size());
  for (std::size_t j = 0; j < skin.joints.size(); ++j) {
    const auto k = gs.index_of(skin.joints[j]);
    if (k == StorageBase::npos) return false;
    const glm::mat4& joint = globals[k].matrix;
    if (!affine::is_affine(joint) || !affine::is_affine(ibms[j])) return false;
    affine::to_mat4(
        affine::mul(affine::mul(to_mesh, affine::from_mat4(joint)), affine::from_mat4(ibms[j])),
        out[j]);
  }
  return true;
}

}  // namespace

void compute_skin_joints(World& w) {
  auto* skins = w.find_storage<SkinnedMesh>();
  auto* gs = w.find_storage<GlobalTransform>();
  if (!skins || !gs) return;
  std::vector<Entity> lacking;
  for (Entity e : skins->entities()) {
    if (!w.has<SkinJointMatrices>(e) && gs->contains(e)) lacking.push_back(e);
  }
  for (Entity e : lacking) w.insert(e, SkinJointMatrices{});
  auto* outs = w.find_storage<SkinJointMatrices>();
  if (!outs) return;
  const Tick tick = w.change_tick();
  if (!w.contains_resource<SkinJointsRun>()) w.insert_resource(SkinJointsRun{});
  SkinJointsRun& run = *w.resource_mut<SkinJointsRun>();
  // A joint that came or went changes the matrices without a tick: then every skin is worked.
  const bool all = run.seen == 0 || run.globals_layout != gs->layout_version();
  const Tick seen = run.seen;
  run.seen = tick;
  run.globals_layout = gs->layout_version();

  static const std::vector<glm::mat4> kNone;
  const auto& ents = skins->entities();
  const ComponentTicks* global_ticks = gs->ticks();
  // A skin whose mesh and joints kept their places since the last run keeps its matrices, so only
  // moving skins cost anything (and only theirs are marked changed for the renderer).
  const auto moved = [&](std::size_t i, std::uint32_t gi, std::uint32_t oi) {
    const SkinnedMesh& skin = skins->data()[i];
    if (all || outs->data()[oi].matrices.size() != skin.joints.size() ||
        skins->ticks()[i].changed >= seen || outs->ticks()[oi].changed > seen ||
        global_ticks[gi].changed >= seen)
      return true;
    for (const Entity j : skin.joints) {
      const auto k = gs->index_of(j);
      if (k != StorageBase::npos && global_ticks[k].changed >= seen) return true;
    }
    return false;
  };
  // Each skin writes only its own matrices; the globals are only read.
  constexpr std::size_t SKINS_PER_PIECE = 64;
  for_each_range(ents.size(), SKINS_PER_PIECE, [&](std::size_t begin, std::size_t end) {
    std::vector<glm::mat4> joint_globals;
    for (std::size_t i = begin; i < end; ++i) {
      const Entity e = ents[i];
      const auto gi = gs->index_of(e);
      const auto oi = outs->index_of(e);
      if (gi == StorageBase::npos || oi == StorageBase::npos) continue;
      if (!moved(i, gi, oi)) continue;
      const glm::mat4& global = gs->data()[gi].matrix;
      const SkinnedMesh& skin = skins->data()[i];
      const auto& ibms = skin.inverse_bindposes ? *skin.inverse_bindposes : kNone;
      auto& out = outs->data()[oi].matrices;
      outs->ticks()[oi].changed = tick;
      if (affine_joint_matrices(*gs, global, skin, ibms, out)) continue;
      joint_globals.resize(skin.joints.size());
      for (std::size_t j = 0; j < skin.joints.size(); ++j) {
        const auto* jg = std::as_const(*gs).get(skin.joints[j]);
        // A joint that is gone (or never had a transform) holds its vertices at the bind pose.
        joint_globals[j] =
            jg ? jg->matrix : global * (j < ibms.size() ? glm::inverse(ibms[j]) : glm::mat4(1.0f));
      }
      compute_joint_matrices(global, joint_globals, ibms, out);
    }
  });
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
