/*
 * Moves shown actors towards their target positions and headings, frame by frame. lerp_to_target
 * eases everything but corpses, using the pure helpers above it. Corpses get their rotation from
 * corpse_tumble_system and their height from corpse_ground_system. Two components end that work:
 * CorpseTumble is removed when the fall is over, and only after that can CorpseSettled be added,
 * which takes the corpse out of the ground query.
 */
#include "client/world/smoothing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <glm/geometric.hpp>

namespace client {
namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float TWO_PI = 2.0f * PI;
// A corpse this close to the ground after its fall lies on it.
constexpr float SETTLED_LIFT = 1e-4f;

// NaN, infinite, zero and negative speeds become 0. Such an actor stands still, as the catch-up
// speed is capped at a multiple of this value, and moves only by the jump beyond SNAP_DISTANCE.
float finite_speed(float v) {
  return std::isfinite(v) && v > 0.0f ? v : 0.0f;
}

}  // namespace

// Expects a unit quaternion. The common factor cos(pitch) drops out of atan2 while it is positive.
// A quarter turn, with w and y both about 0.7071, gives r02 = 1 and r22 = 0, so pi/2.
float yaw_of(const glm::quat& q) {
  // Rows of R = Ry(yaw) Rx(pitch) Rz(roll): r02 = sin(yaw) cos(pitch), r22 = cos(yaw) cos(pitch).
  const float r02 = 2.0f * (q.x * q.z + q.w * q.y);
  const float r22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
  return std::atan2(r02, r22);
}

// Brings a heading difference into -PI to PI so that turns take the short way: 3.5 becomes 3.5 -
// 6.283, about -2.783.
float wrap_angle(float delta) {
  // A remainder instead of repeated 2-pi steps: a huge heading must not loop for ages.
  if (delta >= -PI && delta <= PI) return delta;
  const float r =
      static_cast<float>(std::remainder(static_cast<double>(delta), 2.0 * std::numbers::pi));
  return std::clamp(r, -PI, PI);
}

// Walking speed needs a Moving component with running false; an actor without the component gets
// the run speed.
float base_speed(const EntityId& id, const Moving* moving, float run_speed, float walk_speed) {
  if (id.is<EntityId::Mob>()) return MOB_SPEED;
  if (moving && !moving->running) return finite_speed(walk_speed);
  return finite_speed(run_speed);
}

// The position advances at a set speed, while the heading closes the share f of its remaining gap.
// Distances up to REST_DISTANCE leave the position alone.
Eased ease_actor(glm::vec3 shown, float shown_yaw, glm::vec3 target, float target_yaw, float speed,
                 float dt, float f) {
  Eased out{shown, shown_yaw};
  const glm::vec3 to = target - shown;
  const float d = glm::length(to);
  // A distance that is not a number (a broken transform) jumps like a long one.
  if (!(d <= SNAP_DISTANCE)) {
    out.translation = target;
  } else if (d > REST_DISTANCE) {
    float v = speed;
    // The further the actor lags, the faster it goes, up to CATCH_UP_CAP times its speed.
    if (d > CATCH_UP_START)
      v = std::min(CATCH_UP_CAP * v, v + (d - CATCH_UP_START) * CATCH_UP_GAIN);
    // The share of the gap covered this frame. With v 6, dt 0.05 and d 0.2 it would be 0.3 / 0.2 =
    // 1.5; the cap at 1 stops the actor on the target instead of past it.
    const float step = std::min(v * dt / d, 1.0f);
    out.translation = shown + to * step;
  }
  // A broken shown heading is replaced by the target's, or by 0 if both are broken; a broken
  // target leaves the heading where it is. Without this a NaN would carry over from frame to
  // frame.
  if (!std::isfinite(shown_yaw)) shown_yaw = std::isfinite(target_yaw) ? target_yaw : 0.0f;
  const float delta = std::isfinite(target_yaw) ? wrap_angle(target_yaw - shown_yaw) : 0.0f;
  out.yaw = shown_yaw + delta * f;
  return out;
}

// Falls fast at first and slows towards -PI/2. Progress 0.5 gives 1 - 0.125 = 0.875 of the way,
// about -1.374.
float tumble_angle(float progress) {
  const float rest = 1.0f - progress;
  return -PI / 2.0f * (1.0f - rest * rest * rest);
}

void lerp_to_target(engine::Res<engine::Time> time, engine::Res<WorldState> world,
                    engine::Query<engine::Transform&, const RenderTarget&, const YawTarget&,
                                  const EntityId&, engine::Opt<const Moving&>>
                        actors) {
  const float dt = std::max(0.0f, time->delta_secs());
  // Independent of the frame rate: two frames of dt/2 leave the same share of the gap,
  // exp(-YAW_RATE * dt), as one of dt.
  const float f = 1.0f - std::exp(-YAW_RATE * dt);
  const float run = world->snapshot.move_run_speed;
  const float walk = world->snapshot.move_walk_speed;
  for (auto [transform, target, yaw, id, moving] : actors) {
    // The yaw-only rotation written below would stand a fallen corpse up again.
    if (id.is<EntityId::Corpse>()) continue;
    const engine::Transform& shown = transform.read();
    const Eased e = ease_actor(shown.translation, yaw_of(shown.rotation), target.pos, yaw.yaw,
                               base_speed(id, moving, run, walk), dt, f);
    const glm::quat rotation = yaw_rotation(e.yaw);
    // Untouched transforms stay unmarked, so resting actors cost the renderer nothing.
    if (e.translation != shown.translation || rotation != shown.rotation) {
      engine::Transform& t = transform.get_mut();
      t.translation = e.translation;
      t.rotation = rotation;
    }
  }
}

void corpse_tumble_system(
    engine::Commands commands, engine::Res<engine::Time> time,
    engine::Query<engine::Entity, CorpseTumble&, const YawTarget&, engine::Transform&> corpses) {
  const float dt = std::max(0.0f, time->delta_secs());
  for (auto [e, tumble, yaw, transform] : corpses) {
    float& progress = tumble->progress;
    progress = std::min(1.0f, progress + dt / TUMBLE_SECS);
    // The tumble acts first, in the corpse's own frame, and the yaw turns the result. So it tips
    // over its own x axis whichever way it faces.
    transform->rotation =
        yaw_rotation(yaw.yaw) * glm::angleAxis(tumble_angle(progress), glm::vec3(1, 0, 0));
    if (progress >= 1.0f) commands.entity(e).remove<CorpseTumble>();
  }
}

// Shifts each corpse so that its lowest mesh corner meets ground.height: with ground at 2.0 and
// the lowest corner at 1.7 it rises by 0.3. The corners come from GlobalTransform, which must be
// updated between two runs, or the same lift would be added twice.
void corpse_ground_system(
    engine::Commands commands,
    engine::Query<engine::Entity, engine::Transform&, const CorpseGround&, const engine::Children&,
                  engine::Opt<const CorpseTumble&>, engine::Without<CorpseSettled>>
        corpses,
    engine::Query<const engine::Children&> children,
    engine::Query<const engine::Mesh3d&, const engine::GlobalTransform&> meshes,
    std::optional<engine::Res<engine::Assets<engine::Mesh>>> mesh_store,
    engine::Local<std::vector<engine::Entity>> stack) {
  if (!mesh_store) return;
  const engine::Assets<engine::Mesh>& store = **mesh_store;
  std::vector<engine::Entity>& todo = *stack;
  // Measured until it lies on the ground after its fall: every mesh box is a walk over its
  // vertices, which a crowd of corpses would pay every frame.
  for (auto [corpse, transform, ground, kids, falling] : corpses) {
    // The local stack keeps its storage between runs, and assign discards whatever it held.
    todo.assign(kids.begin(), kids.end());
    float lowest = std::numeric_limits<float>::infinity();
    bool found = false, complete = true;
    while (!todo.empty()) {
      const engine::Entity e = todo.back();
      todo.pop_back();
      if (const engine::Children* c = children.get(e))
        todo.insert(todo.end(), c->begin(), c->end());
      auto m = meshes.get(e);
      if (!m) continue;
      const auto& [mesh3d, global] = *m;
      const engine::Mesh* mesh = store.get(mesh3d.mesh);
      if (!mesh) {
        complete = false;  // still loading: its box may be the lowest
        continue;
      }
      const std::optional<engine::Aabb> box = mesh->compute_aabb();
      if (!box) continue;
      const glm::vec3 c = box->center();
      const glm::vec3 h = box->half_extents();
      // The three bits of i pick the sign on each axis: 5 gives +x, -y, +z. All eight corners are
      // tried, since under rotation a different one can be the lowest.
      for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner =
            c + glm::vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
        const float y = global.transform_point(corner).y;
        if (y < lowest) lowest = y;
        found = true;
      }
    }
    if (found && std::isfinite(lowest)) {
      const float lift = ground.height - lowest;
      if (std::abs(lift) > SETTLED_LIFT)
        transform->translation.y += lift;
      else if (falling == nullptr && complete)
        commands.entity(corpse).insert(CorpseSettled{});
    }
  }
}

}  // namespace client
