#pragma once
// House spots for end-to-end tests: where a new character's deed lies in the inventory window and
// a free house footprint near the spawn that the follow camera sees clear of the display.

#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/world/camera.hpp"
#include "engine/render/camera_math.hpp"
#include "quorvel/houses.hpp"
#include "quorvel/island.hpp"
#include "support/e2e_road.hpp"
#include "support/e2e_view.hpp"
#include "support/e2e_windows.hpp"

namespace quorvel::standin::e2e {

// A new character's deed lies in the inventory's slot 14.
inline constexpr int DEED_X = inventory_slot(14).x;
inline constexpr int DEED_Y = inventory_slot(14).y;

inline glm::vec3 ground(float x, float z, float up = 0.0f) {
  return {x, ground_height(x, z) + up, z};
}

inline std::optional<glm::vec2> seen(glm::vec3 p) {
  auto at = seen_from(spawn_follow(), p);
  // Clear of the inventory window, the chat box and the action bar.
  if (!at || at->x < 500 || at->x > SCREEN_W - 100 || at->y < 120 || at->y > SCREEN_H - 250)
    return std::nullopt;
  return at;
}

// A free house spot near the spawn, in view and clear of the display, with a grass ring tile on
// the camera's side.
struct Spot {
  Footprint fp;
  glm::vec2 cursor, middle, ring;
};

inline std::optional<Spot> pick_spot() {
  const std::vector<Footprint> standing{{164, 498, 2, 3}, {151, 490, 4, 6}};
  for (int dz = -6; dz <= 6; ++dz)
    for (int dx = -6; dx <= 6; ++dx) {
      const Footprint fp{158 + dx, 498 + dz, 2, 3};
      const float cx = fp.x + 1.0f, cz = fp.z + 1.5f;
      if (!house_spot_valid(fp, standing) || std::hypot(cx - SPAWN.x, cz - SPAWN.y) > 8.0f)
        continue;
      const int rx = fp.x - 1, rz = fp.z + fp.depth;
      if (tile_kind(rx, rz) != TileKind::Grass) continue;
      const auto cursor = seen({cx, 0.5f, cz});
      const auto middle = seen(ground(cx - 0.3f, cz - 0.5f, 1.0f));
      const auto ring = seen(ground(rx + 0.5f, rz + 0.5f));
      if (cursor && middle && ring) return Spot{fp, *cursor, *middle, *ring};
    }
  return std::nullopt;
}

// Opens the inventory, picks the deed up with a right press and carries it to `cursor`.
inline ::testing::AssertionResult carry_deed_to(XDisplay& display, glm::vec2 cursor) {
  if (!display.key("i")) return ::testing::AssertionFailure() << display.last_error();
  std::this_thread::sleep_for(1s);
  if (!display.run({"xdotool", "mousemove", std::to_string(DEED_X), std::to_string(DEED_Y), "sleep",
                    "0.3", "mousedown", "3", "sleep", "0.1", "mouseup", "3"}))
    return ::testing::AssertionFailure() << display.last_error();
  if (!display.move(int(cursor.x), int(cursor.y)))
    return ::testing::AssertionFailure() << display.last_error();
  return ::testing::AssertionSuccess();
}

}  // namespace quorvel::standin::e2e
