#pragma once
// The single game camera: the follow view at a fixed offset from the player, scaled by the wheel,
// and the character view that orbits the player.

#include <optional>
#include <span>
#include <string>

#include <glm/vec3.hpp>

#include "client/core/state.hpp"
#include "client/world/actors.hpp"
#include "client/world/ui_hovered.hpp"
#include "engine/app/transform.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "quorvel/snapshot.hpp"

namespace client {

struct GameCamera {};

// Multiplier of the follow offset.
struct CameraZoom {
  float zoom = 1.0f;
};

inline constexpr float ZOOM_MIN = 0.08f;
inline constexpr float ZOOM_MAX = 1.8f;

// The character view's orbit; yaw 0 puts the camera on the +z side of the character.
struct CharView {
  float yaw = 0.0f;
  float pitch = 0.0f;
  float dist = 6.0f;
  bool active = false;
  bool tpose = false;

  // Switches the view on where the follow camera would be at zoom 1, then applies
  // "QUORVEL_CHARVIEW_PITCH" and "QUORVEL_CHARVIEW_DIST" (unclamped).
  void enter();
};

// Where the camera looks from and at when no player exists (the campfire's spot).
inline constexpr glm::vec3 NO_PLAYER_POS{160.0f, 0.0f, 500.0f};
inline constexpr glm::vec3 DEFAULT_CAM_OFFSET{9.9f, 20.0f, 9.9f};

// Three comma-separated floats, pieces that do not parse skipped; anything but exactly three
// numbers gives the default.
glm::vec3 parse_cam_offset(const std::optional<std::string>& text);

// The follow offset at zoom 1, read from "QUORVEL_CAM_OFF" on first use and fixed for the run.
glm::vec3 cam_offset();

// The camera's pose for a player at `p`; `houses` keep the orbit above roofs.
engine::Transform follow_pose(glm::vec3 p, float zoom, const CharView& view, glm::vec3 offset,
                              std::span<const quorvel::HouseSnapshot> houses);

void setup_camera(engine::Commands commands);

// Places the camera every frame, without smoothing: the player's drawn position already glides.
void camera_follow(
    engine::Query<const engine::Transform&, engine::With<LocalPlayer>, engine::Without<GameCamera>>
        players,
    engine::Query<engine::Transform&, engine::With<GameCamera>> cameras,
    engine::Res<CameraZoom> zoom, engine::Res<CharView> view, engine::Res<WorldState> world);

// The wheel zooms unless the pointer is over a display node that swallows clicks.
void camera_zoom(engine::MessageReader<engine::MouseWheel> wheel, engine::ResMut<CameraZoom> zoom,
                 engine::Res<CharView> view, std::optional<engine::Res<UiHovered>> hovered);

// The character view turns with a drag that starts off the display and zooms with the wheel off it.
void charview_orbit(engine::ResMut<CharView> view,
                    engine::Res<engine::AccumulatedMouseMotion> motion,
                    engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
                    engine::MessageReader<engine::MouseWheel> wheel,
                    std::optional<engine::Res<UiHovered>> hovered,
                    engine::Local<bool> pressed_on_display);

}  // namespace client
