#pragma once
// The display's input: whether the pointer is over a node that swallows clicks, the round
// buttons, world clicks on vendors, corpses, houses and the trade chest, the display's keys with
// Escape's order, and whether a text field owns the keyboard.

#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/core/text_field.hpp"
#include "client/hud/components.hpp"
#include "client/hud/hud_types.hpp"
#include "client/world/actors.hpp"
#include "client/world/camera.hpp"
#include "client/world/movement.hpp"
#include "client/world/picking.hpp"
#include "client/world/placing_deed.hpp"
#include "client/world/ui_hovered.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/components.hpp"
#include "quorvel/messages.hpp"

namespace client {

// ASCII letters compared without case; other bytes exactly.
bool ascii_iequal(std::string_view a, std::string_view b);

// What a world click on `pick` does from the player at `player` (none: not in the world): the
// flags it sets and the request it sends.
std::optional<quorvel::ClientMessage> world_click(const PickResult& pick,
                                                  std::optional<glm::vec2> player,
                                                  const Session& session,
                                                  const quorvel::WorldSnapshot& snapshot,
                                                  HudFlags& flags, VendorUi& vendor_ui);

// One Escape press: closes the topmost open thing, else clears the target (the request to send
// is returned), else toggles the pause menu.
std::optional<quorvel::ClientMessage> escape_press(HudFlags& flags, CharView& view,
                                                   CurrentTarget& target);

void ui_hover_system(engine::Query<const engine::Interaction&, engine::With<BlocksClicks>> nodes,
                     engine::ResMut<UiHovered> hovered);

struct HudInputWorld {
  engine::Res<PickResult> pick;
  engine::Res<Session> session;
  engine::Res<WorldState> world;
  engine::Res<PlacingDeed> placing;
  engine::Res<KeyboardCaptured> captured;
  engine::Res<engine::ButtonInput<engine::KeyCode>> keys;
  using SystemParams =
      engine::ParamList<engine::Res<PickResult>, engine::Res<Session>, engine::Res<WorldState>,
                        engine::Res<PlacingDeed>, engine::Res<KeyboardCaptured>,
                        engine::Res<engine::ButtonInput<engine::KeyCode>>>;
};

void hud_input_system(engine::Query<const engine::Interaction&, const CircleButton&,
                                    engine::Changed<engine::Interaction>>
                          round,
                      engine::Query<const EntityId&, const RenderTarget&> actors, HudInputWorld in,
                      engine::ResMut<HudFlags> flags, engine::ResMut<VendorUi> vendor_ui,
                      engine::ResMut<CurrentTarget> target, engine::ResMut<CharView> view,
                      engine::ResMut<NetClient> net);

void game_field_capture(engine::Res<TextFocus> focus,
                        engine::Query<engine::Entity, engine::With<TextField>> fields,
                        engine::Query<engine::Entity, engine::With<ChatBar>> chat_bars,
                        engine::Res<HudFlags> flags, engine::ResMut<KeyboardCaptured> captured);

}  // namespace client
