#pragma once
// Where things near a new character's spawn show on the end-to-end screen: the follow camera as it
// stands over a player who has just entered the world, and projection through it.

#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/world/camera.hpp"
#include "engine/render/camera_math.hpp"
#include "quorvel/island.hpp"
#include "support/e2e_road.hpp"

namespace quorvel::standin::e2e {

// Where a new player enters the world, and where the stand-in's skeleton (monster 1) stands when
// monsters keep still.
inline constexpr glm::vec2 SPAWN{160.0f, 500.0f};
inline constexpr glm::vec2 SKELETON{156.0f, 505.0f};

// A point `up` above the island's ground at `p` (x, z).
inline glm::vec3 ground(glm::vec2 p, float up) {
  return {p.x, ground_height(p.x, p.y) + up, p.y};
}

// Where a world point shows on the screen, seen through `camera`.
inline std::optional<glm::vec2> seen_from(const engine::Transform& camera, glm::vec3 p) {
  engine::CameraView v;
  v.world = camera.compute_matrix();
  v.viewport = {0.0f, 0.0f, float(SCREEN_W), float(SCREEN_H)};
  return engine::world_to_viewport(v, p);
}

// The follow camera, settled over a player standing at `at`.
inline engine::Transform follow_at(glm::vec2 at) {
  return client::follow_pose(ground(at, 0.0f), 1.0f, client::CharView{}, client::DEFAULT_CAM_OFFSET,
                             {});
}

// The follow camera over a player standing at the spawn.
inline engine::Transform spawn_follow() {
  return follow_at(SPAWN);
}

}  // namespace quorvel::standin::e2e
