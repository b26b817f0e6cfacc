/*
 * Marks the current target with a coloured ring and a translucent disc on the ground. Entering the
 * game state builds the meshes and materials and stores the material handles in RingMats. On each
 * update in that state the target's type and id are resolved to a ground spot, and the ring is
 * moved, coloured or hidden; a target on a depleted node is cleared on the way. Leaving the state
 * drops RingMats, while the ring entity itself carries GameEntity for the scene's teardown.
 */
#include "client/world/target_ring.hpp"

#include <charconv>
#include <cmath>
#include <numbers>

#include "client/world/scene.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/render/components.hpp"
#include "quorvel/island.hpp"

namespace client {
namespace {

constexpr engine::Color MOB_RED = engine::Color::srgb(1.0f, 0.22f, 0.12f);
constexpr engine::Color NODE_GREEN = engine::Color::srgb(0.3f, 0.9f, 0.3f);
constexpr engine::Color CORPSE_GOLD = engine::Color::srgb(1.0f, 0.78f, 0.2f);
constexpr engine::Color PERSON_BLUE = engine::Color::srgb(0.3f, 0.55f, 1.0f);

// Step RING_STEPS comes round to the angle of step 0. Both meshes store that extra point, so their
// last segment closes without wrapping indices.
glm::vec3 rim_point(std::uint32_t i, float r) {
  const double theta = static_cast<double>(i) / RING_STEPS * 2.0 * std::numbers::pi;
  return {r * static_cast<float>(std::cos(theta)), 0.0f, r * static_cast<float>(std::sin(theta))};
}

// The red is only a starting value; update_target_ring sets the colour that fits the target.
engine::StandardMaterial ring_material(float alpha) {
  engine::StandardMaterial m;
  m.base_color = MOB_RED;
  m.base_color.a = alpha;
  m.unlit = true;
  m.alpha_mode = engine::AlphaMode::blend();
  m.cull_mode = engine::CullMode::None;
  return m;
}

// Accepts one optional sign followed by digits up to the end of the text. The check of the first
// digit refuses "+-5", which from_chars would read as -5 once the plus is gone.
template <class T>
std::optional<T> parse_decimal(std::string_view text, bool allow_minus) {
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || (allow_minus && digits[0] == '-')))
    digits.remove_prefix(1);
  if (digits.empty() || digits[0] < '0' || digits[0] > '9') return std::nullopt;
  // from_chars takes a minus itself but no plus.
  if (text[0] == '+') text.remove_prefix(1);
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An overflowing value sets ec, and trailing characters as in "12a" leave end short of the
  // text's end; both are refused.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void set_colour(engine::Assets<engine::StandardMaterial>& store,
                engine::Handle<engine::StandardMaterial> h, engine::Color c) {
  const engine::StandardMaterial* m = store.get(h);
  // Only a real change is written, so the renderer does not rebuild the material every frame.
  if (!m || m->base_color == c) return;
  store.get_mut(h)->base_color = c;
}

}  // namespace

// A fan around vertex 0, with the rim from vertex 1 on. Each triangle runs 0, i + 1, i, which is
// counter-clockwise seen from above and agrees with the upward normals.
engine::Mesh ring_disc_mesh() {
  std::vector<glm::vec3> positions{glm::vec3(0.0f)};
  for (std::uint32_t i = 0; i <= RING_STEPS; ++i) positions.push_back(rim_point(i, RING_INNER));
  std::vector<std::uint32_t> indices;
  for (std::uint32_t i = 1; i <= RING_STEPS; ++i) indices.insert(indices.end(), {0, i + 1, i});
  std::vector<glm::vec3> normals(positions.size(), glm::vec3(0.0f, 1.0f, 0.0f));
  engine::Mesh m;
  m.set_positions(std::move(positions))
      .set_normals(std::move(normals))
      .set_indices(std::move(indices));
  return m;
}

// Inner points have even indices and outer points odd ones, so segment i starts at 2 * i. Segment
// 1 uses vertices 2 to 5 as the triangles 2, 4, 3 and 3, 4, 5, wound to face up like the disc.
engine::Mesh ring_rim_mesh() {
  std::vector<glm::vec3> positions;
  for (std::uint32_t i = 0; i <= RING_STEPS; ++i) {
    positions.push_back(rim_point(i, RING_INNER));
    positions.push_back(rim_point(i, RING_OUTER));
  }
  std::vector<std::uint32_t> indices;
  for (std::uint32_t i = 0; i < RING_STEPS; ++i) {
    const std::uint32_t c = 2 * i;
    indices.insert(indices.end(), {c, c + 2, c + 1, c + 1, c + 2, c + 3});
  }
  std::vector<glm::vec3> normals(positions.size(), glm::vec3(0.0f, 1.0f, 0.0f));
  engine::Mesh m;
  m.set_positions(std::move(positions))
      .set_normals(std::move(normals))
      .set_indices(std::move(indices));
  return m;
}

// A type without a colour gives nullopt, on which update_target_ring hides the ring.
std::optional<engine::Color> ring_color(quorvel::TargetType type) {
  switch (type) {
    case quorvel::TargetType::Mob:
      return MOB_RED;
    case quorvel::TargetType::Node:
      return NODE_GREEN;
    case quorvel::TargetType::Corpse:
      return CORPSE_GOLD;
    case quorvel::TargetType::Player:
    case quorvel::TargetType::Npc:
      return PERSON_BLUE;
    default:
      return std::nullopt;
  }
}

std::optional<std::int32_t> parse_i32(std::string_view text) {
  return parse_decimal<std::int32_t>(text, true);
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  return parse_decimal<std::uint32_t>(text, false);
}

// Splits at the first comma: "12,-3" gives 12 and -3. In "1,2,3" the second half is "2,3", which
// parse_i32 refuses, as it does spaces.
std::optional<std::pair<std::int32_t, std::int32_t>> parse_node_id(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto x = parse_i32(text.substr(0, comma));
  const auto y = parse_i32(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

void spawn_target_ring(engine::Commands commands,
                       engine::ResMut<engine::Assets<engine::Mesh>> meshes,
                       engine::ResMut<engine::Assets<engine::StandardMaterial>> materials) {
  const RingMats mats{materials->add(ring_material(1.0f)),
                      materials->add(ring_material(RING_FILL_ALPHA))};
  const auto disc = meshes->add(ring_disc_mesh());
  const auto rim = meshes->add(ring_rim_mesh());
  commands.insert_resource(mats);
  // The update touches only this parent. The two meshes below it inherit its visibility and sit at
  // its origin, so disc and rim stay together.
  commands.spawn(TargetRing{}, GameEntity{}, engine::Transform{}, engine::Visibility::Hidden)
      .with_children([&](engine::ChildBuilder& b) {
        b.spawn(engine::Mesh3d{disc}, engine::MeshMaterial3d{mats.fill}, engine::NotShadowCaster{},
                engine::Transform{}, engine::Visibility::Inherited);
        b.spawn(engine::Mesh3d{rim}, engine::MeshMaterial3d{mats.edge}, engine::NotShadowCaster{},
                engine::Transform{}, engine::Visibility::Inherited);
      });
}

void drop_ring_materials(engine::Commands commands) {
  commands.remove_resource<RingMats>();
}

void update_target_ring(
    engine::ResMut<CurrentTarget> target, engine::Res<DepletedNodes> depleted,
    engine::Query<const EntityId&, const RenderTarget&> actors,
    engine::Query<engine::Transform&, engine::Visibility&, engine::With<TargetRing>> rings,
    std::optional<engine::Res<RingMats>> mats,
    std::optional<engine::ResMut<engine::Assets<engine::StandardMaterial>>> materials) {
  // Also what makes the dereference of single() below valid.
  if (rings.count() != 1) return;
  auto [transform, visibility] = *rings.single();
  using TT = quorvel::TargetType;
  const TT type = target.read().target_type;
  // A reference into the resource, so it turns empty when the target is cleared below, while type
  // keeps the value read at the start.
  const std::string& id = target.read().target_id;

  std::optional<glm::vec2> at;
  if (type == TT::Node) {
    if (const auto tile = parse_node_id(id)) {
      // A depleted node is no target any more; the server needs no word of it.
      if (depleted->tiles.contains(Tile{tile->first, tile->second})) {
        target->target_type = TT::None;
        target->target_id.clear();
      } else {
        // The middle of the tile: tile 3 gives 3.5. The half is added as a double, which holds
        // every 32-bit integer exactly, and only the sum is rounded to float.
        at = glm::vec2(static_cast<float>(static_cast<double>(tile->first) + 0.5),
                       static_cast<float>(static_cast<double>(tile->second) + 0.5));
      }
    }
  } else if (type == TT::Player || type == TT::Npc) {
    for (auto [aid, rt] : actors) {
      const std::string* key = nullptr;
      if (type == TT::Player) {
        if (const auto* p = aid.as<EntityId::Player>()) key = &p->key;
      } else if (const auto* n = aid.as<EntityId::Npc>()) {
        key = &n->id;
      }
      // The key stays null for an actor of another kind, so a player and an Npc with equal text
      // are not confused.
      if (key && *key == id) {
        at = glm::vec2(rt.pos.x, rt.pos.z);
        break;
      }
    }
  } else if (type == TT::Mob || type == TT::Corpse) {
    if (const auto num = parse_u32(id)) {
      // Comparing whole ids keeps a mob and a corpse with the same number apart.
      const EntityId want =
          type == TT::Mob ? EntityId{EntityId::Mob{*num}} : EntityId{EntityId::Corpse{*num}};
      for (auto [aid, rt] : actors) {
        if (aid == want) {
          at = glm::vec2(rt.pos.x, rt.pos.z);
          break;
        }
      }
    }
  }

  // The type is read afresh, since the depleted branch may have reset it.
  const std::optional<engine::Color> colour = ring_color(target.read().target_type);
  if (!at || !colour) {
    visibility.set_if_neq(engine::Visibility::Hidden);
    return;
  }
  visibility.set_if_neq(engine::Visibility::Inherited);
  // The vec2 holds world x and z, so at->y is the z coordinate. The height comes from the ground,
  // not from the actor, and RING_LIFT raises the ring off the surface.
  const glm::vec3 place{at->x, quorvel::ground_height(at->x, at->y) + RING_LIFT, at->y};
  // Compared through read() first, so a target standing still leaves the transform unmarked.
  if (transform.read().translation != place) transform->translation = place;
  // Without the handles or the material store the ring is still placed and keeps its last colours.
  if (mats && materials) {
    engine::Color fill = *colour;
    fill.a = RING_FILL_ALPHA;
    set_colour(**materials, (*mats)->edge, *colour);
    set_colour(**materials, (*mats)->fill, fill);
  }
}

void TargetRingPlugin::build(engine::App& app) {
  app.add_systems(engine::OnEnter(AppState::Game), engine::system(spawn_target_ring));
  app.add_systems(engine::OnExit(AppState::Game), engine::system(drop_ring_materials));
  app.add_systems(engine::Update,
                  engine::system(update_target_ring).run_if(engine::in_state(AppState::Game)));
}

}  // namespace client
