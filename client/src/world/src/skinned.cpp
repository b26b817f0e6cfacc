/*
 * Dresses characters in skinned parts loaded from glTF scenes and binds them to the character's
 * own skeleton. add_stems queues part names in the character's WearSet, and wear_spawn_system
 * turns each into a hidden child with a scene root and a SkinnedPart. skinned_attach_system then
 * retries over the frames until the meshes and bones are there, points the joints at the
 * character's bones, moves the meshes directly under the part, drops the rest of its scene and
 * swaps SkinnedPart for WornOutfit.
 */
#include "client/world/skinned.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include <glm/mat4x4.hpp>

#include "engine/ecs/hierarchy_query.hpp"
#include "engine/gltf/gltf.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/log/log.hpp"

namespace client {

// A stem "hat" gives "models/hat.glb#" followed by the label of scene 0.
std::string part_scene_path(std::string_view stem) {
  std::string path = "models/";
  path.append(stem).append(".glb#").append(engine::gltf_scene_label(0));
  return path;
}

// Walks the tree below root with an explicit stack; root itself is not in the result. A skipped
// entity is left out with its whole subtree, because its children are never pushed. The skip list
// is searched linearly for each entity, which suits a short list.
std::vector<engine::Entity> collect_descendants(
    engine::Entity root, const engine::Query<const engine::Children&>& children, bool skip,
    const std::vector<engine::Entity>& skipped) {
  std::vector<engine::Entity> out;
  const engine::Children* top = children.get(root);
  if (top == nullptr) return out;
  const bool skipping = skip && !skipped.empty();
  std::vector<engine::Entity> stack(top->begin(), top->end());
  while (!stack.empty()) {
    const engine::Entity e = stack.back();
    stack.pop_back();
    if (skipping && std::find(skipped.begin(), skipped.end(), e) != skipped.end()) continue;
    out.push_back(e);
    if (const engine::Children* c = children.get(e))
      stack.insert(stack.end(), c->begin(), c->end());
  }
  return out;
}

// The WearSet is looked up when the command is applied, not when it is queued, so several calls in
// one frame add to one set instead of replacing each other's.
void add_stems(engine::Commands& commands, engine::Entity character,
               std::vector<std::string> stems) {
  if (stems.empty()) return;
  commands.add([character, stems = std::move(stems)](engine::World& w) mutable {
    // The character may have been despawned between queueing and applying.
    if (!w.alive(character)) return;
    if (WearSet* set = w.get_mut<WearSet>(character)) {
      set->stems.insert(set->stems.end(), std::make_move_iterator(stems.begin()),
                        std::make_move_iterator(stems.end()));
    } else {
      w.insert(character, WearSet{std::move(stems)});
    }
  });
}

void wear_spawn_system(
    engine::Commands commands, std::optional<engine::ResMut<engine::AssetServer>> server,
    engine::Query<engine::Entity, WearSet&, engine::Opt<const GearAttach&>> sets) {
  for (auto [character, set, gear] : sets) {
    // A character with GearAttach waits for its walked flag; the stems stay in the set until a
    // later frame.
    if (gear != nullptr && !gear->walked) continue;
    // Emptied at once, so a set that outlives the removal below does not spawn the same parts
    // twice.
    std::vector<std::string> stems = std::exchange(set->stems, {});
    for (std::string& stem : stems) {
      // The path is built while the stem still holds its text; the spawn below moves it into the
      // part.
      const SceneHandle scene =
          server ? (*server)->load<engine::Scene>(part_scene_path(stem)) : SceneHandle{};
      // Hidden, as the joints still follow the part's own skeleton; skinned_attach_system changes
      // the visibility once they are bound to the character.
      commands
          .spawn(SkinnedPart{std::move(stem), 0}, engine::SceneRoot{scene}, engine::Transform{},
                 engine::Visibility::Hidden)
          .set_parent(character);
    }
    // Stems another system hands over later in this frame land in this same set; it goes only
    // while it is still empty.
    commands.add([character](engine::World& w) {
      const WearSet* now = w.get<WearSet>(character);
      if (now != nullptr && now->stems.empty()) w.remove<WearSet>(character);
    });
  }
}

namespace {

// The opening bracket already counts as size 1, so the comma starts with the second name: a and b
// give ["a", "b"].
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (const std::string& n : names) {
    if (out.size() > 1) out += ", ";
    out.append("\"").append(n).append("\"");
  }
  return out + "]";
}

// The pointer reaches into the Name component, so it must not be kept beyond a change to that
// component.
const std::string* name_of(const engine::Query<const engine::Name&>& names, engine::Entity e) {
  const engine::Name* n = names.get(e);
  return n == nullptr ? nullptr : &n->value;
}

}  // namespace

void skinned_attach_system(engine::Commands commands,
                           engine::Query<engine::Entity, SkinnedPart&, const engine::Parent&> parts,
                           engine::Query<const engine::Children&> children,
                           engine::Query<const engine::Name&> names,
                           engine::Query<const engine::Parent&> parents,
                           engine::Query<const engine::GlobalTransform&> globals,
                           PartMeshQuery meshes, engine::Query<engine::SkinnedMesh&> skins,
                           engine::Query<engine::Entity, engine::With<Unrevealed>> unrevealed) {
  // Collected before the main loop because the bone search of one part must pass over all the
  // others as well. A part finished earlier in this run stays listed, rightly so: its despawns are
  // only queued and its skeleton still hangs in the tree.
  std::vector<engine::Entity> waiting;
  for (auto [part, state, parent] : parts) waiting.push_back(part);
  if (waiting.empty()) return;

  for (auto [part, state, parent] : parts) {
    const engine::Entity rig_root = parent.get();
    // The counter can rise every frame, which should not mark the part as changed.
    SkinnedPart& s = state.bypass_change_detection();

    std::vector<engine::Entity> part_meshes;
    for (const engine::Entity e : collect_descendants(part, children, false, {}))
      if (meshes.contains(e)) part_meshes.push_back(e);
    if (part_meshes.empty()) {
      ++s.tries;
      // One count covers both waits, for the meshes and for the bones. When it runs out here, the
      // entity stays as a hidden child, but without SkinnedPart this system no longer visits it.
      if (s.tries > PART_WAIT_FRAMES) {
        engine::log::warn("skinned_attach: '{}' never instanced", s.stem);
        commands.entity(part).remove<SkinnedPart>();
      }
      continue;
    }

    // The character's nodes by name; parts still waiting bring skeletons of their own.
    std::unordered_map<std::string, engine::Entity> rig;
    // With duplicate names try_emplace keeps the first one the walk meets.
    for (const engine::Entity e : collect_descendants(rig_root, children, true, waiting))
      if (const std::string* n = name_of(names, e)) rig.try_emplace(*n, e);

    // The joints are only read in this pass. Nothing is written until the check is through, so a
    // retry starts from an untouched skin.
    std::vector<std::string> missing;
    for (const engine::Entity m : part_meshes) {
      const auto skin = skins.get(m);
      if (!skin) continue;
      for (const engine::Entity j : skin->read().joints) {
        const std::string* n = name_of(names, j);
        if (n != nullptr && !rig.contains(*n)) missing.push_back(*n);
      }
    }
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    if (!missing.empty()) {
      ++s.tries;
      // Past the limit the part is attached anyway, and the fallback below takes care of the bones
      // not found.
      if (s.tries <= PART_WAIT_FRAMES) continue;
      engine::log::warn("skinned_attach: '{}' rig never resolved {} bones — attaching degraded: {}",
                        s.stem, missing.size(), quoted_list(missing));
    }

    // Where a joint that found no bone of its own goes: the character's bone of its nearest
    // named ancestor, else the character itself. The part's skeleton is dropped below, so the
    // joint must not stay on it.
    const auto fallback = [&](engine::Entity joint) {
      // Returns the character's entity to bind to, and the part's own node that matches it. If a
      // joint "cuff" hangs under "hand" and the character has only "hand", the pair is the
      // character's hand and the part's hand.
      for (const engine::Parent* p = parents.get(joint); p != nullptr && p->get() != part;
           p = parents.get(p->get())) {
        if (const std::string* n = name_of(names, p->get())) {
          const auto it = rig.find(*n);
          if (it != rig.end()) return std::pair{it->second, p->get()};
        }
      }
      return std::pair{rig_root, part};
    };

    std::vector<std::string> unmatched;
    for (const engine::Entity m : part_meshes) {
      auto skin = skins.get(m);
      if (!skin) continue;
      engine::SkinnedMesh& sk = skin->get_mut();
      // Stays null until a joint needs rebasing. The bind poses sit behind a shared pointer and
      // other meshes may hold the same ones, so the change goes into a copy.
      std::shared_ptr<std::vector<glm::mat4>> rebased;
      for (std::size_t i = 0; i < sk.joints.size(); ++i) {
        const engine::Entity j = sk.joints[i];
        if (const std::string* n = name_of(names, j)) {
          const auto it = rig.find(*n);
          if (it != rig.end()) {
            sk.joints[i] = it->second;
            continue;
          }
          unmatched.push_back(*n);
        }
        // A joint outside the part's tree is not dropped with it and can stay as it is.
        if (!engine::is_descendant(parents, j, part)) continue;
        const auto [target, own] = fallback(j);
        sk.joints[i] = target;
        // Keep the vertices where the dropped joint held them, relative to the new one.
        const engine::GlobalTransform* jg = globals.get(j);
        const engine::GlobalTransform* og = globals.get(own);
        if (jg == nullptr || og == nullptr || !sk.inverse_bindposes ||
            i >= sk.inverse_bindposes->size())
          continue;
        // Skinning multiplies a joint's world matrix by its inverse bind pose B. The new one is
        // inverse(own) * joint * B, so a target posed like own gives target * inverse(own) * joint
        // * B = joint * B, just where the dropped joint had the vertices.
        if (!rebased) rebased = std::make_shared<std::vector<glm::mat4>>(*sk.inverse_bindposes);
        (*rebased)[i] = glm::inverse(og->matrix) * jg->matrix * (*rebased)[i];
      }
      if (rebased) sk.inverse_bindposes = std::move(rebased);
    }
    if (!unmatched.empty()) {
      std::sort(unmatched.begin(), unmatched.end());
      unmatched.erase(std::unique(unmatched.begin(), unmatched.end()), unmatched.end());
      engine::log::warn("skinned_attach: '{}' joints w/o rig bone: {}", s.stem,
                        quoted_list(unmatched));
    }

    // Meshes deeper in the scene move up to the part. Their new local transform, inverse(part) *
    // mesh, keeps their place in the world despite the nodes lost in between.
    const engine::GlobalTransform* pg = globals.get(part);
    for (const engine::Entity m : part_meshes) {
      const engine::Parent* mp = parents.get(m);
      if (mp != nullptr && mp->get() == part) continue;
      auto ec = commands.entity(m);
      ec.set_parent(part);
      const engine::GlobalTransform* mg = globals.get(m);
      if (pg != nullptr && mg != nullptr)
        ec.insert(engine::Transform::from_matrix(glm::inverse(pg->matrix) * mg->matrix));
    }
    // This still reads the old child list, as the moves above are only queued. They are applied
    // before these despawns, so a mesh has left its old branch by the time that branch goes.
    if (const engine::Children* top = children.get(part)) {
      for (const engine::Entity c : *top)
        if (std::find(part_meshes.begin(), part_meshes.end(), c) == part_meshes.end())
          commands.entity(c).despawn();
    }
    engine::log::debug("skinned_attach: '{}' -> {} meshes on rig {}", s.stem, part_meshes.size(),
                       engine::to_string(rig_root));
    commands.entity(part).remove<SkinnedPart>();
    // Ends the Hidden state from the spawn. The removal above is queued too, so s still holds the
    // stem here.
    commands.entity(part).insert(WornOutfit{s.stem}, unrevealed.contains(rig_root)
                                                         ? engine::Visibility::Inherited
                                                         : engine::Visibility::Visible);
  }
}

}  // namespace client
