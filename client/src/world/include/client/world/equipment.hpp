#pragma once
// Dressing characters with their equipment: held models under the hands, rigid armour on the
// bones of the mount table, leather armour handed to the skinned parts as stems, and the pruning
// that leaves each rigid copy only its own side's meshes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/world/grip_tables.hpp"
#include "client/world/world_assets.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"

namespace client {

struct WeaponModel {
  std::string item;
};

struct OffhandModel {
  std::string item;
  bool shield = false;
};

// One copy of a rigid armour model on the mount row `mount`; `pruned` once it shows only its share.
struct WornPiece {
  std::string item;
  std::uint8_t mount = 0;
  bool pruned = false;
};

// The skinned part stem of a leather armour item for a body letter ("armor/leather_chest_f").
std::optional<std::string> armor_stem(std::string_view item, std::string_view body);

// The slot word of a part stem ("chest" for armor/leather_chest_m).
std::optional<std::string> armor_stem_slot(std::string_view stem);

// "models/items/<name lower-cased>.glb", scene 0.
std::string item_scene_path(std::string_view item);
SceneHandle load_item(engine::AssetServer& server, std::string_view item);

// Whether `name` carries the side mark "_<letter>" followed by the end or a non-letter.
bool marked(std::string_view name, char letter) noexcept;

// The side test of pruning for a node with no marked ancestor.
bool keeps(MountSide side, std::string_view name, bool child_marked) noexcept;

}  // namespace client

#include "client/core/state.hpp"
#include "client/world/actor.hpp"
#include "client/world/entity_id.hpp"
#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/system.hpp"

namespace client {

using GearCharacterQuery =
    engine::Query<engine::Entity, engine::Opt<const EntityId&>,
                  engine::Opt<const PreviewEquipment&>, engine::Opt<const Look&>, GearAttach&,
                  engine::Opt<WearSet&>>;
using AttachedModelQuery = engine::Query<
    engine::Entity, engine::Opt<const WeaponModel&>, engine::Opt<const OffhandModel&>,
    engine::Opt<const WornPiece&>, engine::Transform&,
    engine::Or<engine::With<WeaponModel>, engine::With<OffhandModel>, engine::With<WornPiece>>>;
using SkinnedPartQuery =
    engine::Query<engine::Entity, engine::Opt<const SkinnedPart&>, engine::Opt<const WornOutfit&>,
                  const engine::Parent&,
                  engine::Or<engine::With<SkinnedPart>, engine::With<WornOutfit>>>;
// Each kind of attached model alone, walked from its own storage.
struct AttachedModelsByKind {
  engine::Query<engine::Entity, engine::Ref<WeaponModel>> weapons;
  engine::Query<engine::Entity, engine::Ref<OffhandModel>> offhands;
  engine::Query<engine::Entity, engine::Ref<WornPiece>> pieces;
  using SystemParams = engine::ParamList<engine::Query<engine::Entity, engine::Ref<WeaponModel>>,
                                         engine::Query<engine::Entity, engine::Ref<OffhandModel>>,
                                         engine::Query<engine::Entity, engine::Ref<WornPiece>>>;
};
// Characters whose preview items or look changed.
using RestyledQuery =
    engine::Query<engine::Entity, engine::With<GearAttach>,
                  engine::Or<engine::Changed<PreviewEquipment>, engine::Changed<Look>>>;

// Walks each character's skeleton into its anchors, keeps every attached model at its grip and
// swaps models when a slot's item changes.
void weapon_attach_system(engine::Commands commands, engine::Res<WorldState> world,
                          engine::Query<const engine::Name&> names,
                          engine::Query<const engine::Children&> children,
                          engine::Query<const engine::Parent&> parents,
                          std::optional<engine::ResMut<engine::AssetServer>> server,
                          engine::Res<WeaponGrip> weapon_grip, engine::Res<ShieldGrip> shield_grip,
                          engine::Res<DaggerGrip> dagger_grip, engine::Res<HeldGrips> held,
                          engine::Res<WornGrips> worn, GearCharacterQuery characters,
                          AttachedModelQuery models, SkinnedPartQuery parts, RestyledQuery restyled,
                          AttachedModelsByKind fresh, engine::Local<std::uint64_t> seen_rev);

// The grip tables and armour tweak state that dressing reads, each created where absent.
void init_dressing_resources(engine::App& app);

// Leaves each rigid armour copy only the nodes of its own mount.
void worn_prune_system(engine::Commands commands, engine::Query<engine::Entity, WornPiece&> pieces,
                       engine::Query<const engine::Name&> names,
                       engine::Query<const engine::Children&> children);

}  // namespace client
