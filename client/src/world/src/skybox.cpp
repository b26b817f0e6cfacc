/*
 * Loads the sky's face images and, once all have arrived, stacks them into one tall image for the
 * skybox of the single game camera. SkyboxFaces carries the handles from request to
 * assemble_skybox, which looks for the images on each run. It sets done at the first complete set,
 * whether or not the stacking succeeds, so the work happens once.
 */
#include "client/world/skybox.hpp"

#include <cstddef>

#include "client/core/env.hpp"
#include "client/core/text.hpp"
#include "engine/log/log.hpp"
#include "engine/render/components.hpp"

namespace client {

SkyboxFaces SkyboxFaces::request(engine::AssetServer& server,
                                 const std::optional<std::string>& sky_switch) {
  SkyboxFaces out;
  // Only the exact text "0" switches the sky off. With done set from the start, assemble_skybox
  // returns at its first check.
  if (sky_switch && *sky_switch == "0") {
    out.done = true;
    return out;
  }
  out.faces.reserve(SKY_FACE_NAMES.size());
  for (std::string_view face : SKY_FACE_NAMES)
    out.faces.push_back(server.load<engine::Image>(sky_face_path(face)));
  return out;
}

SkyboxFaces SkyboxFaces::from_world(engine::World& world) {
  engine::AssetServer* server = world.resource_mut<engine::AssetServer>();
  // Without an asset server (a headless app without assets) there is nothing to load or show.
  if (server == nullptr) return SkyboxFaces{{}, true};
  return request(*server, env_var("QUORVEL_SKY"));
}

std::string sky_face_path(std::string_view face) {
  return "skybox/" + std::string(face) + ".png";
}

// Text that does not parse as a number counts the same as an unset value.
float sky_brightness(const std::optional<std::string>& value) {
  if (!value) return DEFAULT_SKY_BRIGHTNESS;
  return parse_float(*value).value_or(DEFAULT_SKY_BRIGHTNESS);
}

// Returns at the first fault with error filled and image empty. On success the faces lie one below
// the other in the order of SKY_FACE_NAMES: six of 512x512 give 512x3072. The pointers are
// dereferenced unchecked, so the caller must pass no null.
StackedSky stack_sky_faces(std::span<const engine::Image* const> faces) {
  StackedSky out;
  if (faces.size() != SKY_FACE_NAMES.size()) {
    out.error = "expected 6 faces, got " + std::to_string(faces.size());
    return out;
  }
  const engine::Image& first = *faces[0];
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const engine::Image& f = *faces[i];
    const std::string name(SKY_FACE_NAMES[i]);
    if (f.render_target || !f.has_pixels()) {
      out.error = "face " + name + " has no pixels";
      return out;
    }
    if (f.width != f.height) {
      out.error = "face " + name + " is " + std::to_string(f.width) + "x" +
                  std::to_string(f.height) + ", not square";
      return out;
    }
    // Each face has just proved square, so an equal width settles the height as well.
    if (f.width != first.width) {
      out.error = "face " + name + " is " + std::to_string(f.width) + " pixels wide, face px " +
                  std::to_string(first.width);
      return out;
    }
    if (f.srgb != first.srgb) {
      out.error = "face " + name + " differs from face px in colour encoding";
      return out;
    }
  }
  engine::Image img;
  img.width = first.width;
  img.height = first.height * static_cast<std::uint32_t>(faces.size());
  img.srgb = first.srgb;
  img.sampler = first.sampler;
  // With equal widths, whole pixel buffers can be joined end to end without copying row by row.
  img.pixels.reserve(first.pixels.size() * faces.size());
  for (const engine::Image* f : faces)
    img.pixels.insert(img.pixels.end(), f->pixels.begin(), f->pixels.end());
  out.image = std::move(img);
  return out;
}

void assemble_skybox(engine::ResMut<SkyboxFaces> sky,
                     engine::ResMut<engine::Assets<engine::Image>> images,
                     engine::Commands commands,
                     engine::Query<engine::Entity, engine::With<GameCamera>> cameras) {
  // Goes through read(), so the frames spent waiting do not mark the resource as changed.
  if (sky.read().done) return;
  std::array<const engine::Image*, SKY_FACE_NAMES.size()> faces{};
  const auto& handles = sky.read().faces;
  if (handles.size() != faces.size()) return;
  const engine::Assets<engine::Image>& store = images.read();
  for (std::size_t i = 0; i < faces.size(); ++i) {
    faces[i] = store.get(handles[i]);
    if (faces[i] == nullptr) return;  // still loading (or failed): look again next frame
  }
  StackedSky stacked = stack_sky_faces(faces);
  // Set before the result is examined; otherwise a refused set would be stacked and logged again
  // every frame.
  sky->done = true;
  if (!stacked.image) {
    engine::log::warn("assemble_skybox: sky faces refused: {}", stacked.error);
    return;
  }
  const engine::Handle<engine::Image> cube = images->add(std::move(*stacked.image));
  const std::optional<engine::Entity> camera = cameras.single();
  if (!camera)
    return;  // none or several: the image stays unused, as there is no one camera to give it
  engine::Skybox box;
  box.image = cube;
  box.brightness = sky_brightness(env_var("QUORVEL_SKY_BRIGHT"));
  // Queued: dropped without a word if the camera is gone when the commands are applied.
  commands.entity(*camera).insert(std::move(box));
}

}  // namespace client
