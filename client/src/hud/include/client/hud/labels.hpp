/*
 * Keeps floating text nodes in step with the world's actors: one system reads the actors' ids and
 * render targets, looks through the game camera, and writes the label nodes' layout and text in
 * place. What has to outlast a single run sits in the shared WorldLabels resource.
 */
#pragma once
// The floating name labels over the actors of the world.

#include "client/core/state.hpp"
#include "client/hud/components.hpp"
#include "client/world/actors.hpp"
#include "client/world/camera.hpp"
#include "client/world/entity_id.hpp"
#include "client/world/world_labels.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/components.hpp"
#include "engine/ui/components.hpp"
#include "engine/window/window.hpp"

namespace client {

// One floating label node, a child of the label layer.
struct WorldLabel {};

// SystemParams repeats the field types in declaration order, so a field added, moved or retyped
// here must change there too.
struct WorldLabelView {
  std::optional<engine::Res<engine::PrimaryWindow>> window;
  std::optional<engine::Res<engine::UiViewport>> viewport;
  engine::Query<const engine::Camera3d&, const engine::GlobalTransform&, engine::With<GameCamera>>
      cameras;
  engine::Query<engine::Entity, engine::With<WorldLabelLayer>> layers;
  using SystemParams =
      engine::ParamList<std::optional<engine::Res<engine::PrimaryWindow>>,
                        std::optional<engine::Res<engine::UiViewport>>,
                        engine::Query<const engine::Camera3d&, const engine::GlobalTransform&,
                                      engine::With<GameCamera>>,
                        engine::Query<engine::Entity, engine::With<WorldLabelLayer>>>;
};

// Unrevealed arrives as a flag and not as a filter, so actors carrying it are still visited.
void update_world_labels(
    engine::Commands commands, engine::Res<WorldState> world, engine::Res<Session> session,
    engine::Query<const EntityId&, const RenderTarget&, engine::Has<Unrevealed>> actors,
    engine::ResMut<WorldLabels> labels, WorldLabelView view,
    engine::Query<engine::Node&, engine::Text&, engine::With<WorldLabel>> label_nodes);

}  // namespace client
