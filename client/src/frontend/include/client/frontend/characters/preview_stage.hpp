#pragma once
// The preview stages of the character list and creation screens: a point light, a camera that
// renders into a square image shown by the screen's image node, and one turning character model,
// far off the playfield. Each screen has its own stage, built on entering its state, removed on
// leaving it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "client/core/state.hpp"
#include "client/frontend/characters/characters.hpp"
#include "client/frontend/create_character/create_character.hpp"
#include "client/world/stage_light.hpp"
#include "client/world/world_assets.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"
#include "engine/ui/components.hpp"
#include "quorvel/records.hpp"

namespace client {

struct CharPreviewEntity {};
struct CharPreviewModel {};
struct CreatePreviewEntity {};
struct CreatePreviewModel {};

// The model's turn speed about the vertical axis, radians per second.
inline constexpr float PREVIEW_SPIN_SPEED = 0.5f;
inline constexpr float PREVIEW_MODEL_SCALE = 1.14f;
inline constexpr std::uint32_t CHAR_STAGE_IMAGE_SIZE = 280;
inline constexpr std::uint32_t CREATE_STAGE_IMAGE_SIZE = 260;

struct CharPreviewStage {
  // (selected row, list revision) of the model last shown.
  std::optional<std::pair<std::ptrdiff_t, std::uint64_t>> shown_for;
  std::optional<engine::Handle<engine::Image>> image;
  std::optional<engine::Entity> model;
  float spin = 0.0f;
};

struct CreateStage {
  // (look, class) of the model last shown.
  std::optional<std::pair<quorvel::CharLook, std::string>> shown_for;
  std::optional<engine::Handle<engine::Image>> image;
  std::optional<engine::Entity> model;
  float spin = 0.0f;
};

// A square render-target image of `size` pixels, added to the store.
engine::Handle<engine::Image> render_target(engine::Assets<engine::Image>& images,
                                            std::uint32_t size);
// The camera that renders a stage into `image`.
engine::Camera3d stage_camera(engine::Handle<engine::Image> image);

// Spawns a stage's light at `light_at` and its camera at `camera_pose`, rendering into a new square
// image of `image_size` pixels, both marked with `Marker` so the stage's clean-up finds them;
// returns the image.
template <class Marker>
engine::Handle<engine::Image> spawn_stage_rig(engine::Commands& commands,
                                              engine::Assets<engine::Image>& images,
                                              std::uint32_t image_size, glm::vec3 light_at,
                                              const engine::Transform& camera_pose) {
  commands.spawn(Marker{}, stage_light(), engine::Transform::from_translation(light_at));
  const auto image = render_target(images, image_size);
  commands.spawn(Marker{}, stage_camera(image), camera_pose);
  return image;
}

void ensure_char_stage(engine::Commands commands,
                       engine::ResMut<engine::Assets<engine::Image>> images,
                       engine::ResMut<CharPreviewStage> stage);
void update_char_preview(
    engine::Commands commands, engine::Res<Session> session,
    std::optional<engine::Res<WorldAssets>> assets, engine::ResMut<CharPreviewStage> stage,
    engine::Res<engine::Time> time,
    engine::Query<engine::Transform&, engine::With<CharPreviewModel>> models,
    engine::Query<engine::ImageNode&, engine::With<CharPreviewImage>> image_nodes);
// Removes the stage entities and resets the stage, letting go of its image.
void cleanup_char_preview(engine::Commands commands,
                          engine::Query<engine::Entity, engine::With<CharPreviewEntity>> entities,
                          engine::ResMut<CharPreviewStage> stage);

void ensure_create_stage(engine::Commands commands,
                         engine::ResMut<engine::Assets<engine::Image>> images,
                         engine::ResMut<CreateStage> stage);
void update_create_preview(
    engine::Commands commands, engine::Res<Session> session,
    std::optional<engine::Res<WorldAssets>> assets, engine::ResMut<CreateStage> stage,
    engine::Res<engine::Time> time,
    engine::Query<engine::Transform&, engine::With<CreatePreviewModel>> models,
    engine::Query<engine::ImageNode&, engine::With<CreatePreviewImage>> image_nodes);
void cleanup_create_preview(
    engine::Commands commands,
    engine::Query<engine::Entity, engine::With<CreatePreviewEntity>> entities,
    engine::ResMut<CreateStage> stage);

}  // namespace client
