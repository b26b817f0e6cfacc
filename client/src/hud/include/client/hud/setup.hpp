#pragma once
// Building the in-game display tree on entering the world, resetting the display's state on
// leaving it, and loading icons that name their picture by path.

#include <optional>

#include "client/core/state.hpp"
#include "client/hud/components.hpp"
#include "client/hud/hud_types.hpp"
#include "client/hud/paperdoll.hpp"
#include "client/world/camera.hpp"
#include "client/world/movement.hpp"
#include "client/world/scene.hpp"
#include "client/world/world_labels.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/components.hpp"

namespace client {

void setup_hud(engine::Commands commands, std::optional<engine::ResMut<engine::AssetServer>> assets,
               engine::ResMut<engine::UiScale> scale);

// Spawns the action bar row with its five slots under the display root.
void spawn_actionbar(engine::ChildBuilder& root, engine::AssetServer* assets);

struct HudResetTargets {
  engine::ResMut<HudFlags> flags;
  engine::ResMut<HeldItem> held;
  engine::ResMut<WorldLabels> labels;
  engine::ResMut<ChatLog> chat_log;
  engine::ResMut<ChatExtras> chat_extras;
  engine::ResMut<CurrentTarget> target;
  engine::ResMut<KeyboardCaptured> captured;
  engine::ResMut<TextFocus> focus;
  engine::ResMut<AdminState> admin;
  engine::ResMut<PaperdollStage> paperdoll;
  using SystemParams =
      engine::ParamList<engine::ResMut<HudFlags>, engine::ResMut<HeldItem>,
                        engine::ResMut<WorldLabels>, engine::ResMut<ChatLog>,
                        engine::ResMut<ChatExtras>, engine::ResMut<CurrentTarget>,
                        engine::ResMut<KeyboardCaptured>, engine::ResMut<TextFocus>,
                        engine::ResMut<AdminState>, engine::ResMut<PaperdollStage>>;
};

void teardown_hud(engine::ResMut<engine::UiScale> scale, engine::ResMut<CharView> view,
                  HudResetTargets reset);

void apply_icon_paths(engine::Query<const IconPath&, engine::ImageNode&> icons,
                      std::optional<engine::ResMut<engine::AssetServer>> assets);

}  // namespace client
