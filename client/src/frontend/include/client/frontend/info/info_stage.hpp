#pragma once
// The info screen's stage: a point light, a camera rendering into a square image, and the model of
// the current pick, standing at (600, 0, 600) outside the island.

#include <optional>

#include "client/frontend/info/info.hpp"
#include "client/frontend/model_browser/model_browser.hpp"
#include "client/world/world_assets.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/ecs.hpp"

namespace client {

inline constexpr std::uint32_t INFO_STAGE_IMAGE_SIZE = 300;

// The camera's pose for a pick before the first refresh, and after each refresh (the Models pick
// takes the orbit pose there).
engine::Transform info_camera_first_pose(const std::optional<InfoPick>& pick);
engine::Transform info_camera_pose(const std::optional<InfoPick>& pick,
                                   const ModelBrowser& browser);

// The scene a pick shows, with the model's transform; none for no pick or a model index outside
// the list. A model pick loads its file through the server.
struct StageScene {
  SceneHandle scene;
  engine::Transform transform;
};
std::optional<StageScene> stage_scene_for(const InfoPick& pick, const WorldAssets& assets,
                                          engine::AssetServer& server, const ModelBrowser& browser);

// Replaces the stage model for the pick and, with a camera, places it.
void refresh_stage(engine::Commands& commands, InfoStage& stage, const WorldAssets& assets,
                   engine::AssetServer& server, const ModelBrowser& browser,
                   const std::optional<InfoPick>& pick, std::optional<engine::Entity> camera);

void ensure_info_stage(engine::Commands commands, std::optional<engine::Res<WorldAssets>> assets,
                       std::optional<engine::ResMut<engine::AssetServer>> server,
                       engine::Res<ModelBrowser> browser, engine::Res<InfoState> state,
                       engine::ResMut<engine::Assets<engine::Image>> images,
                       engine::ResMut<InfoStage> stage, StageCameraQuery cameras);

}  // namespace client
