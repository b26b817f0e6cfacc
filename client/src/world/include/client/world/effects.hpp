#pragma once
// Short-lived combat effects: a fading swing arc in front of an attacker and rising numbers for
// damage, heals and experience, spawned from the `FxEvent` messages the dispatcher writes.

#include <optional>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/core/fx_event.hpp"
#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/color.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/camera_math.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/style.hpp"
#include "engine/window/window.hpp"

namespace client {

struct GameCamera;

inline constexpr float SWING_SECS = 0.3f;
inline constexpr float SWING_ALPHA = 0.55f;
inline constexpr float SWING_HEIGHT = 0.9f;
inline constexpr float NUMBER_SECS = 1.0f;
inline constexpr float NUMBER_RISE = 1.2f;
// The display's UI scale in the world: numbers are placed in logical pixels before scaling.
inline constexpr float WORLD_UI_SCALE = 1.3f;
// A left edge that puts a number off screen.
inline constexpr float OFF_SCREEN = -10000.0f;
inline constexpr engine::Color SWING_COLOR = engine::Color::srgb(1.0f, 0.95f, 0.6f);

// The one arc mesh every swing shares.
struct SwingMesh {
  engine::Handle<engine::Mesh> mesh;
};

struct SwordSwing {
  float remaining = SWING_SECS;
  float angle = 0.0f;  // radians from world X towards world Z
};

struct FloatingNumber {
  glm::vec3 pos{0.0f};
  float remaining = NUMBER_SECS;
};

// What a floating number shows and where it starts.
struct NumberSpec {
  std::string text;
  engine::Color color;
  float font_size = 18.0f;
  glm::vec3 start{0.0f};
  bool operator==(const NumberSpec&) const = default;
};

// The arc: 25 steps from -60 to +60 degrees about +X, inner radius 0.7, outer 1.6, facing up.
engine::Mesh swing_arc_mesh();

// A new swing's material: unlit, blended, back faces culled.
engine::StandardMaterial swing_material();

// The direction from attacker to target in the ground plane.
float attack_angle(glm::vec2 attacker, glm::vec2 target);

// The swing's turn about +Y at progress p (0 at spawn, 1 at the end).
glm::quat swing_rotation(float angle, float p);

// The floating text of an effect; none for an attack without damage.
std::optional<NumberSpec> number_for(const FxEvent& event);

// Where a number is drawn: its left and top in logical pixels and its alpha; none when the point
// does not project (the number goes off screen and keeps its alpha).
struct NumberPlacement {
  glm::vec2 left_top{0.0f};
  float alpha = 1.0f;
};
std::optional<NumberPlacement> place_number(const engine::CameraView& camera, glm::vec3 pos,
                                            float remaining);

void init_effects(engine::Commands commands, engine::ResMut<engine::Assets<engine::Mesh>> meshes);

void spawn_fx(engine::Commands commands, engine::MessageReader<FxEvent> events,
              std::optional<engine::Res<SwingMesh>> mesh,
              engine::ResMut<engine::Assets<engine::StandardMaterial>> materials);

using CameraQuery = engine::Query<const engine::Camera3d&, const engine::GlobalTransform&,
                                  engine::With<GameCamera>>;

void update_fx(
    engine::Commands commands, engine::Res<engine::Time> time,
    engine::ResMut<engine::Assets<engine::StandardMaterial>> materials,
    engine::Query<engine::Entity, SwordSwing&, engine::Transform&, const engine::MeshMaterial3d&>
        swings,
    engine::Query<engine::Entity, FloatingNumber&, engine::Node&, engine::Text&> numbers,
    CameraQuery cameras, std::optional<engine::Res<engine::PrimaryWindow>> window,
    std::optional<engine::Res<engine::UiViewport>> viewport);

// Owns the effect message (registered once, whoever comes first), the arc mesh and the effects.
class EffectsPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
