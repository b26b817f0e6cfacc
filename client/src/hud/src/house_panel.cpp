/*
 * Shows a demolish button for the player's own selected house and asks for confirmation before
 * sending the request. The two ensure_ systems compare state with the existing nodes and spawn or
 * despawn to match, while the two click systems change only state and send the message. Control
 * runs from SelectedHouse to the panel, from its button to HudFlags::demolish_confirm_open, from
 * that flag to the dialog, and from the dialog back to the flag and the selection.
 */
#include "client/hud/house_panel.hpp"

#include <string>

#include "client/hud/button.hpp"
#include "client/hud/components.hpp"
#include "client/hud/display.hpp"
#include "client/hud/input.hpp"
#include "client/world/modal_overlay.hpp"
#include "client/world/scene.hpp"
#include "quorvel/messages.hpp"

namespace client {
namespace {

// Must stay half of PANEL_BUTTON_W, as spawn_panel centres the panel with it.
constexpr float PANEL_HALF_W = 85.0f;
constexpr float PANEL_BOTTOM = 96.0f;
constexpr float PANEL_BUTTON_W = 170.0f;
constexpr float PANEL_BUTTON_H = 38.0f;
constexpr float PANEL_FONT = 15.0f;
constexpr float RADIUS = 6.0f;
constexpr float DIALOG_ALPHA = 0.6f;
constexpr float DIALOG_GAP = 10.0f;
constexpr float TITLE_FONT = 24.0f;
constexpr float REFUND_FONT = 14.0f;
constexpr float REFUND_ALPHA = 0.75f;
constexpr HudButtonStyle DIALOG_BUTTON{220.0f, 40.0f, 16.0f, RADIUS};

// Changes only the letters A to Z; other bytes, including those of multi-byte characters, pass
// through as they are.
std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void spawn_panel(engine::Commands& commands, const quorvel::HouseSnapshot& house) {
  engine::Node n;
  n.position_type = engine::PositionType::Absolute;
  n.left = engine::Val::percent(50);
  // Pulls the panel back by half its width from the middle: in a parent 1000 wide it starts at 415
  // and ends at 585.
  n.margin.left = engine::Val::px(-PANEL_HALF_W);
  n.bottom = engine::Val::px(PANEL_BOTTOM);
  engine::Node b;
  b.width = engine::Val::px(PANEL_BUTTON_W);
  b.height = engine::Val::px(PANEL_BUTTON_H);
  b.border = engine::UiRect::all(engine::Val::px(1));
  b.justify_content = engine::JustifyContent::Center;
  b.align_items = engine::AlignItems::Center;
  std::string label = "Demolish " + std::string(house_kind_name(house.kind));
  // The tile is stored with the panel so that ensure_house_panel can tell which house it was built
  // for; the label is not updated afterwards.
  commands.spawn(std::move(n), HousePanel{{house.tx, house.ty}}, GameEntity{})
      .with_children([&](engine::ChildBuilder& root) {
        root.spawn(std::move(b), DemolishButton{}, BlocksClicks{}, engine::Interaction::None,
                   engine::NodeBorderColor{hud_colour::FRAME}, engine::BorderRadius::all(RADIUS),
                   engine::BackgroundColor{hud_colour::BUTTON})
            .with_children([&](engine::ChildBuilder& c) {
              c.spawn(engine::Node{},
                      engine::Text{std::move(label), PANEL_FONT, hud_colour::LIGHT_TEXT});
            });
      });
}

}  // namespace

std::string_view house_kind_name(quorvel::HouseKind kind) {
  switch (kind) {
    case quorvel::HouseKind::House:
      return "House";
    case quorvel::HouseKind::Chapel:
      return "Chapel";
    case quorvel::HouseKind::Tavern:
      return "Tavern";
  }
  // Reached for a value that is none of the listed kinds.
  return "House";
}

// Returns a pointer into the snapshot, valid only as long as its list of houses is left unchanged.
// Null means that no house has this tile.
const quorvel::HouseSnapshot* house_on(const quorvel::WorldSnapshot& snapshot, Tile tile) {
  for (const auto& h : snapshot.houses)
    if (h.tx == tile.first && h.ty == tile.second) return &h;
  return nullptr;
}

// Null covers three cases: nothing selected, no house on the selected tile, or a house whose owner
// does not match the session's account.
const quorvel::HouseSnapshot* own_selected_house(const SelectedHouse& selected,
                                                 const quorvel::WorldSnapshot& snapshot,
                                                 const Session& session) {
  if (!selected.tile) return nullptr;
  const quorvel::HouseSnapshot* h = house_on(snapshot, *selected.tile);
  return h && ascii_iequal(h->owner, session.account) ? h : nullptr;
}

void ensure_house_panel(engine::Commands commands, engine::ResMut<SelectedHouse> selected,
                        engine::Res<WorldState> world, engine::Res<Session> session,
                        engine::Query<engine::Entity, const HousePanel&> panels) {
  // Drops a selection whose house has left the snapshot before the owner check below. A selected
  // house of another player stays selected but gets no panel.
  const auto& snapshot = world->snapshot;
  if (const auto& tile = selected.read().tile; tile && !house_on(snapshot, *tile))
    selected->tile.reset();
  const quorvel::HouseSnapshot* own = own_selected_house(selected.read(), snapshot, *session);
  bool shown = false;
  // Keeps the first panel that fits the selected own house and despawns the rest. Going from one
  // own house to another therefore removes the old panel and spawns a new one in the same run.
  for (auto [e, panel] : panels) {
    // A panel left from another own house would name the wrong kind.
    if (own && panel.tile == Tile{own->tx, own->ty} && !shown) {
      shown = true;
      continue;
    }
    commands.entity(e).despawn();
  }
  if (own && !shown) spawn_panel(commands, *own);
}

void house_panel_system(engine::Query<const engine::Interaction&, engine::With<DemolishButton>,
                                      engine::Changed<engine::Interaction>>
                            buttons,
                        engine::Res<SelectedHouse> selected, engine::Res<WorldState> world,
                        engine::Res<Session> session, engine::ResMut<HudFlags> flags) {
  for (const engine::Interaction& i : buttons) {
    if (i != engine::Interaction::Pressed) continue;
    // Checked against the current selection and snapshot, as either may have changed since the
    // panel was spawned.
    if (own_selected_house(*selected, world->snapshot, *session))
      flags->demolish_confirm_open = true;
  }
}

void ensure_demolish_confirm(
    engine::Commands commands, engine::Res<HudFlags> flags, engine::Res<SelectedHouse> selected,
    engine::Res<WorldState> world,
    engine::Query<engine::Entity, engine::With<DemolishConfirmRoot>> roots) {
  // Acts only when the flag and the dialog disagree, so an open dialog is not rebuilt and its
  // title stays as first written.
  const bool exists = !roots.is_empty();
  if (flags->demolish_confirm_open && !exists) {
    // The title is "Demolish this chapel?" for a chapel, and falls back to "house" when the
    // selection or its house is gone.
    const quorvel::HouseSnapshot* house =
        selected->tile ? house_on(world->snapshot, *selected->tile) : nullptr;
    const std::string title =
        "Demolish this " +
        (house ? ascii_lowered(house_kind_name(house->kind)) : std::string("house")) + "?";
    // The backdrop swallows clicks: a click through it could select another house, and
    // "Demolish" would then pull down one the title does not name.
    spawn_modal_overlay(commands, DIALOG_GAP, DIALOG_ALPHA)
        .insert(DemolishConfirmRoot{})
        .with_children([&](engine::ChildBuilder& b) {
          b.spawn(engine::Node{}, engine::Text{title, TITLE_FONT, hud_colour::LIGHT_TEXT});
          b.spawn(engine::Node{}, engine::Text{std::string(DEMOLISH_REFUND_TEXT), REFUND_FONT,
                                               hud_colour::text_rank(REFUND_ALPHA)});
          spawn_hud_button(b, DIALOG_BUTTON, "Demolish", DemolishAction::Confirm);
          spawn_hud_button(b, DIALOG_BUTTON, "Cancel", DemolishAction::Cancel);
        });
  } else if (!flags->demolish_confirm_open && exists) {
    // Both answers end here, since demolish_confirm_system only lowers the flag and leaves the
    // nodes to this branch.
    for (const engine::Entity e : roots) commands.entity(e).despawn();
  }
}

void demolish_confirm_system(engine::Query<const engine::Interaction&, const DemolishAction&,
                                           engine::Changed<engine::Interaction>>
                                 buttons,
                             engine::ResMut<HudFlags> flags, engine::ResMut<SelectedHouse> selected,
                             engine::ResMut<NetClient> net) {
  for (auto [interaction, action] : buttons) {
    if (interaction != engine::Interaction::Pressed) continue;
    if (action == DemolishAction::Confirm) {
      // The tile has to be read before the reset below. With no selection nothing is sent, yet the
      // dialog still closes.
      if (const auto tile = selected.read().tile)
        net->send(quorvel::ClientMessage::DemolishHouse{tile->first, tile->second});
      // Clearing the selection makes ensure_house_panel remove the panel without waiting for the
      // server to drop the house. Cancel skips this, so the panel stays and the player can ask
      // again.
      selected->tile.reset();
    }
    flags->demolish_confirm_open = false;
  }
}

}  // namespace client
