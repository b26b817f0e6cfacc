/*
 * Keeps one text node for each actor in the world except the player's own character, and moves it
 * along with the actor on screen. WorldLabels maps actor ids to label entities and carries over
 * from frame to frame. Each run projects the actors through the camera, spawns labels that are
 * lacking, updates position and text where they differ, and finally removes labels whose actor is
 * gone.
 */
#include "client/hud/labels.hpp"

#include <optional>
#include <unordered_set>
#include <vector>

#include "client/core/text.hpp"
#include "client/hud/label_rules.hpp"

namespace client {

namespace {
constexpr float LABEL_FONT = 14.0f;
}  // namespace

void update_world_labels(
    engine::Commands commands, engine::Res<WorldState> world, engine::Res<Session> session,
    engine::Query<const EntityId&, const RenderTarget&, engine::Has<Unrevealed>> actors,
    engine::ResMut<WorldLabels> labels, WorldLabelView view,
    engine::Query<engine::Node&, engine::Text&, engine::With<WorldLabel>> label_nodes) {
  const auto camera = view.cameras.single();
  const auto layer = view.layers.single();
  if (!camera || !layer) return;
  // Stays zero if neither a window nor a viewport gives a size; the labels are then hidden, not
  // projected.
  glm::vec2 size{0.0f};
  if (view.window && (*view.window)->window) {
    const glm::uvec2 s = (*view.window)->window->logical_size();
    size = {static_cast<float>(s.x), static_cast<float>(s.y)};
  } else if (view.viewport) {
    size = (*view.viewport)->size;
  }
  const auto [cam, global] = *camera;
  const engine::CameraView cam_view = engine::camera_view(cam, global.matrix, size);

  const std::string me = session->char_key();
  // Filled at most once per run, and only when a house label needs its text. It points into the
  // snapshot, so it must not be kept beyond this call.
  std::optional<HousesByTile> houses;
  auto& map = labels->nodes;
  std::size_t shown_actors = 0;
  for (auto [id, target, unrevealed] : actors) {
    // The own character is neither labelled nor counted. The sweep at the end must use the same
    // condition, or its count would not fit the map.
    if (const auto* p = id.as<EntityId::Player>(); p && p->key == me) continue;
    ++shown_actors;
    const auto known = map.find(id);
    std::optional<std::tuple<engine::Mut<engine::Node>, engine::Mut<engine::Text>>> node;
    // A label that is in the map but no longer exists as a node is treated as lacking and is
    // replaced below.
    if (known != map.end()) node = label_nodes.get(known->second);
    if (!node) {
      // Placed and filled from the next frame on, once the node exists.
      engine::Entity fresh{};
      commands.entity(*layer).with_children([&](engine::ChildBuilder& b) {
        engine::Node style;
        style.position_type = engine::PositionType::Absolute;
        fresh = b.spawn(std::move(style), WorldLabel{},
                        engine::Text{"", LABEL_FONT, engine::Color::white()})
                    .id();
      });
      // Recorded at once, although the node comes later; otherwise the next frame would spawn a
      // second label for the same actor.
      map[id] = fresh;
      continue;
    }
    auto& [style, text] = *node;
    // The label is anchored above the actor's position, by 3.4 for a house and 2.5 for other
    // kinds.
    const glm::vec3 anchor = target.pos + glm::vec3(0.0f, world_label_lift(id), 0.0f);
    const auto at =
        size.x > 0.0f && size.y > 0.0f ? engine::world_to_viewport(cam_view, anchor) : std::nullopt;
    // No name over an actor that is not drawn yet.
    if (!at || unrevealed) {
      if (style.read().display != engine::Display::None) style->display = engine::Display::None;
    } else {
      const LabelOffset o = world_label_offset(at->x, at->y);
      if (!(style.read().left == engine::Val::px(o.left))) style->left = engine::Val::px(o.left);
      if (!(style.read().top == engine::Val::px(o.top))) style->top = engine::Val::px(o.top);
      if (style.read().display != engine::Display::Flex) style->display = engine::Display::Flex;
    }
    // Texts follow the snapshot: worked out again when it changed, or while a label is empty.
    if (!world.is_changed() && !text.read().text.empty()) continue;
    if (id.is<EntityId::House>() && !houses) houses.emplace(world->snapshot.houses);
    // A label near the screen's edge runs off it rather than wrapping.
    std::string want =
        unbreakable(world_label_text(id, world->snapshot, houses ? &*houses : nullptr));
    // A hidden label gets its text too, so it is ready when the actor comes into view.
    if (text.read().text != want) text->text = std::move(want);
  }
  // Every actor has its one label: none is left over unless some actor went.
  if (map.size() == shown_actors) return;
  // If one of five actors leaves as another arrives, the map holds 6 entries against 5 shown, so
  // the sweep still runs.
  std::unordered_set<EntityId, EntityIdHash> seen;
  for (auto [id, target, unrevealed] : actors)
    if (const auto* p = id.as<EntityId::Player>(); !p || p->key != me) seen.insert(id);
  for (auto it = map.begin(); it != map.end();) {
    if (seen.contains(it->first)) {
      ++it;
      continue;
    }
    commands.entity(it->second).despawn();
    // erase returns the next entry, so the iterator is stepped forward by hand only for labels
    // that stay.
    it = map.erase(it);
  }
}

}  // namespace client
