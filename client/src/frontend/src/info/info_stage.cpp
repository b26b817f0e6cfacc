/*
 * Puts the picked mob, class, house or model file on a small 3D stage and aims a camera at it.
 * ensure_info_stage builds the rig once the assets are there, then calls refresh_stage, which
 * swaps the shown model for the one stage_scene_for chooses. InfoStage carries the state between
 * calls: the rendered image and the entity of the current model. Mobs, classes and houses have
 * fixed camera poses, while a browsed model follows the orbit values in ModelBrowser.
 */
#include "client/frontend/info/info_stage.hpp"

#include <string>

#include "client/frontend/characters/preview_stage.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/render/components.hpp"

namespace client {
namespace {

constexpr glm::vec3 UP{0.0f, 1.0f, 0.0f};
// The stage stands around x 600, z 600, so the light is 4 units to the side, 8 up and 6 towards
// the cameras.
constexpr glm::vec3 LIGHT_AT{604.0f, 8.0f, 606.0f};

engine::Transform look(glm::vec3 eye, glm::vec3 target) {
  return engine::Transform::from_translation(eye).looking_at(target, UP);
}

engine::Transform character_pose() {
  return look({600.0f, 1.8f, 603.4f}, {600.0f, 0.85f, 600.0f});
}
// Stands 12 units back and 6 up, against 3.4 back and 1.8 up for a character, so that a building
// fits in the picture.
engine::Transform house_pose() {
  return look({600.0f, 6.0f, 612.0f}, {600.0f, 0.6f, 600.0f});
}

}  // namespace

// Differs from info_camera_pose only for a browsed model: it needs no ModelBrowser and uses a
// fixed pose 4 units in front of the stage.
engine::Transform info_camera_first_pose(const std::optional<InfoPick>& pick) {
  if (pick && pick->as<InfoPick::Models>())
    return look({600.0f, 2.0f, 604.0f}, {600.0f, 0.8f, 600.0f});
  if (pick && pick->as<InfoPick::House>()) return house_pose();
  return character_pose();
}

engine::Transform info_camera_pose(const std::optional<InfoPick>& pick,
                                   const ModelBrowser& browser) {
  if (pick && pick->as<InfoPick::Models>())
    return orbit_transform(browser.yaw, browser.distance, browser.pan);
  if (pick && pick->as<InfoPick::House>()) return house_pose();
  return character_pose();
}

// Returns nothing when the pick cannot be shown, and refresh_stage then leaves the stage empty.
std::optional<StageScene> stage_scene_for(const InfoPick& pick, const WorldAssets& assets,
                                          engine::AssetServer& server,
                                          const ModelBrowser& browser) {
  const engine::Transform centre = engine::Transform::from_translation(STAGE_CENTRE);
  if (const auto* m = pick.as<InfoPick::Models>()) {
    // The pick holds only an index into the list of models, which a rescan can shorten, so it is
    // checked before use.
    if (m->index >= browser.models.size()) return std::nullopt;
    // The "#Scene0" suffix selects the first scene inside the glTF file.
    const std::string path = "models/" + browser.models[m->index].path + "#Scene0";
    // Only browsed models take the grip's transform; the other kinds stand at the stage centre.
    return StageScene{server.load<engine::Scene>(path), stage_model_transform(browser.grip)};
  }
  if (const auto* k = pick.as<InfoPick::Mob>())
    return StageScene{assets.mob_scene_for(k->kind), centre};
  if (const auto* c = pick.as<InfoPick::Class>()) {
    // Any class other than Priest and Rogue is shown with the player model.
    const SceneHandle scene = c->name == "Priest"  ? assets.priest_model
                              : c->name == "Rogue" ? assets.rogue_model
                                                   : assets.player_model;
    return StageScene{scene, centre};
  }
  if (const auto* h = pick.as<InfoPick::House>()) {
    const SceneHandle scene = h->kind == quorvel::HouseKind::Chapel   ? assets.chapel_scene
                              : h->kind == quorvel::HouseKind::Tavern ? assets.tavern_scene
                                                                      : assets.house_scene;
    return StageScene{scene, centre};
  }
  return std::nullopt;
}

// Can be called again for each new pick. The old model is removed first, so at most one is tracked
// in stage.model, and no pick or no scene simply leaves the stage bare with the camera where it
// was.
void refresh_stage(engine::Commands& commands, InfoStage& stage, const WorldAssets& assets,
                   engine::AssetServer& server, const ModelBrowser& browser,
                   const std::optional<InfoPick>& pick, std::optional<engine::Entity> camera) {
  if (stage.model) {
    commands.entity(*stage.model).despawn();
    stage.model.reset();
  }
  if (!pick) return;
  const auto shown = stage_scene_for(*pick, assets, server, browser);
  if (!shown) return;
  stage.model = commands
                    .spawn(InfoStageEntity{}, engine::SceneRoot{shown->scene}, shown->transform,
                           engine::Visibility::Inherited)
                    .id();
  // The camera is optional: without one the model still appears, and only the pose is skipped.
  if (camera) commands.entity(*camera).insert(info_camera_pose(pick, browser));
}

void ensure_info_stage(engine::Commands commands, std::optional<engine::Res<WorldAssets>> assets,
                       std::optional<engine::ResMut<engine::AssetServer>> server,
                       engine::Res<ModelBrowser> browser, engine::Res<InfoState> state,
                       engine::ResMut<engine::Assets<engine::Image>> images,
                       engine::ResMut<InfoStage> stage, StageCameraQuery cameras) {
  // Runs every frame on this screen but does its work once: a stored image means that the rig
  // exists. Until both the assets and the asset server are present it just tries again next frame.
  if (stage.read().image || !assets || !server) return;

  const auto image = spawn_stage_rig<InfoStageEntity>(
      commands, *images, INFO_STAGE_IMAGE_SIZE, LIGHT_AT, info_camera_first_pose(state->pick));
  stage->image = image;

  // One camera is enough, so the loop stops at the first match; with no match the value stays
  // empty and refresh_stage moves nothing.
  std::optional<engine::Entity> first_camera;
  for (const engine::Entity e : cameras) {
    first_camera = e;
    break;
  }
  refresh_stage(commands, *stage, **assets, **server, *browser, state->pick, first_camera);
}

}  // namespace client
