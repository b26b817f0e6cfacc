#pragma once
// A character's look made visible: hair, brows and beard handed over as skinned parts, and the
// skin and hair colours laid on copies of the body's and the hair parts' materials. Each step is
// done once per entity and marked; a new look means a new character entity.

#include <array>
#include <set>
#include <string>
#include <string_view>

#include "client/world/actor.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/system.hpp"
#include "engine/gltf/scene.hpp"

namespace client {

struct LookCosmeticsApplied {};
struct LookTintApplied {};
struct LookPartTintApplied {};

// Whether a part name from a look may name a model: letters, digits and underscores only.
bool look_part_name_ok(std::string_view name);

// The part stems of a look's hair, brows and beard, in that order; names that are not
// `look_part_name_ok` count as empty and are added to `refused`.
std::vector<std::string> look_stems(const Look& look, std::vector<std::string>* refused = nullptr);

// The tint a body material takes by its name: skin for "MI_Valdrinok...", hair colour for
// "MI_Hair...", none otherwise.
const std::array<float, 3>* body_tint_for(std::string_view material, const Look& look);

// A copy of `source` with its sRGB base colour multiplied by `tint`.
engine::StandardMaterial tinted(const engine::StandardMaterial& source,
                                const std::array<float, 3>& tint);

bool is_white(const std::array<float, 3>& c);

// Whether two looks are the same, colours compared on their bits: a look holding a NaN is still
// the same look, so a rebuild that waits for a change is not started every frame.
bool same_look(const quorvel::CharLook& a, const quorvel::CharLook& b);

void look_cosmetics_system(
    engine::Commands commands,
    engine::Query<engine::Entity, const Look&, const GearAttach&, engine::Opt<WearSet&>,
                  engine::Without<LookCosmeticsApplied>>
        characters);

void look_tint_system(
    engine::Commands commands, engine::ResMut<engine::Assets<engine::StandardMaterial>> materials,
    engine::Query<engine::Entity, const Look&, engine::Without<LookTintApplied>> characters,
    engine::Query<const engine::Children&> children,
    engine::Query<const engine::GltfMaterialName&, const engine::MeshMaterial3d&> meshes);

void look_part_tint_system(engine::Commands commands,
                           engine::ResMut<engine::Assets<engine::StandardMaterial>> materials,
                           engine::Query<engine::Entity, const WornOutfit&, const engine::Parent&,
                                         engine::Without<LookPartTintApplied>>
                               parts,
                           engine::Query<const Look&> looks,
                           engine::Query<const engine::Children&> children,
                           engine::Query<const engine::MeshMaterial3d&> meshes);

}  // namespace client
