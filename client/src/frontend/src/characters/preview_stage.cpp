/*
 * Shows a slowly turning 3D model inside a menu by rendering it to an image that the screen's
 * image node displays. The character and creation screens each have a stage resource holding the
 * image, the model, the spin angle and what is shown; the templates do the work for both. An
 * ensure system sets up the stage once, then the update system hands out the image, rebuilds the
 * model when its subject changes and turns it. Cleanup removes the entities and resets the
 * resource, so the next visit starts afresh.
 */
#include "client/frontend/characters/preview_stage.hpp"

#include <glm/gtc/quaternion.hpp>

#include "client/world/actor.hpp"
#include "client/world/looks.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/render/components.hpp"

namespace client {
namespace {

// Where one stage stands; the two stages lie 100 units apart on each axis, far off the island.
struct StagePlace {
  // Where the model is placed; the other positions are absolute too, so moving a stage means
  // shifting all four.
  glm::vec3 origin;
  glm::vec3 light;
  glm::vec3 camera;
  glm::vec3 look_at;
  std::uint32_t image_size;
};

// Measured from the origin, the light is at (4, 8, 6) and the camera at (0, 1.8, 3.4), looking at
// a point 0.85 up. The second stage uses the same offsets, so both screens frame the model alike.
constexpr StagePlace CHAR_STAGE{{600.0f, 0.0f, -600.0f},
                                {604.0f, 8.0f, -594.0f},
                                {600.0f, 1.8f, -596.6f},
                                {600.0f, 0.85f, -600.0f},
                                CHAR_STAGE_IMAGE_SIZE};
constexpr StagePlace CREATE_STAGE{{700.0f, 0.0f, -700.0f},
                                  {704.0f, 8.0f, -694.0f},
                                  {700.0f, 1.8f, -696.6f},
                                  {700.0f, 0.85f, -700.0f},
                                  CREATE_STAGE_IMAGE_SIZE};

// The angle is in radians about the vertical axis and gives the whole rotation, not a step to add
// to the last one.
glm::quat spin_rotation(float spin) {
  return glm::angleAxis(spin, glm::vec3(0.0f, 1.0f, 0.0f));
}

template <class Marker, class Stage>
void ensure_stage(const StagePlace& place, engine::Commands& commands,
                  engine::Assets<engine::Image>& images, Stage& stage) {
  // A held image means that the rig already stands; a second one would add another camera and
  // light.
  if (stage.image) return;
  const auto image = spawn_stage_rig<Marker>(commands, images, place.image_size, place.light,
                                             engine::Transform::from_translation(place.camera)
                                                 .looking_at(place.look_at, {0.0f, 1.0f, 0.0f}));
  stage.image = image;
}

// Points every image node of the screen at the stage image, touching only those that differ.
template <class ImageNodes, class Stage>
void point_images(const Stage& stage, ImageNodes& nodes) {
  // Image nodes stay blank until the stage has its image.
  if (!stage.image) return;
  for (auto node : nodes)
    if (node.read().image != *stage.image) node->image = *stage.image;
}

// Despawns the old model and spawns the new one, turned by the running spin.
template <class Marker, class ModelMarker, class Stage>
void build_model(const StagePlace& place, engine::Commands& commands, Stage& stage,
                 const WorldAssets& assets, const std::string& class_name,
                 const quorvel::CharLook& look, const quorvel::EquipmentMap* equipment) {
  // The stage keeps a single model handle, so the old model is despawned before that handle is
  // overwritten.
  if (stage.model) commands.entity(*stage.model).despawn();
  const auto [scene, clips] = assets.hero_for(class_name, look.body);
  engine::Transform t = engine::Transform::from_translation(place.origin);
  // Starting from the running angle lets a newly chosen character continue the turn instead of
  // jumping back to the front.
  t.rotation = spin_rotation(stage.spin);
  t.scale = glm::vec3(PREVIEW_MODEL_SCALE);
  // `Marker` lets the cleanup find the model with the rest of the stage, while `ModelMarker` picks
  // it out for the turning query.
  auto model = commands.spawn(Marker{}, ModelMarker{}, engine::SceneRoot{scene}, Look::from(look),
                              AnimClips{clips}, AnimCtl{}, Moving{}, GearAttach{}, t,
                              engine::Visibility::Inherited);
  if (equipment) model.insert(PreviewEquipment{*equipment});
  stage.model = model.id();
}

// Scaling by the frame time makes the speed independent of the frame rate: two frames of 0.01 s
// turn the model as far as one of 0.02 s. The angle advances even with no model present.
template <class Models, class Stage>
void turn_model(Stage& stage, float delta_secs, Models& models) {
  stage.spin += delta_secs * PREVIEW_SPIN_SPEED;
  if (!stage.model) return;
  // The lookup can miss a model whose spawn command has not been applied yet; it already has its
  // rotation from `build_model`.
  if (auto t = models.get(*stage.model)) (*t)->rotation = spin_rotation(stage.spin);
}

// The stage's image goes with its last holders: the stage's handle, the camera and the screen's
// image node, which all leave in the same state change.
template <class Entities, class Stage>
void cleanup_stage(engine::Commands& commands, Entities& entities, Stage& stage) {
  for (engine::Entity e : entities) commands.entity(e).despawn();
  // Without the reset, the next visit would find an image still held and skip the rig, and would
  // try to despawn a model that is already gone.
  stage = Stage{};
}

}  // namespace

engine::Camera3d stage_camera(engine::Handle<engine::Image> image) {
  engine::Camera3d camera;
  camera.target = image;
  camera.order = 0;
  camera.is_active = true;
  camera.clear_color = STAGE_CLEAR;
  return camera;
}

engine::Handle<engine::Image> render_target(engine::Assets<engine::Image>& images,
                                            std::uint32_t size) {
  engine::Image image = engine::Image::new_render_target(size, size);
  image.srgb = true;
  return images.add(std::move(image));
}

void ensure_char_stage(engine::Commands commands,
                       engine::ResMut<engine::Assets<engine::Image>> images,
                       engine::ResMut<CharPreviewStage> stage) {
  if (stage.read().image) return;
  ensure_stage<CharPreviewEntity>(CHAR_STAGE, commands, *images, *stage);
}

void update_char_preview(
    engine::Commands commands, engine::Res<Session> session,
    std::optional<engine::Res<WorldAssets>> assets, engine::ResMut<CharPreviewStage> stage,
    engine::Res<engine::Time> time,
    engine::Query<engine::Transform&, engine::With<CharPreviewModel>> models,
    engine::Query<engine::ImageNode&, engine::With<CharPreviewImage>> image_nodes) {
  CharPreviewStage& s = *stage;
  point_images(s, image_nodes);

  // The index alone is not enough, since a new list can put another character in the same place:
  // going from (1, 4) to (1, 5) rebuilds the model although index 1 is still selected.
  const std::pair<std::ptrdiff_t, std::uint64_t> key{session->selected, session->characters_rev};
  if (s.shown_for != key) {
    const quorvel::CharacterSummary* entry = selected_character(*session);
    // Removing the model needs no assets, so an emptied selection clears the preview even before
    // they are loaded.
    if (!entry) {
      s.shown_for = key;
      if (s.model) commands.entity(*s.model).despawn();
      s.model.reset();
    } else if (assets) {
      // The key is stored only once the assets exist. Until then it keeps differing, and the build
      // is tried again each frame.
      s.shown_for = key;
      build_model<CharPreviewEntity, CharPreviewModel>(
          CHAR_STAGE, commands, s, **assets, entry->class_name, entry->look, &entry->equipment);
    }
  }

  turn_model(s, time->delta_secs(), models);
}

void cleanup_char_preview(engine::Commands commands,
                          engine::Query<engine::Entity, engine::With<CharPreviewEntity>> entities,
                          engine::ResMut<CharPreviewStage> stage) {
  cleanup_stage(commands, entities, *stage);
}

void ensure_create_stage(engine::Commands commands,
                         engine::ResMut<engine::Assets<engine::Image>> images,
                         engine::ResMut<CreateStage> stage) {
  if (stage.read().image) return;
  ensure_stage<CreatePreviewEntity>(CREATE_STAGE, commands, *images, *stage);
}

void update_create_preview(
    engine::Commands commands, engine::Res<Session> session,
    std::optional<engine::Res<WorldAssets>> assets, engine::ResMut<CreateStage> stage,
    engine::Res<engine::Time> time,
    engine::Query<engine::Transform&, engine::With<CreatePreviewModel>> models,
    engine::Query<engine::ImageNode&, engine::With<CreatePreviewImage>> image_nodes) {
  CreateStage& s = *stage;
  point_images(s, image_nodes);

  // Compared field by field: the four part texts, both colours on their bits, and the class.
  const bool same = s.shown_for && same_look(s.shown_for->first, session->create_look) &&
                    s.shown_for->second == session->create_class;
  // While the assets are absent nothing is recorded, so the chosen look is built as soon as they
  // arrive.
  if (!same && assets) {
    s.shown_for.emplace(session->create_look, session->create_class);
    // A character still being created has no equipment to show, hence the null pointer.
    build_model<CreatePreviewEntity, CreatePreviewModel>(
        CREATE_STAGE, commands, s, **assets, session->create_class, session->create_look, nullptr);
  }

  turn_model(s, time->delta_secs(), models);
}

void cleanup_create_preview(
    engine::Commands commands,
    engine::Query<engine::Entity, engine::With<CreatePreviewEntity>> entities,
    engine::ResMut<CreateStage> stage) {
  cleanup_stage(commands, entities, *stage);
}

}  // namespace client
