#pragma once
// The cube-map sky: six face images requested while the world plug-in is built, stacked into one
// image once all of them have loaded, and put on the game camera.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/world/camera.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/ecs.hpp"

namespace client {

// Face names in cube order: +x, -x, +y, -y, +z, -z.
inline constexpr std::array<std::string_view, 6> SKY_FACE_NAMES = {"px", "nx", "py",
                                                                   "ny", "pz", "nz"};
inline constexpr float DEFAULT_SKY_BRIGHTNESS = 1000.0f;

struct SkyboxFaces {
  std::vector<engine::Handle<engine::Image>> faces;  // in SKY_FACE_NAMES order; empty when off
  bool done = false;

  // Requests the six faces unless `sky_switch` (the value of "QUORVEL_SKY") is exactly "0".
  static SkyboxFaces request(engine::AssetServer& server,
                             const std::optional<std::string>& sky_switch);
  // The same with the environment's switch; needs the asset server in the world.
  static SkyboxFaces from_world(engine::World& world);
};

// "skybox/" + face + ".png".
std::string sky_face_path(std::string_view face);

// The sky's brightness from the value of "QUORVEL_SKY_BRIGHT": the whole text as a decimal float,
// else 1000.
float sky_brightness(const std::optional<std::string>& value);

// The six faces stacked top to bottom in the order given, or, in `error`, why they cannot make a
// cube map (every face must be square, of one size and one colour encoding).
struct StackedSky {
  std::optional<engine::Image> image;
  std::string error;
};
StackedSky stack_sky_faces(std::span<const engine::Image* const> faces);

// Every frame until done: once all six faces are in the store, adds the stacked cube image and
// queues the sky box onto the one game camera. Faces that cannot make a cube map are refused with
// one log line and never retried.
void assemble_skybox(engine::ResMut<SkyboxFaces> sky,
                     engine::ResMut<engine::Assets<engine::Image>> images,
                     engine::Commands commands,
                     engine::Query<engine::Entity, engine::With<GameCamera>> cameras);

}  // namespace client
