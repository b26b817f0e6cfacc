#pragma once
// A click in the 3D world selects what lies under the cursor: the actor or resource node whose
// marker point projects closest to it on the screen.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/world/actors.hpp"
#include "client/world/camera.hpp"
#include "client/world/entity_id.hpp"
#include "client/world/placing_deed.hpp"
#include "client/world/ui_hovered.hpp"
#include "engine/app/transform.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/render/camera_math.hpp"
#include "engine/render/components.hpp"
#include "engine/ui/components.hpp"
#include "engine/window/window.hpp"
#include "quorvel/messages.hpp"
#include "quorvel/snapshot.hpp"

namespace client {

// What this frame's click picked, for exactly one frame.
struct PickResult {
  std::optional<EntityId> entity;
  quorvel::Vec2 pos;  // the picked thing's ground position
};

inline constexpr float PICK_RADIUS = 48.0f;  // logical pixels; a distance of exactly 48 misses
inline constexpr float ACTOR_MARK_HEIGHT = 0.9f;
inline constexpr float NODE_MARK_HEIGHT = 1.1f;
inline constexpr std::int32_t NODE_RANGE = 26;

struct PickActor {
  const EntityId* id = nullptr;
  glm::vec3 target{0.0f};
};

struct PickScene {
  engine::CameraView camera;
  glm::vec2 cursor{0.0f};
  std::span<const PickActor> actors;
  std::optional<glm::vec3> local_player;  // the local player's target; none: no node search
  const DepletedNodes* depleted = nullptr;
  std::span<const quorvel::HouseSnapshot> houses;
};

struct PickHit {
  EntityId id;
  glm::vec2 ground{0.0f};
};

// The closest marker within the pick radius; on equal distances the one met first (actors in
// the given order, then nodes row by row).
std::optional<PickHit> find_pick(const PickScene& scene);

// The target type and id text for a targetable pick; none for houses and the chest.
std::optional<std::pair<quorvel::TargetType, std::string>> target_of(const EntityId& id);

// Applies a click's result: the selected house, the target, the request to send and the
// published pick. Returns the request (none when nothing is sent).
std::optional<quorvel::ClientMessage::SetTarget> apply_pick(const std::optional<PickHit>& hit,
                                                            bool right, CurrentTarget& target,
                                                            SelectedHouse& house,
                                                            PickResult& result);

void pick_system(
    engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
    std::optional<engine::Res<engine::CursorPosition>> cursor,
    std::optional<engine::Res<engine::PrimaryWindow>> window,
    std::optional<engine::Res<engine::UiViewport>> viewport,
    std::optional<engine::Res<UiHovered>> hovered, std::optional<engine::Res<PlacingDeed>> placing,
    std::optional<engine::Res<CharView>> char_view,
    engine::Query<const engine::Camera3d&, const engine::GlobalTransform&, engine::With<GameCamera>>
        cameras,
    engine::Query<const EntityId&, const RenderTarget&> actors, engine::Res<Session> session,
    engine::Res<DepletedNodes> depleted, engine::Res<WorldState> world,
    engine::ResMut<PickResult> result, engine::ResMut<CurrentTarget> target,
    std::optional<engine::ResMut<SelectedHouse>> house, engine::ResMut<NetClient> net,
    engine::Local<std::vector<PickActor>> scratch);

}  // namespace client
