#pragma once
// A flat ring on the ground under the current target, coloured by the kind of target.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <glm/vec2.hpp>

#include "client/core/state.hpp"
#include "client/world/actors.hpp"
#include "client/world/entity_id.hpp"
#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/ecs/ecs.hpp"

namespace client {

struct TargetRing {};

// The ring's two materials, made on every entry into the world and let go on leaving it.
struct RingMats {
  engine::Handle<engine::StandardMaterial> edge;
  engine::Handle<engine::StandardMaterial> fill;
};

inline constexpr std::uint32_t RING_STEPS = 48;
inline constexpr float RING_INNER = 0.91f;
inline constexpr float RING_OUTER = 1.05f;
inline constexpr float RING_LIFT = 0.12f;
inline constexpr float RING_FILL_ALPHA = 0.4f;

// The disc: a fan around a centre vertex.
engine::Mesh ring_disc_mesh();
// The rim: a band between the inner and the outer radius.
engine::Mesh ring_rim_mesh();

// The colour of a target kind (sRGB, opaque); none for `None`.
std::optional<engine::Color> ring_color(quorvel::TargetType type);

// A signed decimal 32-bit number with an optional leading sign, nothing else.
std::optional<std::int32_t> parse_i32(std::string_view text);
// An unsigned decimal 32-bit number with an optional leading "+", nothing else.
std::optional<std::uint32_t> parse_u32(std::string_view text);
// A node id "tx,ty", split at the first comma.
std::optional<std::pair<std::int32_t, std::int32_t>> parse_node_id(std::string_view text);

void spawn_target_ring(engine::Commands commands,
                       engine::ResMut<engine::Assets<engine::Mesh>> meshes,
                       engine::ResMut<engine::Assets<engine::StandardMaterial>> materials);

void drop_ring_materials(engine::Commands commands);

void update_target_ring(
    engine::ResMut<CurrentTarget> target, engine::Res<DepletedNodes> depleted,
    engine::Query<const EntityId&, const RenderTarget&> actors,
    engine::Query<engine::Transform&, engine::Visibility&, engine::With<TargetRing>> rings,
    std::optional<engine::Res<RingMats>> mats,
    std::optional<engine::ResMut<engine::Assets<engine::StandardMaterial>>> materials);

class TargetRingPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
