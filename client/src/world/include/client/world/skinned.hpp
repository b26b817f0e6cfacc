#pragma once
// Skinned parts (leather armour, hair, brows, beards, outfits): each stem of a character's
// `WearSet` is loaded as its own scene under the character, and once its meshes and the
// character's bones exist, its skin joints are pointed at the character's bones of the same name
// and the part's own skeleton is dropped.

#include <string>
#include <vector>

#include "client/world/actor.hpp"
#include "engine/anim/plugin.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/system.hpp"

namespace client {

// Frames a part may wait for its scene and for the character's bones.
inline constexpr std::uint32_t PART_WAIT_FRAMES = 3600;

// "models/<stem>.glb", scene 0.
std::string part_scene_path(std::string_view stem);

// Every descendant of `root` (root excluded), depth first with the last child first. With `skip`
// set, entities in `skipped` are left out together with their subtrees.
std::vector<engine::Entity> collect_descendants(
    engine::Entity root, const engine::Query<const engine::Children&>& children, bool skip,
    const std::vector<engine::Entity>& skipped);

// Hands stems to a character's `WearSet` when the commands apply: appended to the set it has then,
// or a new set. Two producers in one frame therefore keep each other's stems.
void add_stems(engine::Commands& commands, engine::Entity character,
               std::vector<std::string> stems);

// Spawns one hidden part root per waiting stem once the character's skeleton walk is done.
void wear_spawn_system(
    engine::Commands commands, std::optional<engine::ResMut<engine::AssetServer>> server,
    engine::Query<engine::Entity, WearSet&, engine::Opt<const GearAttach&>> sets);

using PartMeshQuery =
    engine::Query<engine::Entity,
                  engine::Or<engine::With<engine::Mesh3d>, engine::With<engine::SkinnedMesh>>>;

// Binds every waiting part whose meshes and bones are there to its character's skeleton. A bound
// part is shown whatever its character's visibility, except under a character that is still
// hidden until it is ready (`Unrevealed`): there it follows the character.
void skinned_attach_system(engine::Commands commands,
                           engine::Query<engine::Entity, SkinnedPart&, const engine::Parent&> parts,
                           engine::Query<const engine::Children&> children,
                           engine::Query<const engine::Name&> names,
                           engine::Query<const engine::Parent&> parents,
                           engine::Query<const engine::GlobalTransform&> globals,
                           PartMeshQuery meshes, engine::Query<engine::SkinnedMesh&> skins,
                           engine::Query<engine::Entity, engine::With<Unrevealed>> unrevealed);

}  // namespace client
