#pragma once
// Placing a house from a deed: a flat ghost of the footprint follows the cursor on the tile grid,
// green where the house may stand and red where not; R turns the door, a left click asks the
// server to build, a right click or Escape cancels.

#include <cstdint>
#include <optional>
#include <span>

#include <glm/vec2.hpp>

#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/world/actors.hpp"
#include "client/world/camera.hpp"
#include "client/world/entity_id.hpp"
#include "client/world/placing_deed.hpp"
#include "client/world/ui_hovered.hpp"
#include "client/world/world_assets.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/render/camera_math.hpp"
#include "engine/render/components.hpp"
#include "engine/ui/components.hpp"
#include "engine/window/window.hpp"
#include "quorvel/snapshot.hpp"

namespace client {

// The ghost's root entity.
struct HouseGhost {};

inline constexpr const char* PLACEMENT_HINT =
    "Left-click: place   R: rotate door   Right-click/Esc: cancel";
// How far the middle of a new house may lie from the player, in tiles.
inline constexpr float PLACEMENT_REACH = 10.0f;

// Where the ghost stands: the footprint's corner tile and size, and its middle on the ground.
struct GhostSpot {
  std::int32_t tx = 0;
  std::int32_t ty = 0;
  std::int32_t width = 0;
  std::int32_t depth = 0;
  float cx = 0.0f;
  float cz = 0.0f;
};

// Where the cursor ray meets the plane y = 0.5, as (x, z); none unless it points downwards.
std::optional<glm::vec2> placement_ground_hit(const engine::Ray3& ray);

// The footprint centred on the hit point, snapped to whole tiles.
GhostSpot ghost_spot(glm::vec2 hit, quorvel::HouseKind kind, quorvel::HouseFacing facing);

// Whether the ghost shows green: the player is near and the island's rules allow the spot.
bool ghost_valid(const GhostSpot& spot, std::optional<glm::vec2> player,
                 std::span<const quorvel::HouseSnapshot> houses);

// The door block's offset along x from the middle of a south-facing footprint.
float door_offset(quorvel::HouseKind kind);

void placement_system(
    engine::Commands commands, engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
    engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
    std::optional<engine::Res<engine::CursorPosition>> cursor,
    std::optional<engine::Res<engine::PrimaryWindow>> window,
    std::optional<engine::Res<engine::UiViewport>> viewport,
    engine::Query<const engine::Camera3d&, const engine::GlobalTransform&, engine::With<GameCamera>>
        cameras,
    engine::Res<WorldState> world, engine::Res<Session> session,
    engine::Query<const EntityId&, const RenderTarget&> actors,
    std::optional<engine::Res<WorldAssets>> assets, std::optional<engine::Res<UiHovered>> hovered,
    engine::ResMut<PlacingDeed> placing,
    engine::Query<engine::Transform&, const engine::Children&, engine::With<HouseGhost>> ghosts,
    engine::Query<engine::MeshMaterial3d&> ghost_materials,
    engine::ResMut<engine::Assets<engine::Mesh>> meshes, engine::ResMut<NetClient> net);

}  // namespace client
