/*
 * Builds the treasure chest from a fixed table of coloured boxes, with a black outline around
 * each. spawn_chest makes one parent entity at the middle of the chest's tile, then has part add
 * two children per table row: the solid box and its larger shell. The solid boxes have materials
 * of their own, while the shells share a single one.
 */
#include "client/world/chest.hpp"

#include <array>

#include <glm/vec3.hpp>

#include "client/world/actors.hpp"
#include "client/world/entity_id.hpp"
#include "client/world/scene.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "quorvel/island.hpp"

namespace client {

namespace {

struct ChestPart {
  glm::vec3 pos, size, colour;
};

constexpr glm::vec3 DARK_WOOD{0.3f, 0.18f, 0.07f};
constexpr glm::vec3 GOLD{0.85f, 0.62f, 0.16f};

constexpr std::array<ChestPart, 11> PARTS = {{
    {{-0.3f, 0.05f, -0.19f}, {0.1f, 0.1f, 0.1f}, DARK_WOOD},
    {{0.3f, 0.05f, -0.19f}, {0.1f, 0.1f, 0.1f}, DARK_WOOD},
    {{-0.3f, 0.05f, 0.19f}, {0.1f, 0.1f, 0.1f}, DARK_WOOD},
    {{0.3f, 0.05f, 0.19f}, {0.1f, 0.1f, 0.1f}, DARK_WOOD},
    {{0.0f, 0.32f, 0.0f}, {0.8f, 0.42f, 0.5f}, {0.44f, 0.28f, 0.12f}},
    {{0.0f, 0.53f, 0.0f}, {0.82f, 0.05f, 0.52f}, {0.16f, 0.1f, 0.05f}},
    {{0.0f, 0.62f, 0.0f}, {0.84f, 0.14f, 0.54f}, DARK_WOOD},
    {{0.0f, 0.72f, 0.0f}, {0.6f, 0.1f, 0.4f}, DARK_WOOD},
    {{-0.26f, 0.42f, 0.0f}, {0.07f, 0.62f, 0.54f}, GOLD},
    {{0.26f, 0.42f, 0.0f}, {0.07f, 0.62f, 0.54f}, GOLD},
    {{0.0f, 0.5f, 0.28f}, {0.12f, 0.16f, 0.06f}, GOLD},
}};

// Slightly larger than its box and drawn from the inside, the shell shows only as a rim.
constexpr float OUTLINE_GROWTH = 1.07f;

void part(engine::ChildBuilder& b, engine::Assets<engine::Mesh>& meshes,
          engine::Assets<engine::StandardMaterial>& materials,
          engine::Handle<engine::StandardMaterial> outline, const ChestPart& p) {
  engine::StandardMaterial solid;
  solid.base_color = engine::Color::srgb(p.colour.x, p.colour.y, p.colour.z);
  solid.perceptual_roughness = 0.9f;
  b.spawn(engine::Mesh3d{meshes.add(engine::Mesh::box(p.size.x, p.size.y, p.size.z))},
          engine::MeshMaterial3d{materials.add(solid)}, engine::Transform::from_translation(p.pos),
          engine::Visibility::Inherited);
  // Growth is proportional, so the rim is wider on larger sides: a width of 0.8 becomes 0.856, or
  // 0.028 more at either end, while a thickness of 0.05 gains under 0.002.
  const glm::vec3 shell = p.size * OUTLINE_GROWTH;
  b.spawn(engine::Mesh3d{meshes.add(engine::Mesh::box(shell.x, shell.y, shell.z))},
          engine::MeshMaterial3d{outline}, engine::Transform::from_translation(p.pos),
          engine::Visibility::Inherited);
}

}  // namespace

void spawn_chest(engine::Commands commands, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
                 engine::ResMut<engine::Assets<engine::StandardMaterial>> materials) {
  // Tile coordinates name a corner, and half a tile more gives the middle, where the ground height
  // is also sampled.
  const float x = static_cast<float>(quorvel::CHEST_TILE_X) + 0.5f;
  const float z = static_cast<float>(quorvel::CHEST_TILE_Z) + 0.5f;
  const glm::vec3 at{x, quorvel::ground_height(x, z), z};

  engine::StandardMaterial black;
  black.base_color = engine::Color::srgb(0.0f, 0.0f, 0.0f);
  black.unlit = true;
  // Dropping the front faces leaves only the far inner walls of the shell. With front faces drawn,
  // the shell would cover the box in solid black.
  black.cull_mode = engine::CullMode::Front;
  const auto outline = materials->add(black);

  // The same point goes into RenderTarget and Transform, so the two agree from the start.
  commands
      .spawn(EntityId{EntityId::Chest{}}, RenderTarget{at}, GameEntity{},
             engine::Visibility::Inherited, engine::Transform::from_translation(at))
      .with_children([&](engine::ChildBuilder& b) {
        for (const ChestPart& p : PARTS) part(b, *meshes, *materials, outline, p);
      });
}

}  // namespace client
