/*
 * Keeps the models on each character in step with the items it should wear. A skeleton walk first
 * collects named bones as anchors; then each slot's wanted item is compared with the one recorded
 * in GearAttach, and a difference removes the old models and adds new ones. Leather armor becomes
 * stems for skinned parts, while other items are spawned as scenes parented to bones, one for each
 * mount row of a worn slot. Once such a scene has its nodes, worn_prune_system removes those that
 * belong to another side or mount.
 */
#include "client/world/equipment.hpp"

#include <cctype>
#include <optional>
#include <span>

#include "client/world/armor_tweak.hpp"
#include "client/world/skinned.hpp"
#include "engine/ecs/hierarchy_query.hpp"
#include "engine/gltf/gltf.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/log/log.hpp"
#include "quorvel/items.hpp"

namespace client {

using quorvel::EquipSlot;

// Only leather items in six slots have a stem; nullopt makes the caller mount the item on bones
// instead. A leather chest item on body "f" gives "armor/leather_chest_f".
std::optional<std::string> armor_stem(std::string_view item, std::string_view body) {
  const quorvel::ItemDef* def = quorvel::item_by_name(item);
  if (def == nullptr || def->armor_kind != quorvel::ArmorKind::Leather || !def->slot)
    return std::nullopt;
  const auto slot = quorvel::slot_from_key(*def->slot);
  if (!slot) return std::nullopt;
  std::string_view word;
  switch (*slot) {
    case EquipSlot::Head:
      word = "head";
      break;
    case EquipSlot::Chest:
      word = "chest";
      break;
    case EquipSlot::Legs:
      word = "legs";
      break;
    case EquipSlot::Feet:
      word = "feet";
      break;
    case EquipSlot::Wrists:
      word = "wrists";
      break;
    case EquipSlot::Hands:
      word = "hands";
      break;
    default:
      return std::nullopt;
  }
  std::string stem = "armor/leather_";
  stem.append(word).append("_").append(body);
  return stem;
}

// Reads the slot word back out of a stem, as the part before the last underscore-separated one.
// "armor/leather_chest_f" loses its prefix, then "_f", and yields "chest". Without the prefix or
// any underscore there is no slot.
std::optional<std::string> armor_stem_slot(std::string_view stem) {
  constexpr std::string_view PREFIX = "armor/";
  if (!stem.starts_with(PREFIX)) return std::nullopt;
  const std::string_view rest = stem.substr(PREFIX.size());
  const auto last = rest.rfind('_');
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view head = rest.substr(0, last);
  const auto cut = head.rfind('_');
  return std::string(cut == std::string_view::npos ? head : head.substr(cut + 1));
}

std::string item_scene_path(std::string_view item) {
  std::string path = "models/items/";
  // File names are lower case, so "Sword_04" leads to "sword_04.glb". The cast matters because
  // tolower is undefined for negative char values.
  for (const char c : item)
    path.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  path.append(".glb#").append(engine::gltf_scene_label(0));
  return path;
}

SceneHandle load_item(engine::AssetServer& server, std::string_view item) {
  return server.load<engine::Scene>(item_scene_path(item));
}

// Looks for an underscore and the letter, followed by the end or by a non-letter. With 'l',
// "boot_l" and "boot_l.001" match but "boot_left" does not, and the search goes on after such a
// miss.
bool marked(std::string_view name, char letter) noexcept {
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // Adding to i rather than subtracting from size() keeps an empty name from wrapping around.
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] != '_' || name[i + 1] != letter) continue;
    if (i + 2 == name.size() || !is_letter(name[i + 2])) return true;
  }
  return false;
}

// Decides whether a node stays on a mount of the given side. The opposite mark rules a node out
// even when a child is marked; otherwise a sided mount needs the mark on the node or on a child.
// An unmarked "pauldrons" thus stays on the left mount if it holds "pauldron_l".
bool keeps(MountSide side, std::string_view name, bool child_marked) noexcept {
  switch (side) {
    case MountSide::Whole:
      return true;
    case MountSide::Left:
      return !marked(name, 'r') && (child_marked || marked(name, 'l'));
    case MountSide::Right:
      return !marked(name, 'l') && (child_marked || marked(name, 'r'));
    case MountSide::Unmarked:
      return !marked(name, 'l') && !marked(name, 'r');
  }
  return true;
}

}  // namespace client

namespace client {
namespace {

// Both limits are compared with '>', so nine anchors are enough from the 61st walk on, and the
// 241st walk ends the search whatever it found.
constexpr std::uint32_t WALK_TRIES_MAX = 240;
constexpr std::uint32_t WALK_TRIES_PARTIAL = 60;
constexpr std::size_t PARTIAL_ANCHORS = 9;

std::optional<std::string_view> name_of(const engine::Query<const engine::Name&>& names,
                                        engine::Entity e) {
  if (const engine::Name* n = names.get(e)) return std::string_view(n->value);
  return std::nullopt;
}

// Gives the name of the bone that a model hangs from, which the grip tables may use as a key of
// its own.
std::optional<std::string_view> parent_name(const engine::Query<const engine::Name&>& names,
                                            const engine::Query<const engine::Parent&>& parents,
                                            engine::Entity e) {
  if (const engine::Parent* p = parents.get(e)) return name_of(names, p->get());
  return std::nullopt;
}

std::string anchor_list(const GearAttach& gear) {
  std::string out = "[";
  for (const auto& [name, e] : gear.anchors) {
    if (out.size() > 1) out += ", ";
    out.append("\"").append(name).append("\"");
  }
  return out + "]";
}

// One skeleton walk; true once the walk is finished for good.
bool walk_skeleton(engine::Commands& commands, engine::Entity root, GearAttach& gear,
                   const engine::Query<const engine::Name&>& names,
                   const engine::Query<const engine::Children&>& children) {
  // The walk starts at the children, so the root's own name is never taken for a bone.
  std::vector<engine::Entity> stack;
  if (const engine::Children* c = children.get(root)) stack.assign(c->begin(), c->end());
  while (!stack.empty()) {
    const engine::Entity e = stack.back();
    stack.pop_back();
    if (const auto name = name_of(names, e)) {
      // Exact bone names win over aliases; "mixamorig:LeftHand" is stored as "hand_l".
      auto canonical = canonical_bone(*name);
      if (!canonical) canonical = bone_alias(*name);
      if (canonical) {
        // Repeated walks refresh the entry, and if two nodes map to one bone the last one visited
        // is kept.
        gear.anchors.insert_or_assign(std::string(*canonical), e);
      } else if (*name == "shield" || *name == "shield_rim" || *name == "shield_boss") {
        // Body models carry a shield of their own; only the equipped one is shown.
        commands.entity(e).insert(engine::Visibility::Hidden);
      }
    }
    if (const engine::Children* c = children.get(e))
      stack.insert(stack.end(), c->begin(), c->end());
  }
  // Walks over a skeleton that has not appeared yet count too, so the limits also end the wait for
  // a model without bones.
  ++gear.tries;
  const std::size_t n = gear.anchors.size();
  return n >= CANONICAL_BONES.size() || gear.tries > WALK_TRIES_MAX ||
         (gear.tries > WALK_TRIES_PARTIAL && n >= PARTIAL_ANCHORS);
}

// The catalogue's own name of the item in that slot (it lives for the whole run); empty when none.
std::string_view wanted_item(const quorvel::EquipmentMap* equipment, std::string_view slot) {
  // No equipment, an empty slot and an item unknown to the catalogue all give an empty view, which
  // callers treat as nothing worn.
  if (equipment == nullptr) return {};
  const auto it = equipment->find(std::string(slot));
  if (it == equipment->end()) return {};
  const quorvel::ItemDef* def = quorvel::item_by_name(it->second);
  return def == nullptr ? std::string_view() : def->name;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// First puts existing models at their grips, then goes through the characters: a finished walk is
// the condition for dressing, and only slots whose item differs are touched.
void weapon_attach_system(engine::Commands commands, engine::Res<WorldState> world,
                          engine::Query<const engine::Name&> names,
                          engine::Query<const engine::Children&> children,
                          engine::Query<const engine::Parent&> parents,
                          std::optional<engine::ResMut<engine::AssetServer>> server,
                          engine::Res<WeaponGrip> weapon_grip, engine::Res<ShieldGrip> shield_grip,
                          engine::Res<DaggerGrip> dagger_grip, engine::Res<HeldGrips> held,
                          engine::Res<WornGrips> worn, GearCharacterQuery characters,
                          AttachedModelQuery models, SkinnedPartQuery parts, RestyledQuery restyled,
                          AttachedModelsByKind fresh, engine::Local<std::uint64_t> seen_rev) {
  // A model sits at its grip from its first frame, and again after any edit of the tables, so
  // live edits show at once; in between, only new models are looked at, each kind walked from its
  // own small storage rather than from every transform.
  const auto place = [&](auto&& model) {
    auto& [e, weapon, offhand, piece, transform] = model;
    // The parent's own name lets a row such as "Staff@mixamorig:RightHand" win over the one for
    // the canonical bone.
    const auto alt = parent_name(names, parents, e);
    if (weapon != nullptr) {
      // Writing only on a difference keeps unchanged transforms from being flagged as changed.
      transform.set_if_neq(
          held_grip_on(held->grips, weapon->item, "hand_r", alt, weapon_grip->grip).transform());
    } else if (offhand != nullptr) {
      const Grip& fallback = offhand->shield ? shield_grip->grip : dagger_grip->grip;
      transform.set_if_neq(
          held_grip_on(held->grips, offhand->item, "hand_l", alt, fallback).transform());
    } else if (piece != nullptr && piece->mount < MOUNTS.size()) {
      transform.set_if_neq(
          worn_grip_on(worn->grips, piece->item, MOUNTS[piece->mount], alt).transform());
    }
  };
  // One edited row can apply to any number of models, so a change to any table places them all
  // again.
  if (weapon_grip.is_changed() || shield_grip.is_changed() || dagger_grip.is_changed() ||
      held.is_changed() || worn.is_changed()) {
    for (auto model : models) place(model);
  } else {
    const auto place_new = [&](engine::Entity e, bool added) {
      if (!added) return;
      if (auto model = models.get(e)) place(*model);
    };
    for (auto [e, m] : fresh.weapons) place_new(e, m.is_added());
    for (auto [e, m] : fresh.offhands) place_new(e, m.is_added());
    for (auto [e, m] : fresh.pieces) place_new(e, m.is_added());
  }

  // Without an asset server the handle is empty, but the entities are still spawned and the slots
  // recorded.
  const auto scene_of = [&](std::string_view item) {
    return server ? load_item(**server, item) : SceneHandle{};
  };

  // The slots follow the snapshot, a preview's items and the body: a character none of them
  // changed for keeps what it wears.
  const bool snapshot_new = world.is_changed() || world->rev != *seen_rev;
  *seen_rev = world->rev;
  for (auto [root, id, preview, look, gear_mut, wear] : characters) {
    // Plain mutable access would flag the component on every pass and defeat the is_changed test
    // below; real changes are flagged by hand with set_changed.
    GearAttach& gear = gear_mut.bypass_change_detection();
    if (gear.walked && !snapshot_new && !gear_mut.is_changed() && !restyled.contains(root))
      continue;
    if (!gear.walked) {
      // Dressing waits for the walk, because a slot handled too early would be recorded as done
      // without a bone to hang its model on.
      if (!walk_skeleton(commands, root, gear, names, children)) {
        gear_mut.set_changed();
        continue;
      }
      gear.walked = true;
      gear_mut.set_changed();
      engine::log::debug("gear_walk: anchors={} tries={}", anchor_list(gear), gear.tries);
    }

    // A preview's items take precedence over the snapshot. If neither source applies the pointer
    // stays null and every slot counts as empty.
    const quorvel::EquipmentMap* equipment = nullptr;
    if (preview != nullptr) {
      equipment = &preview->items;
    } else if (id != nullptr) {
      if (const auto* p = id->as<EntityId::Player>()) {
        const auto it = world->snapshot.characters.find(p->key);
        if (it != world->snapshot.characters.end()) equipment = &it->second.equipment;
      }
    }
    // A missing look, or any body other than "f", is dressed as "m".
    const std::string_view body = look != nullptr && look->body == "f" ? "f" : "m";
    const auto anchor = [&](std::string_view bone) -> std::optional<engine::Entity> {
      const auto it = gear.anchors.find(bone);
      if (it == gear.anchors.end()) return std::nullopt;
      return it->second;
    };
    // What hangs below this character, walked once when a slot changes: a look at every model
    // and part in the world instead took a crowd seconds per frame while it was dressed.
    std::optional<std::vector<engine::Entity>> below;
    // The list is built on the first call and reused by the later slots of the same character.
    const auto models_below = [&] {
      if (!below) below = engine::descendants(children, root);
      return std::span<const engine::Entity>(*below);
    };
    // Records the wanted item and tells whether it differs from before. A slot with no entry
    // equals an empty one, so a slot that was never filled causes no work. The comparison comes
    // before the write because `had` points into the string being replaced.
    const auto change = [&](std::string_view slot, std::string_view want) {
      const auto it = gear.attached.find(slot);
      const std::string_view had =
          it == gear.attached.end() ? std::string_view() : std::string_view(it->second);
      if (had == want) return false;
      gear.attached.insert_or_assign(std::string(slot), std::string(want));
      gear_mut.set_changed();
      return true;
    };

    // Held items.
    for (const bool main : {true, false}) {
      const std::string_view slot = main ? "MainHand" : "OffHand";
      const std::string_view want = wanted_item(equipment, slot);
      if (!change(slot, want)) continue;
      const quorvel::ItemDef* def = want.empty() ? nullptr : quorvel::item_by_name(want);
      if (main) {
        // The TwoHanded mark follows the main hand alone, and is removed again when that hand is
        // emptied.
        if (def != nullptr && def->two_handed) {
          commands.entity(root).insert(TwoHanded{});
        } else {
          commands.entity(root).remove<TwoHanded>();
        }
      }
      // Old models of this hand go first, ahead of the early exit below, so taking an item off
      // also clears it.
      for (const engine::Entity m : models_below()) {
        const auto model = models.get(m);
        if (!model) continue;
        const auto& [e, weapon, offhand, piece, t] = *model;
        if (main ? weapon != nullptr : offhand != nullptr) commands.entity(m).despawn();
      }
      const auto bone = anchor(main ? "hand_r" : "hand_l");
      if (want.empty() || !bone) continue;
      const auto alt = name_of(names, *bone);
      engine::Transform t;
      if (main) {
        t = held_grip_on(held->grips, want, "hand_r", alt, weapon_grip->grip).transform();
        commands
            .spawn(WeaponModel{std::string(want)}, engine::SceneRoot{scene_of(want)}, t,
                   engine::Visibility::Inherited)
            .set_parent(*bone);
      } else {
        // Decides both the fallback grip and the flag stored on the model, which the placing step
        // reads later to choose the same fallback.
        const bool shield = def != nullptr && def->hand == quorvel::HandKind::Shield;
        t = held_grip_on(held->grips, want, "hand_l", alt,
                         shield ? shield_grip->grip : dagger_grip->grip)
                .transform();
        commands
            .spawn(OffhandModel{std::string(want), shield}, engine::SceneRoot{scene_of(want)}, t,
                   engine::Visibility::Inherited)
            .set_parent(*bone);
      }
    }

    // Worn slots, in slot order.
    std::vector<std::string> stems;
    // Relies on Back being the last worn slot in the enum; slots in that range without a mount row
    // are skipped.
    for (std::size_t s = 0; s <= static_cast<std::size_t>(quorvel::EquipSlot::Back); ++s) {
      const auto slot = static_cast<quorvel::EquipSlot>(s);
      if (!mount_default_grip(slot)) continue;
      const std::string_view key = quorvel::slot_key(slot);
      const std::string_view want = wanted_item(equipment, key);
      if (!change(key, want)) continue;
      for (const engine::Entity m : models_below()) {
        const auto model = models.get(m);
        if (!model) continue;
        const auto& [e, weapon, offhand, piece, t] = *model;
        // Matching by slot rather than by row clears all the copies at once: Legs alone has five
        // rows.
        if (piece != nullptr && piece->mount < MOUNTS.size() && MOUNTS[piece->mount].slot == slot)
          commands.entity(m).despawn();
      }
      // A stem of this slot that has not been spawned yet would otherwise appear with the new item.
      const std::string word = lower(key);
      if (const engine::Children* kids = children.get(root)) {
        for (const engine::Entity p : *kids) {
          const auto part = parts.get(p);
          if (!part) continue;
          const auto& [e, waiting, bound, parent] = *part;
          const std::string& stem = waiting != nullptr ? waiting->stem : bound->stem;
          if (armor_stem_slot(stem) == word) commands.entity(p).despawn();
        }
      }
      if (wear) {
        auto& waiting = (*wear)->stems;
        // The list is flagged only if something was erased, so its readers are not woken for
        // nothing.
        if (std::erase_if(waiting,
                          [&](const std::string& st) { return armor_stem_slot(st) == word; }) > 0)
          wear->set_changed();
      }
      if (want.empty()) continue;
      // Leather stems are collected and handed over together after the loop; `continue` keeps the
      // item from being mounted on bones as well.
      if (auto stem = armor_stem(want, body)) {
        stems.push_back(std::move(*stem));
        continue;
      }
      // Each row of the slot gets its own copy of the scene, later pruned to the nodes for that
      // row. A row without its bone is skipped and the others still go on.
      for (std::size_t row = 0; row < MOUNTS.size(); ++row) {
        const Mount& mount = MOUNTS[row];
        if (mount.slot != slot) continue;
        const auto bone = anchor(mount.bone);
        if (!bone) {
          engine::log::debug("gear_mount: no anchor '{}' for {} ({})", mount.bone, want, key);
          continue;
        }
        const engine::Transform t =
            worn_grip_on(worn->grips, want, mount, name_of(names, *bone)).transform();
        // The row number stored in the piece is how later passes find its mount again, so it must
        // stay an index into MOUNTS.
        commands
            .spawn(WornPiece{std::string(want), static_cast<std::uint8_t>(row),
                             mount.side == MountSide::Whole},
                   engine::SceneRoot{scene_of(want)}, t, engine::Visibility::Inherited)
            .set_parent(*bone);
      }
    }
    if (!stems.empty()) {
      if (wear) {
        auto& list = (*wear)->stems;
        list.insert(list.end(), stems.begin(), stems.end());
      } else {
        add_stems(commands, root, std::move(stems));
      }
    }
  }
}

// Handles each piece once: it is passed over until its scene has children, then walked from the
// top and marked as pruned.
void worn_prune_system(engine::Commands commands, engine::Query<engine::Entity, WornPiece&> pieces,
                       engine::Query<const engine::Name&> names,
                       engine::Query<const engine::Children&> children) {
  std::vector<std::pair<engine::Entity, bool>> stack;
  for (auto [root, piece_mut] : pieces) {
    if (piece_mut->pruned) continue;
    const engine::Children* top = children.get(root);
    if (top == nullptr || top->empty()) continue;  // the scene is not instanced yet
    WornPiece& piece = *piece_mut;
    // A row outside the table offers no rule to prune by, so the piece is closed unchanged.
    if (piece.mount >= MOUNTS.size()) {
      piece.pruned = true;
      continue;
    }
    const Mount& mount = MOUNTS[piece.mount];
    const bool sided = mount.side == MountSide::Left || mount.side == MountSide::Right;
    // Both letters are consulted only for sided mounts, so their values do not matter for the
    // others.
    const char own = mount.side == MountSide::Left ? 'l' : 'r';
    const char other = mount.side == MountSide::Left ? 'r' : 'l';
    const auto starts = [](std::string_view name, const std::vector<std::string_view>& words) {
      for (const std::string_view w : words)
        if (name.starts_with(w)) return true;
      return false;
    };
    // Gathers the keywords of every mount in this slot. A node whose name starts with one belongs
    // only to the rows listing it: "greave_l" stays on shin_l but is dropped from leg_l_pivot and
    // from hips, which has no keywords.
    std::vector<std::string_view> slot_words;
    for (const Mount& m : MOUNTS)
      if (m.slot == mount.slot)
        slot_words.insert(slot_words.end(), m.keywords.begin(), m.keywords.end());

    stack.clear();
    // The flag beside each node tells whether an ancestor already carried this mount's own side
    // mark.
    for (const engine::Entity c : *top) stack.emplace_back(c, false);
    while (!stack.empty()) {
      const auto [node, inherited] = stack.back();
      stack.pop_back();
      const engine::Children* below = children.get(node);
      const auto push = [&](bool flag) {
        if (below != nullptr)
          for (const engine::Entity c : *below) stack.emplace_back(c, flag);
      };
      const auto name = name_of(names, node);
      // A nameless node cannot be judged, so it stays and hands its flag on unchanged.
      if (!name) {
        push(inherited);
        continue;
      }
      bool stays = true;
      bool flag = false;
      // Below a node of the right side, unmarked parts belong to it and stay; on a sided mount
      // only the opposite mark removes them.
      if (inherited) {
        if (sided)
          stays = !marked(*name, other);
        else if (mount.side == MountSide::Unmarked)
          stays = !marked(*name, 'l') && !marked(*name, 'r');
        flag = true;
      } else {
        bool child_marked = false;
        if (sided && below != nullptr) {
          // Looks one level down, so that an unmarked parent is not dropped together with the half
          // that is wanted.
          for (const engine::Entity c : *below) {
            const auto cn = name_of(names, c);
            if (cn && marked(*cn, own)) child_marked = true;
          }
        }
        const bool keep = keeps(mount.side, *name, child_marked);
        if (starts(*name, slot_words))
          stays = !mount.keywords.empty() && keep && starts(*name, mount.keywords);
        else
          stays = keep;
        // Only a node's own mark is passed on. On the left arm, "pauldrons" stays for its child
        // "pauldron_l" but hands down false, so "pauldron_r" beside it is judged by itself and
        // dropped.
        flag = sided && marked(*name, own);
      }
      if (stays) {
        // Children are visited only below nodes that stay.
        push(flag);
      } else {
        engine::log::debug("worn_prune: drop '{}' on {} mount ({})", *name, to_string(mount.side),
                           piece.item);
        commands.entity(node).despawn();
      }
    }
    piece.pruned = true;
  }
}

// The attach system takes the grip resources as required parameters, so they must exist before it
// first runs.
void init_dressing_resources(engine::App& app) {
  app.init_resource<HeldGrips>()
      .init_resource<WornGrips>()
      .init_resource<WeaponGrip>()
      .init_resource<ShieldGrip>()
      .init_resource<DaggerGrip>()
      .init_resource<ArmorTweaks>()
      .init_resource<ArmorOriginals>()
      .init_resource<ArmorApplied>();
}

}  // namespace client
