/*
 * Runs the placement of a house from a deed: a ghost plate follows the cursor, coloured by whether
 * the spot is valid, until a click sends the request or the player cancels. Each run,
 * placement_system casts a ray from the cursor, placement_ground_hit finds the ground point,
 * ghost_spot snaps it to tiles and ghost_valid judges the result. PlacingDeed carries the state
 * between runs, including the ghost and hint entities, which end_placement removes together.
 */
#include "client/world/placement.hpp"

#include <cmath>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "client/core/numeric.hpp"
#include "client/world/house_size.hpp"
#include "client/world/scene.hpp"
#include "engine/render/components.hpp"
#include "engine/ui/style.hpp"
#include "quorvel/houses.hpp"
#include "quorvel/island.hpp"
#include "quorvel/messages.hpp"

namespace client {
namespace {

constexpr float PLANE_Y = 0.5f;
constexpr float GHOST_LIFT = 0.15f;
constexpr float GHOST_THICKNESS = 0.08f;
constexpr float DOOR_SIZE = 0.55f;
constexpr float DOOR_HEIGHT = 0.14f;
constexpr float DOOR_Y = 0.11f;
constexpr float DOOR_INSET = 0.35f;

using quorvel::HouseFacing;

// Both handles are reset after the despawn, so a later placement spawns fresh entities and does
// not refer to removed ones.
void end_placement(engine::Commands& commands, PlacingDeed& p) {
  p.active = false;
  if (p.ghost) commands.entity(*p.ghost).despawn();
  if (p.hint) commands.entity(*p.hint).despawn();
  p.ghost.reset();
  p.hint.reset();
}

engine::Entity spawn_ghost(engine::Commands& commands, engine::Assets<engine::Mesh>& meshes,
                           const PlacingDeed& p, glm::vec3 at, const MaterialHandle& material) {
  // The plate is always built with its south-facing size, because the rotation below already swaps
  // width and depth for east. Taking the size from p.facing would swap them twice.
  const quorvel::Footprint south = house_footprint_at(0, 0, p.kind, HouseFacing::South);
  const float w = static_cast<float>(south.width), d = static_cast<float>(south.depth);
  engine::Transform t = engine::Transform::from_translation(at);
  // A quarter turn takes the door from +z (south) to +x (east).
  if (p.facing == HouseFacing::East)
    t.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
  const auto body = meshes.add(engine::Mesh::box(w, GHOST_THICKNESS, d));
  const auto door = meshes.add(engine::Mesh::box(DOOR_SIZE, DOOR_HEIGHT, DOOR_SIZE));
  // A shadow counts as solid: the plate would darken the very ground it is meant to show.
  return commands
      .spawn(HouseGhost{}, GameEntity{}, engine::Mesh3d{body}, engine::MeshMaterial3d{material}, t,
             engine::Visibility::Inherited, engine::NotShadowCaster{})
      .with_children([&](engine::ChildBuilder& b) {
        // The door is a child, so it turns with the plate. Its z sits just inside the south edge:
        // a depth of 4 gives 4 / 2 - 0.35 = 1.65.
        b.spawn(engine::Mesh3d{door}, engine::MeshMaterial3d{material},
                engine::Transform::from_xyz(door_offset(p.kind), DOOR_Y, d / 2.0f - DOOR_INSET),
                engine::Visibility::Inherited, engine::NotShadowCaster{});
      })
      .id();
}

engine::Entity spawn_hint(engine::Commands& commands) {
  engine::Node node;
  node.position_type = engine::PositionType::Absolute;
  node.left = engine::Val::px(14);
  node.bottom = engine::Val::px(14);
  return commands
      .spawn(GameEntity{}, std::move(node),
             engine::Text{PLACEMENT_HINT, 15.0f, engine::Color{1.0f, 1.0f, 1.0f, 0.85f}})
      .id();
}

}  // namespace

// Intersects the ray with the horizontal plane at PLANE_Y. A level, rising or NaN direction gives
// no value, which also rules out a division by zero. From a height of 10.5 with direction y of
// -0.5, t is (0.5 - 10.5) / -0.5 = 20.
std::optional<glm::vec2> placement_ground_hit(const engine::Ray3& ray) {
  if (!(ray.direction.y < 0.0f)) return std::nullopt;
  const float t = (PLANE_Y - ray.origin.y) / ray.direction.y;
  const glm::vec3 hit = ray.origin + ray.direction * t;
  return glm::vec2(hit.x, hit.z);
}

// Centres the footprint on the hit, then snaps its corner to whole tiles. A hit at x = 10.2 with
// width 3 gives 8.7, which rounds to tile 9, and the centre becomes 10.5. The centre is derived
// from the snapped tile, so the ghost shows the tiles that are sent.
GhostSpot ghost_spot(glm::vec2 hit, quorvel::HouseKind kind, quorvel::HouseFacing facing) {
  const quorvel::Footprint size = house_footprint_at(0, 0, kind, facing);
  GhostSpot s;
  s.width = size.width;
  s.depth = size.depth;
  s.tx = round_i32(hit.x - static_cast<float>(size.width) / 2.0f);
  s.ty = round_i32(hit.y - static_cast<float>(size.depth) / 2.0f);
  // Summed in double so that the half tile of an odd width is not lost before the final rounding
  // to float.
  s.cx = static_cast<float>(static_cast<double>(s.tx) + size.width / 2.0);
  s.cz = static_cast<float>(static_cast<double>(s.ty) + size.depth / 2.0);
  return s;
}

// Decides the ghost's colour only; the click is sent either way. An unknown player position makes
// every spot invalid.
bool ghost_valid(const GhostSpot& spot, std::optional<glm::vec2> player,
                 std::span<const quorvel::HouseSnapshot> houses) {
  if (!player) return false;
  const double dx = static_cast<double>(spot.cx) - player->x;
  const double dz = static_cast<double>(spot.cz) - player->y;
  // Reach is measured from the player to the centre of the footprint and includes the limit
  // itself. Written as a negated test so that a NaN distance is refused.
  if (!(std::sqrt(dx * dx + dz * dz) <= PLACEMENT_REACH)) return false;
  std::vector<quorvel::Footprint> standing;
  standing.reserve(houses.size());
  for (const auto& h : houses) standing.push_back(house_footprint_of(h));
  return quorvel::house_spot_valid({spot.tx, spot.ty, spot.width, spot.depth}, standing);
}

float door_offset(quorvel::HouseKind kind) {
  return kind == quorvel::HouseKind::Tavern ? 1.5f : 0.0f;
}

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
    engine::ResMut<engine::Assets<engine::Mesh>> meshes, engine::ResMut<NetClient> net) {
  // Read without marking, so runs with no placement going on do not flag the resource as changed.
  if (!placing.read().active || !assets) return;
  PlacingDeed& p = *placing;

  // The click that used the deed must not cancel placement at once.
  if (p.just_started) {
    p.just_started = false;
  } else if (keys->just_pressed(engine::KeyCode::Escape) ||
             buttons->just_pressed(engine::MouseButton::Right)) {
    end_placement(commands, p);
    return;
  }
  // The ghost has to be rebuilt after a turn, because the update further down changes only
  // position and material, never rotation.
  if (keys->just_pressed(engine::KeyCode::KeyR)) {
    p.facing = p.facing == HouseFacing::South ? HouseFacing::East : HouseFacing::South;
    if (p.ghost) commands.entity(*p.ghost).despawn();
    p.ghost.reset();
  }

  // Cancelling and turning are handled above, so they work even while the cursor is outside the
  // window. From here on, an early return leaves an existing ghost where it was and ignores the
  // click.
  if (!cursor || !(*cursor)->position) return;
  glm::vec2 size{0.0f};
  if (window && (*window)->window) {
    const glm::uvec2 s = (*window)->window->logical_size();
    size = {static_cast<float>(s.x), static_cast<float>(s.y)};
  } else if (viewport) {
    size = (*viewport)->size;
  }
  if (size.x <= 0.0f || size.y <= 0.0f || cameras.count() != 1) return;
  const auto [camera, global] = *cameras.single();
  const auto ray = engine::viewport_to_world(engine::camera_view(camera, global.matrix, size),
                                             *(*cursor)->position);
  if (!ray) return;
  const auto hit = placement_ground_hit(*ray);
  if (!hit) return;

  const GhostSpot spot = ghost_spot(*hit, p.kind, p.facing);
  std::optional<glm::vec2> player;
  if (auto local = local_pos(*session, actors)) player = local->second;
  const bool valid = ghost_valid(spot, player, world->snapshot.houses);
  const MaterialHandle& material =
      valid ? (*assets)->ghost_valid_material : (*assets)->ghost_invalid_material;
  const glm::vec3 at{spot.cx, quorvel::ground_height(spot.cx, spot.cz) + GHOST_LIFT, spot.cz};

  // Empty both when there is no ghost yet and when the query does not find the stored entity.
  // Either way a new ghost is spawned below.
  auto found = p.ghost ? ghosts.get(*p.ghost) : decltype(ghosts.get(*p.ghost)){};
  if (found) {
    auto& [transform, children] = *found;
    // Position and material are written only when they differ, so a ghost at rest is not marked as
    // changed in every run.
    if (transform.read().translation != at) transform->translation = at;
    auto recolour = [&](engine::Entity e) {
      if (auto m = ghost_materials.get(e); m && m->read().material != material)
        (*m)->material = material;
    };
    recolour(*p.ghost);
    // The door carries its own material component and must be recoloured along with the plate.
    for (engine::Entity c : children) recolour(c);
  } else {
    p.ghost = spawn_ghost(commands, *meshes, p, at, material);
  }
  if (!p.hint) p.hint = spawn_hint(commands);

  // A click on the display belongs to the display and must not place a house underneath it.
  const bool over_display = hovered && (*hovered)->hovered;
  if (buttons->just_pressed(engine::MouseButton::Left) && !over_display) {
    // Sent even for a red spot: the server has the last word and says why.
    (void)net->send(quorvel::ClientMessage{
        quorvel::ClientMessage::PlaceHouse{spot.tx, spot.ty, p.kind, p.facing}});
    // Placement ends with the click, without waiting for an answer, so one click sends one
    // request.
    end_placement(commands, p);
  }
}

}  // namespace client
