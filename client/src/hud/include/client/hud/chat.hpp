/*
 * Connects the chat panel's nodes to the log, the keyboard and the wheel. Typed text goes through
 * the input system, which can change the display flags, focus, keyboard capture and network client
 * together. The scroll system writes the log's scroll position, and the scrollbar system only
 * reads it to lay out the track and thumb.
 */
#pragma once
// The chat panel's systems: the log's line nodes, the input bar, wheel scrolling and the scrollbar.

#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/core/text_field.hpp"
#include "client/hud/components.hpp"
#include "client/hud/hud_types.hpp"
#include "client/world/movement.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/components.hpp"

namespace client {

// One line node of the chat log.
struct ChatLine {};

// Both queries yield bare entities with no text access, so lines can change only through
// `commands`.
void update_chat_log(engine::Commands commands, engine::Res<ChatLog> log,
                     engine::Query<engine::Entity, engine::With<ChatLogText>> log_nodes,
                     engine::Query<engine::Entity, engine::With<ChatLine>> lines);

// Bundles the resources the input system may write into one parameter; `SystemParams` lists the
// field types in field order, so change both together.
struct ChatInputTargets {
  engine::ResMut<HudFlags> flags;
  engine::ResMut<TextFocus> focus;
  // `game_field_capture` also takes this resource mutably, so this system is not its only writer.
  engine::ResMut<KeyboardCaptured> captured;
  engine::ResMut<NetClient> net;
  using SystemParams =
      engine::ParamList<engine::ResMut<HudFlags>, engine::ResMut<TextFocus>,
                        engine::ResMut<KeyboardCaptured>, engine::ResMut<NetClient>>;
};

// `fields` has no marker filter and matches every `TextField`, not just the chat's.
void chat_input_system(engine::MessageReader<engine::KeyboardInput> keys, ChatInputTargets out,
                       engine::Query<TextField&> fields,
                       engine::Query<engine::Entity, engine::Node&, engine::With<ChatBar>> bars,
                       engine::Query<engine::Text&, engine::With<ChatInputText>> input_texts);

// Keeps the end of the input bar's line, where the next character goes, in view.
void chat_input_scroll_system(
    engine::Query<engine::ScrollPosition&, const engine::ComputedNode&, engine::With<ChatBar>>
        bars);

void chat_scroll_system(
    engine::MessageReader<engine::MouseWheel> wheel, engine::Res<HudFlags> flags,
    engine::ResMut<ChatPinned> pinned,
    engine::Query<const engine::Interaction&, engine::With<ChatBox>> boxes,
    engine::Query<engine::ScrollPosition&, const engine::ComputedNode&, engine::With<ChatLogText>>
        logs);

// The paired `Without` filters keep `tracks` and `thumbs` disjoint, so no `Node` is reachable
// mutably through both queries.
void chat_scrollbar_system(
    engine::Res<HudFlags> flags,
    engine::Query<const engine::Interaction&, engine::With<ChatBox>> boxes,
    engine::Query<const engine::ScrollPosition&, const engine::ComputedNode&,
                  engine::With<ChatLogText>>
        logs,
    engine::Query<engine::Node&, const engine::ComputedNode&, engine::With<ChatScrollTrack>,
                  engine::Without<ChatScrollThumb>>
        tracks,
    engine::Query<engine::Node&, engine::With<ChatScrollThumb>, engine::Without<ChatScrollTrack>>
        thumbs);

}  // namespace client
