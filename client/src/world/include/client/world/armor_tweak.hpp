#pragma once
// Armour tweaks written into the shared armour meshes, always from their untouched vertices, so
// tweaks never pile up and removing one restores the model.

#include <map>
#include <vector>

#include <glm/vec3.hpp>

#include "client/core/armor_tweaks.hpp"
#include "client/world/actor.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/system.hpp"

namespace client {

struct ArmorVertices {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
};

// The vertices of each armour mesh (by asset id) as they were before the first tweak.
struct ArmorOriginals {
  std::map<engine::AssetId, ArmorVertices> meshes;
};

// The tweak last written into each armour mesh.
struct ArmorApplied {
  std::map<engine::AssetId, ArmorTweak> meshes;
};

// The tweaked vertices of `original`. `mirrored` (boots) treats the halves either side of the box
// centre's x as mirror images: the low half turns and moves the other way in x.
ArmorVertices tweak_vertices(const ArmorVertices& original, const ArmorTweak& tweak, bool mirrored);

void armor_tweak_system(engine::Res<ArmorTweaks> tweaks,
                        engine::ResMut<engine::Assets<engine::Mesh>> store,
                        engine::ResMut<ArmorOriginals> originals,
                        engine::ResMut<ArmorApplied> applied,
                        engine::Query<const WornOutfit&, const engine::Children&> parts,
                        engine::Query<const engine::Children&> children,
                        engine::Query<const engine::Mesh3d&> meshes);

}  // namespace client
