/*
 * Finds what a mouse click hits and turns it into a target, a selected house or nothing.
 * pick_system collects the actors and the camera into a PickScene, find_pick chooses the marker
 * nearest the cursor on screen, and apply_pick writes the outcome to the shared resources and
 * returns the message to send, if there is one. Actors and resource nodes compete in one Best
 * record, so the order in which they are searched decides ties.
 */
#include "client/world/picking.hpp"

#include <cmath>
#include <limits>

#include "client/core/numeric.hpp"
#include "client/world/house_size.hpp"
#include "quorvel/houses.hpp"
#include "quorvel/island.hpp"

namespace client {
namespace {

// The best candidate so far. At most one of actor and node is set, because whoever stores one
// clears the other. actor is borrowed from the scene's list and ground holds world x and z, while
// dist is measured on the screen.
struct Best {
  const EntityId* actor = nullptr;
  std::optional<EntityId::Node> node;
  glm::vec2 ground{0.0f};
  float dist = PICK_RADIUS;
  bool any = false;
};

// Whether the marker at `world_point` beats the best so far (strictly closer, inside the radius).
bool closer(const PickScene& s, glm::vec3 world_point, Best& best) {
  // A point without a viewport position cannot be picked.
  const std::optional<glm::vec2> p = engine::world_to_viewport(s.camera, world_point);
  if (!p) return false;
  const float d = glm::length(*p - s.cursor);
  // The negated comparisons also reject a NaN distance. A tie keeps the earlier candidate, so an
  // actor beats a node at the same distance.
  if (!(d < PICK_RADIUS) || (best.any && !(d < best.dist))) return false;
  // Only distance and flag are updated here, so after a true result the caller must fill in actor,
  // node and ground, or Best would mix two candidates.
  best.dist = d;
  best.any = true;
  return true;
}

bool covered_by_house(std::span<const quorvel::HouseSnapshot> houses, std::int32_t tx,
                      std::int32_t ty) {
  for (const quorvel::HouseSnapshot& h : houses) {
    if (quorvel::house_covers(house_footprint_of(h), tx, ty)) return true;
  }
  return false;
}

// Tries the tiles in a square of NODE_RANGE around the player. local_player must be set, which
// find_pick checks before calling.
void search_nodes(const PickScene& s, Best& best) {
  // 64-bit tile arithmetic: a player reported near the edge of the 32-bit range must not wrap.
  const std::int64_t tx0 = floor_i32(s.local_player->x);
  const std::int64_t ty0 = floor_i32(s.local_player->z);
  constexpr std::int64_t LO = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t HI = std::numeric_limits<std::int32_t>::max();
  for (std::int64_t ty = ty0 - NODE_RANGE; ty <= ty0 + NODE_RANGE; ++ty) {
    if (ty < LO || ty > HI) continue;
    for (std::int64_t tx = tx0 - NODE_RANGE; tx <= tx0 + NODE_RANGE; ++tx) {
      if (tx < LO || tx > HI) continue;
      const auto x = static_cast<std::int32_t>(tx);
      const auto y = static_cast<std::int32_t>(ty);
      if (!quorvel::prop_at(x, y)) continue;
      // Without a depleted list no tile is filtered out on that ground.
      if (s.depleted && s.depleted->tiles.contains(Tile{x, y})) continue;
      if (covered_by_house(s.houses, x, y)) continue;
      // The half is added in double, because a float cannot hold a large tile number plus 0.5
      // exactly.
      const glm::vec2 centre(static_cast<float>(static_cast<double>(tx) + 0.5),
                             static_cast<float>(static_cast<double>(ty) + 0.5));
      if (closer(s, {centre.x, NODE_MARK_HEIGHT, centre.y}, best)) {
        best.actor = nullptr;
        best.node = EntityId::Node{x, y};
        best.ground = centre;
      }
    }
  }
}

}  // namespace

std::optional<PickHit> find_pick(const PickScene& s) {
  Best best;
  for (const PickActor& a : s.actors) {
    if (closer(s, {a.target.x, ACTOR_MARK_HEIGHT, a.target.z}, best)) {
      best.actor = a.id;
      best.node.reset();
      best.ground = {a.target.x, a.target.z};
    }
  }
  // Nodes are searched around the local player only, so without one just the actors can be picked.
  if (s.local_player) search_nodes(s, best);
  if (best.actor) return PickHit{*best.actor, best.ground};
  if (best.node) return PickHit{EntityId{*best.node}, best.ground};
  return std::nullopt;
}

// Builds the type and text id used in target messages. A node's id is its tile, so tile 12, -3
// becomes "12,-3". Kinds without a case here, such as houses, give no value.
std::optional<std::pair<quorvel::TargetType, std::string>> target_of(const EntityId& id) {
  using TT = quorvel::TargetType;
  if (const auto* p = id.as<EntityId::Player>()) return std::pair{TT::Player, p->key};
  if (const auto* m = id.as<EntityId::Mob>()) return std::pair{TT::Mob, std::to_string(m->id)};
  if (const auto* n = id.as<EntityId::Npc>()) return std::pair{TT::Npc, n->id};
  if (const auto* n = id.as<EntityId::Node>())
    return std::pair{TT::Node, std::to_string(n->tx) + "," + std::to_string(n->ty)};
  if (const auto* c = id.as<EntityId::Corpse>())
    return std::pair{TT::Corpse, std::to_string(c->id)};
  return std::nullopt;
}

// Writes a pick to the shared state. A miss clears the selected house but keeps the current
// target, and a house is selected without touching the target either. Any other hit clears the
// house, and it replaces the target only if target_of knows its kind.
std::optional<quorvel::ClientMessage::SetTarget> apply_pick(const std::optional<PickHit>& hit,
                                                            bool right, CurrentTarget& target,
                                                            SelectedHouse& house,
                                                            PickResult& result) {
  if (!hit) {
    house.tile.reset();
    return std::nullopt;
  }
  result.entity = hit->id;
  result.pos = quorvel::Vec2{hit->ground.x, hit->ground.y};
  if (const auto* h = hit->id.as<EntityId::House>()) {
    house.tile = Tile{h->tx, h->ty};
    return std::nullopt;
  }
  house.tile.reset();
  auto t = target_of(hit->id);
  if (!t) return std::nullopt;  // the chest is only reported
  target.target_type = t->first;
  // Copied here because the return statement moves the string out of t.
  target.target_id = t->second;
  return quorvel::ClientMessage::SetTarget{t->first, std::move(t->second),
                                           right && hit->id.is<EntityId::Mob>()};
}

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
    engine::Local<std::vector<PickActor>> scratch) {
  // A pick stays visible until the next run of this system. Reading first avoids marking the
  // resource as changed when there is nothing to clear.
  if (result.read().entity) result->entity.reset();
  if (char_view && (*char_view)->active) return;
  const bool left = buttons->just_pressed(engine::MouseButton::Left);
  const bool right = buttons->just_pressed(engine::MouseButton::Right);
  if (!left && !right) return;
  if (hovered && (*hovered)->hovered) return;
  if (placing && (*placing)->active) return;

  // The cursor is only known while it is inside the window.
  if (!cursor || !(*cursor)->position) return;
  glm::vec2 size{0.0f};
  // The window's logical size takes precedence, and the viewport resource serves when there is no
  // window.
  if (window && (*window)->window) {
    const glm::uvec2 s = (*window)->window->logical_size();
    size = {static_cast<float>(s.x), static_cast<float>(s.y)};
  } else if (viewport) {
    size = (*viewport)->size;
  }
  if (size.x <= 0.0f || size.y <= 0.0f) return;
  if (cameras.count() != 1) return;
  const auto [camera, global] = *cameras.single();

  // The buffer lives across runs to reuse its memory. Its entries point at components of this
  // query, so it is emptied again once the pick is made.
  std::vector<PickActor>& list = *scratch;
  list.clear();
  std::optional<glm::vec3> local;
  const std::string key = session->char_key();
  for (auto [id, rt] : actors) {
    list.push_back(PickActor{&id, rt.pos});
    // The local player is the first player actor whose key matches the session, and its position
    // is the centre of the node search.
    if (!local) {
      const auto* p = id.as<EntityId::Player>();
      if (p && p->key == key) local = rt.pos;
    }
  }
  PickScene scene{engine::camera_view(camera, global.matrix, size),
                  *(*cursor)->position,
                  list,
                  local,
                  &*depleted,
                  world->snapshot.houses};
  const std::optional<PickHit> hit = find_pick(scene);
  list.clear();
  // The display creates the selected house; without it there is no house panel to open.
  SelectedHouse no_panel;
  SelectedHouse& selected = house ? **house : no_panel;
  if (auto msg = apply_pick(hit, right, *target, selected, *result))
    (void)net->send(quorvel::ClientMessage{*msg});
}

}  // namespace client
