#pragma once
// The game info screen: tabs of monsters, classes and buildings with their numbers from the shared
// rules, each with a turning picture on the stage, and the Models tab of the model browser.

#include <cstdint>
#include <optional>
#include <string>

#include "client/core/state.hpp"
#include "client/core/text_field.hpp"
#include "client/frontend/info/info_pages.hpp"
#include "client/frontend/model_browser/model_browser.hpp"
#include "client/frontend/widgets/menu_actions.hpp"
#include "client/world/world_assets.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"
#include "engine/ui/components.hpp"

namespace client {

// What a page was last built for; an equal key means the page is current.
struct InfoPageKey {
  std::uint8_t tab = 0;
  std::optional<InfoPick> pick;
  bool has_image = false;
  std::string filter;
  bool operator==(const InfoPageKey&) const = default;
};

struct InfoState {
  std::optional<InfoPick> pick;
  std::optional<InfoPageKey> shown_for;  // none: the page was never built (or must be rebuilt)
  float yaw = 0.0f;                      // the stage model's turn on every tab but Models
  std::uint8_t tab = INFO_TAB_MOBS;
};

struct InfoTabButton {
  std::uint8_t tab = 0;
};
struct InfoEntryButton {
  InfoPick pick;
};
// The node under which the page is built.
struct InfoContent {};

// The first pick of a tab when none is set, after dropping a model pick that left the list.
void settle_info_pick(InfoState& state, std::size_t model_count);

// Builds the page of `state.tab` under `content`.
void build_info_content(engine::Commands& commands, engine::Entity content, const InfoState& state,
                        const InfoStage& stage, const ModelBrowser& browser,
                        const std::string& filter);

void setup_info(engine::Commands commands, engine::ResMut<ModelBrowser> browser);

struct InfoPresses {
  using SystemParams = engine::ParamList<PressedQuery<InfoTabButton>, PressedQuery<InfoEntryButton>,
                                         PressedQuery<InfoRotateButton>>;
  PressedQuery<InfoTabButton> tabs;
  PressedQuery<InfoEntryButton> entries;
  PressedQuery<InfoRotateButton> rotates;
};

using FilterFieldQuery = engine::Query<const TextField&, engine::With<ModelFilter>>;
using FilterRowQuery = engine::Query<engine::Node&, engine::With<ModelFilterRow>>;

struct InfoEnv {
  using SystemParams =
      engine::ParamList<FilterFieldQuery, FilterRowQuery, std::optional<engine::Res<WorldAssets>>,
                        std::optional<engine::ResMut<engine::AssetServer>>,
                        engine::ResMut<ModelBrowser>>;
  FilterFieldQuery filter_fields;
  FilterRowQuery filter_rows;
  std::optional<engine::Res<WorldAssets>> assets;
  std::optional<engine::ResMut<engine::AssetServer>> server;
  engine::ResMut<ModelBrowser> browser;
};

using StageTransformQuery = engine::Query<engine::Transform&, engine::With<InfoStageEntity>>;
using StageCameraQuery =
    engine::Query<engine::Entity, engine::With<InfoStageEntity>, engine::With<engine::Camera3d>>;

void update_info(engine::Commands commands, MenuActionQuery buttons, InfoPresses presses,
                 engine::Query<const InfoTabButton&, engine::BackgroundColor&> tab_colours,
                 engine::Query<engine::Entity, engine::Node&, engine::With<InfoContent>> contents,
                 engine::ResMut<InfoState> state, engine::ResMut<InfoStage> stage, InfoEnv env,
                 engine::ResMut<engine::NextState<AppState>> next,
                 std::optional<engine::Res<engine::Time>> time,
                 StageTransformQuery stage_transforms, StageCameraQuery stage_cameras);

// Letting go of the stage's handle frees its image once the camera and image node went too.
void cleanup_info(engine::Commands commands,
                  engine::Query<engine::Entity, engine::With<InfoStageEntity>> stage_entities,
                  engine::ResMut<InfoStage> stage, engine::ResMut<InfoState> state,
                  engine::ResMut<ModelBrowser> browser);

}  // namespace client
