/*
 * Declares systems that copy game state into the display's text and layout nodes. World, session,
 * target and time come in as read-only resources, and results go out through queries that pick
 * nodes by marker component. The frame-rate overlay also changes its mode resource and keeps an
 * accumulator between runs. The presented-frame counter and the server watch are optional, so
 * their systems allow for either being absent.
 */
#pragma once
// The player and target plates and the frame-rate read-out.

#include <optional>

#include "client/core/server_watch.hpp"
#include "client/core/state.hpp"
#include "client/hud/components.hpp"
#include "client/hud/plate_rules.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/time/time.hpp"
#include "engine/ui/components.hpp"

namespace client {

// Two queries hand out mutable Text, so each excludes the other's marker to keep them from
// matching the same entity. The bar and icon nodes share one Node query instead: Or selects them
// and the Has flags tell which one a row is.
void update_player_plate(
    engine::Res<WorldState> world, engine::Res<Session> session,
    engine::Query<engine::Text&, engine::With<PlayerPlateText>, engine::Without<PlayerBuffText>>
        names,
    engine::Query<engine::Text&, engine::With<PlayerBuffText>, engine::Without<PlayerPlateText>>
        buffs,
    engine::Query<engine::Node&, engine::Has<PlayerHpBar>, engine::Has<PlayerXpBar>,
                  engine::Has<BuffIconBread>, engine::Has<BuffIconCampfire>,
                  engine::Or<engine::With<PlayerHpBar>, engine::With<PlayerXpBar>,
                             engine::With<BuffIconBread>, engine::With<BuffIconCampfire>>>
        parts);

// Three of these queries write Node, so the Without filters keep them disjoint: bar_bgs leaves out
// plates, and bars leaves out both. SystemParams repeats the field types in field order, so a
// changed filter must change in both places.
struct TargetPlateNodes {
  engine::Query<engine::Node&, engine::With<TargetPlate>> plates;
  engine::Query<engine::Text&, engine::With<TargetPlateText>> titles;
  engine::Query<engine::Node&, engine::With<TargetHpBarBg>, engine::Without<TargetPlate>> bar_bgs;
  engine::Query<engine::Node&, engine::With<TargetHpBar>, engine::Without<TargetPlate>,
                engine::Without<TargetHpBarBg>>
      bars;
  using SystemParams = engine::ParamList<
      engine::Query<engine::Node&, engine::With<TargetPlate>>,
      engine::Query<engine::Text&, engine::With<TargetPlateText>>,
      engine::Query<engine::Node&, engine::With<TargetHpBarBg>, engine::Without<TargetPlate>>,
      engine::Query<engine::Node&, engine::With<TargetHpBar>, engine::Without<TargetPlate>,
                    engine::Without<TargetHpBarBg>>>;
};

void update_target_plate(engine::Res<WorldState> world, engine::Res<CurrentTarget> target,
                         TargetPlateNodes nodes);

// The frame-rate read-out counts the frames the renderer drew (PresentedFrames), so frames it
// skipped while its driver was busy do not show as frames seen.
void fps_overlay(engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                 engine::Res<engine::Time> time, engine::ResMut<FpsMode> mode,
                 engine::Local<FpsAccum> acc,
                 engine::Query<engine::Text&, engine::With<FpsText>> texts,
                 std::optional<engine::Res<engine::PresentedFrames>> presented);

// Shows the server watch's notice while it lasts.
void server_notice_system(std::optional<engine::Res<ServerWatch>> watch,
                          engine::Query<engine::Node&, engine::With<ServerNotice>> rows,
                          engine::Query<engine::Text&, engine::With<ServerNoticeText>> texts);

}  // namespace client
