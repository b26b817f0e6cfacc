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

// Whether `node` lies below `ancestor`; an entity is not its own descendant.
bool is_descendant(engine::Entity ancestor, engine::Entity node,
                   const engine::Query<const engine::Children&>& children);

// Whether `name` carries the side mark "_<letter>" followed by the end or a non-letter.
bool marked(std::string_view name, char letter) noexcept;

// The side test of pruning for a node with no marked ancestor.
bool keeps(MountSide side, std::string_view name, bool child_marked) noexcept;

}  // namespace client
