#pragma once
// Drawn actors glide towards their reported place and heading; corpses tip over and lie on the
// ground.

#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "client/core/state.hpp"
#include "client/world/actor.hpp"
#include "client/world/actors.hpp"
#include "client/world/entity_id.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/time.hpp"

namespace client {

inline constexpr float SNAP_DISTANCE = 2.5f;
inline constexpr float REST_DISTANCE = 0.0001f;
inline constexpr float CATCH_UP_START = 0.5f;
inline constexpr float CATCH_UP_GAIN = 8.0f;
inline constexpr float CATCH_UP_CAP = 2.5f;
inline constexpr float MOB_SPEED = 1.0f;
inline constexpr float YAW_RATE = 12.0f;
inline constexpr float TUMBLE_SECS = 0.45f;

// The heading of a rotation: the first angle of its Euler decomposition in Y, X, Z order.
float yaw_of(const glm::quat& q);

// The signed turn from `from` to `to`, in [-pi, pi]; any finite input.
float wrap_angle(float delta);

// One frame of easing for one actor: the new translation and heading. `base_speed` is in units
// per second; `f` the frame's heading factor 1 - e^(-12 dt).
struct Eased {
  glm::vec3 translation;
  float yaw;
};
Eased ease_actor(glm::vec3 shown, float shown_yaw, glm::vec3 target, float target_yaw,
                 float base_speed, float dt, float f);

// The base speed of an actor: monsters walk at one unit per second, walking characters at the
// walk speed and everyone else at the run speed; a speed that is not a non-negative number is 0.
float base_speed(const EntityId& id, const Moving* moving, float run_speed, float walk_speed);

// The corpse's tipping angle about its own X axis after `progress` of the tumble.
float tumble_angle(float progress);

void lerp_to_target(engine::Res<engine::Time> time, engine::Res<WorldState> world,
                    engine::Query<engine::Transform&, const RenderTarget&, const YawTarget&,
                                  const EntityId&, engine::Opt<const Moving&>>
                        actors);

void corpse_tumble_system(
    engine::Commands commands, engine::Res<engine::Time> time,
    engine::Query<engine::Entity, CorpseTumble&, const YawTarget&, engine::Transform&> corpses);

void corpse_ground_system(
    engine::Commands commands,
    engine::Query<engine::Entity, engine::Transform&, const CorpseGround&, const engine::Children&,
                  engine::Opt<const CorpseTumble&>, engine::Without<CorpseSettled>>
        corpses,
    engine::Query<const engine::Children&> children,
    engine::Query<const engine::Mesh3d&, const engine::GlobalTransform&> meshes,
    std::optional<engine::Res<engine::Assets<engine::Mesh>>> mesh_store,
    engine::Local<std::vector<engine::Entity>> stack);

}  // namespace client
