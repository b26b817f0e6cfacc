// End to end: a new character right-clicks the house deed in its inventory, the ghost shows green
// by the player, a left click places the house; the server hears PlaceHouse, and the client draws
// the house standing with path around it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/world/camera.hpp"
#include "engine/render/camera_math.hpp"
#include "quorvel/houses.hpp"
#include "quorvel/island.hpp"
#include "support/e2e_road.hpp"

namespace quorvel::standin {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

constexpr glm::vec2 SPAWN{160.0f, 500.0f};
// The inventory opens at (60, 60) display units, scale 1.3; its frame is 2, title 28, padding 10;
// slots are 40 wide, 3 apart in a row and 6 between rows. The deed lies in slot 14: row 2, col 4.
constexpr float SCALE = 1.3f;
constexpr int DEED_X = int((60 + 2 + 10 + 4 * 43 + 20) * SCALE);
constexpr int DEED_Y = int((60 + 2 + 28 + 10 + 2 * 46 + 20) * SCALE);

glm::vec3 ground(float x, float z, float up = 0.0f) {
  return {x, ground_height(x, z) + up, z};
}

std::optional<glm::vec2> seen(glm::vec3 p) {
  const engine::Transform follow = client::follow_pose(
      ground(SPAWN.x, SPAWN.y), 1.0f, client::CharView{}, client::DEFAULT_CAM_OFFSET, {});
  engine::CameraView v;
  v.world = follow.compute_matrix();
  v.viewport = {0.0f, 0.0f, float(SCREEN_W), float(SCREEN_H)};
  auto at = engine::world_to_viewport(v, p);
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

std::optional<Spot> pick_spot() {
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

class HousePlacement : public ClientRoad {
 protected:
  std::vector<std::string> extra_server_args() const override { return {"--wander", "0"}; }
};

TEST_F(HousePlacement, ADeedPlacesAHouseThatStandsOnPavedGround) {
  const auto spot = pick_spot();
  ASSERT_TRUE(spot) << "no house spot in view near the spawn";
  enter_world("hana", "Hana");
  if (HasFatalFailure()) return;
  const auto before = Image::load_png(shots() / "road-in-the-world.png");
  ASSERT_TRUE(before);
  const Rgb grass = before->at(int(spot->ring.x), int(spot->ring.y));
  EXPECT_GT(grass.g, grass.r) << "the ring tile is grass before";

  ASSERT_TRUE(display_->key("i")) << display_->last_error();
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(display_->run({"xdotool", "mousemove", std::to_string(DEED_X), std::to_string(DEED_Y),
                             "sleep", "0.3", "mousedown", "3", "sleep", "0.1", "mouseup", "3"}))
      << display_->last_error();
  ASSERT_TRUE(display_->move(int(spot->cursor.x), int(spot->cursor.y))) << display_->last_error();
  const Rgb under = before->at(int(spot->cursor.x), int(spot->cursor.y));
  ASSERT_TRUE(wait_shot(
      "house-ghost", "a green ghost under the pointer",
      [&](const Image& img) {
        const Rgb c = img.at(int(spot->cursor.x), int(spot->cursor.y));
        return (c.g - c.r) - (under.g - under.r) > 30;
      },
      [&](const Image& img) {
        const Rgb c = img.at(int(spot->cursor.x), int(spot->cursor.y));
        return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
               ")";
      }));

  ASSERT_TRUE(display_->click(int(spot->cursor.x), int(spot->cursor.y))) << display_->last_error();
  ASSERT_TRUE(wait_request("PlaceHouse " + std::to_string(spot->fp.x) + " " +
                           std::to_string(spot->fp.z) + " 0 0"))
      << server_log();
  ASSERT_TRUE(display_->park_pointer()) << display_->last_error();

  const Rgb was = before->at(int(spot->middle.x), int(spot->middle.y));
  EXPECT_TRUE(wait_shot(
      "house-standing", "the house drawn and path on its ring",
      [&](const Image& img) {
        const Rgb now = img.at(int(spot->middle.x), int(spot->middle.y));
        const Rgb path = img.at(int(spot->ring.x), int(spot->ring.y));
        const bool house = std::abs(now.r - was.r) + std::abs(now.g - was.g) > 60;
        return house && path.r > path.g && path.g > path.b && path.r > 90;
      },
      [&](const Image& img) {
        const Rgb now = img.at(int(spot->middle.x), int(spot->middle.y));
        const Rgb path = img.at(int(spot->ring.x), int(spot->ring.y));
        return "house probe (" + std::to_string(now.r) + ", " + std::to_string(now.g) + ", " +
               std::to_string(now.b) + "), ring (" + std::to_string(path.r) + ", " +
               std::to_string(path.g) + ", " + std::to_string(path.b) + ")";
      }));
  EXPECT_EQ(server_log().find("PlaceHouseFail"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::standin
