/*
 * Places the game camera, either at a fixed offset scaled by the zoom or on an orbit around the
 * character. CharView::enter turns the fixed offset into yaw, pitch and distance, so the orbit
 * begins from the same direction. The input systems alter only CameraZoom and CharView;
 * camera_follow reads both and has follow_pose compute the pose. Whether the view is active
 * decides which of the two the wheel changes.
 */
#include "client/world/camera.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/core/env.hpp"
#include "client/core/numeric.hpp"
#include "client/core/text.hpp"
#include "client/world/house_size.hpp"
#include "engine/render/components.hpp"

namespace client {
namespace {

// Both modes aim this far above the player's position, while the orbit itself is centred on the
// position.
constexpr glm::vec3 LOOK_ABOVE{0.0f, 1.2f, 0.0f};
constexpr float ORBIT_GROUND_CLEARANCE = 0.5f;
constexpr float ORBIT_ROOF_CLEARANCE = 5.0f;
constexpr float ZOOM_STEP = 0.08f;
constexpr float ORBIT_TURN = 0.01f;
constexpr float PITCH_MIN = 0.1f;
constexpr float PITCH_MAX = 1.35f;
constexpr float DIST_STEP = 1.5f;
constexpr float DIST_MIN = 1.5f;
constexpr float DIST_MAX = 60.0f;

}  // namespace

// Pieces that are not numbers are dropped before counting, so "1, x, 2, 3" still gives (1, 2, 3),
// while "1, 2" falls back to the default.
glm::vec3 parse_cam_offset(const std::optional<std::string>& text) {
  if (!text) return DEFAULT_CAM_OFFSET;
  std::vector<float> nums;
  std::string_view rest = *text;
  while (true) {
    const auto comma = rest.find(',');
    if (const auto v = parse_float(trim_blank(rest.substr(0, comma)))) nums.push_back(*v);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (nums.size() != 3) return DEFAULT_CAM_OFFSET;
  return {nums[0], nums[1], nums[2]};
}

glm::vec3 cam_offset() {
  // Read from the environment on the first call only; changing the variable while the program runs
  // has no effect.
  static const glm::vec3 offset = parse_cam_offset(env_var("QUORVEL_CAM_OFF"));
  return offset;
}

void CharView::enter() {
  active = true;
  const glm::vec3 o = cam_offset();
  // Inverse of the orbit formula in follow_pose. An offset of (3, 4, 0) gives a distance of 5, a
  // yaw of a quarter turn and a pitch of asin(0.8), about 0.93.
  yaw = std::atan2(o.x, o.z);
  dist = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
  pitch = std::asin(o.y / dist);
  // The overrides are not clamped here; the limits apply once charview_orbit next changes the
  // value.
  if (const auto v = env_var("QUORVEL_CHARVIEW_PITCH"); v)
    if (const auto p = parse_float(*v)) pitch = *p;
  if (const auto v = env_var("QUORVEL_CHARVIEW_DIST"); v)
    if (const auto d = parse_float(*v)) dist = *d;
}

engine::Transform follow_pose(glm::vec3 p, float zoom, const CharView& view, glm::vec3 offset,
                              std::span<const quorvel::HouseSnapshot> houses) {
  const glm::vec3 target = p + LOOK_ABOVE;
  glm::vec3 c;
  if (view.active) {
    const float cp = std::cos(view.pitch);
    c = p + view.dist *
                glm::vec3(cp * std::sin(view.yaw), std::sin(view.pitch), cp * std::cos(view.yaw));
    const float ground = quorvel::ground_height(c.x, c.z);
    // The lowest height allowed for the camera: 0.5 above the ground, or 5 above it on a tile
    // covered by a house.
    float lowest = ground + ORBIT_GROUND_CLEARANCE;
    const std::int32_t tx = floor_i32(c.x);
    const std::int32_t tz = floor_i32(c.z);
    for (const auto& h : houses)
      if (quorvel::house_covers(house_footprint_of(h), tx, tz))
        lowest = std::max(lowest, ground + ORBIT_ROOF_CLEARANCE);
    // Only the height is corrected, so the camera rises straight up and still looks at the target.
    // With ground and player at 2, distance 10 and pitch 0.1, the orbit height is about 3, which a
    // house underneath raises to 7.
    c.y = std::max(lowest, p.y + view.dist * std::sin(view.pitch));
  } else {
    c = p + zoom * offset;
  }
  return engine::Transform::from_translation(c).looking_at(target);
}

void setup_camera(engine::Commands commands) {
  const glm::vec3 eye = NO_PLAYER_POS + glm::vec3(9.9f, 22.0f, 9.9f);
  commands.spawn(GameCamera{}, engine::Camera3d{},
                 engine::Transform::from_translation(eye).looking_at(NO_PLAYER_POS));
}

void camera_follow(
    engine::Query<const engine::Transform&, engine::With<LocalPlayer>, engine::Without<GameCamera>>
        players,
    engine::Query<engine::Transform&, engine::With<GameCamera>> cameras,
    engine::Res<CameraZoom> zoom, engine::Res<CharView> view, engine::Res<WorldState> world) {
  // A pose is written only when there is exactly one game camera. If there is not exactly one
  // local player, the camera watches NO_PLAYER_POS instead.
  if (cameras.count() != 1) return;
  glm::vec3 p = NO_PLAYER_POS;
  if (players.count() == 1)
    for (const engine::Transform& t : players) p = t.translation;
  const engine::Transform pose =
      follow_pose(p, zoom->zoom, *view, cam_offset(), world->snapshot.houses);
  for (auto camera : cameras) {
    camera->translation = pose.translation;
    camera->rotation = pose.rotation;
  }
}

void camera_zoom(engine::MessageReader<engine::MouseWheel> wheel, engine::ResMut<CameraZoom> zoom,
                 engine::Res<CharView> view, std::optional<engine::Res<UiHovered>> hovered) {
  // Over the display the wheel is the display's: the chat scrolls, the paper doll zooms.
  if (view->active || (hovered && (*hovered)->hovered)) {
    // Discards the pending events, so scrolling done over the display does not turn into a zoom
    // jump once the pointer leaves it.
    wheel.clear();
    return;
  }
  for (const engine::MouseWheel& m : wheel.read())
    zoom->zoom = std::min(ZOOM_MAX, std::max(ZOOM_MIN, zoom->zoom - m.y * ZOOM_STEP));
}

void charview_orbit(engine::ResMut<CharView> view,
                    engine::Res<engine::AccumulatedMouseMotion> motion,
                    engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
                    engine::MessageReader<engine::MouseWheel> wheel,
                    std::optional<engine::Res<UiHovered>> hovered,
                    engine::Local<bool> pressed_on_display) {
  // Read without marking, so the view counts as changed only when the orbit turns.
  if (!view.read().active) return;
  const bool over_display = hovered && (*hovered)->hovered;
  // A press on the display (a button, a title bar, an item) is the display's, for its whole drag.
  if (buttons->any_just_pressed({engine::MouseButton::Right, engine::MouseButton::Left}))
    *pressed_on_display = over_display;
  // The flag changes only on a press, so a drag begun in the world goes on turning the view while
  // it crosses the display.
  if (buttons->any_pressed({engine::MouseButton::Right, engine::MouseButton::Left}) &&
      !*pressed_on_display) {
    view->yaw -= motion->delta.x * ORBIT_TURN;
    // The upper limit stays below a quarter turn, about 1.57, so the camera never gets directly
    // overhead by dragging. Moving by 50 units turns the view by 0.5 radians.
    view->pitch =
        std::min(PITCH_MAX, std::max(PITCH_MIN, view->pitch + motion->delta.y * ORBIT_TURN));
  }
  if (over_display) {
    wheel.clear();
    return;
  }
  for (const engine::MouseWheel& m : wheel.read())
    view->dist = std::min(DIST_MAX, std::max(DIST_MIN, view->dist - m.y * DIST_STEP));
}

}  // namespace client
