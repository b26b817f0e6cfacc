#pragma once
// Where world points land in the window of a ClientRenderApp, where actors stand in its view, and
// pixel counts over a picture area. Free of the renderer: headless tests include it too.

#include <optional>

#include <glm/glm.hpp>

#include "client/core/state.hpp"
#include "client/world/camera.hpp"
#include "engine/render/camera_math.hpp"
#include "engine/render/components.hpp"
#include "quorvel/island.hpp"

namespace client::testing {

// In the start camera's view: where the local warrior stands, and a monster beside it.
inline constexpr glm::vec2 PLAYER_SPOT{160.0f, 500.0f};
inline constexpr glm::vec2 MONSTER_SPOT{156.0f, 505.0f};

// A point `up` above the island's ground at `p` (x, z).
inline glm::vec3 ground(glm::vec2 p, float up = 0.0f) {
  return {p.x, quorvel::ground_height(p.x, p.y) + up, p.y};
}

// Where a world point shows in the 1920x1080 window, through the game camera as it is now.
inline std::optional<glm::vec2> on_screen(engine::World& w, glm::vec3 p) {
  for (auto [cam, global] :
       w.query<const engine::Camera3d&, const engine::GlobalTransform&, engine::With<GameCamera>>())
    return engine::world_to_viewport(engine::camera_view(cam, global.matrix, {1920.0f, 1080.0f}),
                                     p);
  return std::nullopt;
}

// The session's own character, Ann's warrior "Hero", standing at `at` in a received snapshot with
// the usual move speeds; tests add the others to `ws.snapshot`.
inline void stand_local_warrior(Session& session, WorldState& ws, glm::vec2 at) {
  session.account = "Ann";
  session.character = "Hero";
  quorvel::CharacterSnapshot me;
  me.key = "ann:hero";
  me.class_name = "Warrior";
  me.look.body = "m";
  me.position = {at.x, at.y};
  ws.snapshot.characters[me.key] = me;
  ws.snapshot.move_run_speed = 8.0f;
  ws.snapshot.move_walk_speed = 4.0f;
  ws.received = true;
}

// Pixels (x, y) with x in [x0, x1) and y in [y0, y1) for which `pick(x, y)` holds.
template <class F>
int count_pixels(int x0, int y0, int x1, int y1, F pick) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (pick(x, y)) ++n;
  return n;
}

}  // namespace client::testing
