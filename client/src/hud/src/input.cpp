/*
 * Turns round-button presses, picked world entities and shortcut keys into HUD flag changes and
 * messages for the server. hud_input_system works on copies of the shared resources and hands them
 * to world_click and escape_press, which edit them and may return one message. It then writes back
 * what differs and sends the queued messages last. ui_hover_system and game_field_capture publish
 * two shared answers: whether the pointer is on a click-blocking node, and whether typing has
 * claimed the keyboard.
 */
#include "client/hud/input.hpp"

#include <glm/geometric.hpp>

#include "client/hud/windows.hpp"

namespace client {
namespace {

// Folds only A to Z, so digits, punctuation and non-ASCII bytes pass through unchanged whatever
// the locale.
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// An absent player is never within reach, and a distance exactly equal to the reach still counts.
bool within(std::optional<glm::vec2> player, glm::vec2 at, float reach) {
  return player && glm::length(*player - at) <= reach;
}

}  // namespace

bool ascii_iequal(std::string_view a, std::string_view b) {
  // Unequal lengths must be ruled out first, because the loop indexes b with positions taken from
  // a.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Handles one picked entity and returns at most one message. The vendor and trade chest branches
// set their flag here at once, while the corpse and house branches only send a request and leave
// the flags alone.
std::optional<quorvel::ClientMessage> world_click(const PickResult& pick,
                                                  std::optional<glm::vec2> player,
                                                  const Session& session,
                                                  const quorvel::WorldSnapshot& snapshot,
                                                  HudFlags& flags, VendorUi& vendor_ui) {
  if (!pick.entity || !player) return std::nullopt;
  const glm::vec2 at(pick.pos.x, pick.pos.y);
  const EntityId& id = *pick.entity;
  if (const auto* npc = id.as<EntityId::Npc>()) {
    // Clicking the vendor that is already open stops here, so the tab the player chose is not
    // reset to Buy.
    if (!within(player, at, VENDOR_REACH) || flags.vendor == npc->id) return std::nullopt;
    flags.vendor = npc->id;
    vendor_ui.tab = VendorTab::Buy;
    return quorvel::ClientMessage{quorvel::client_messages::OpenVendor{npc->id}};
  }
  if (const auto* corpse = id.as<EntityId::Corpse>()) {
    if (!within(player, at, CORPSE_REACH)) return std::nullopt;
    return quorvel::ClientMessage{quorvel::client_messages::LootCorpse{corpse->id}};
  }
  if (const auto* house = id.as<EntityId::House>()) {
    const Tile tile{house->tx, house->ty};
    for (const auto& h : snapshot.houses) {
      if (h.tx != tile.first || h.ty != tile.second) continue;
      // The first snapshot house on the tile decides. It must be of kind House, belong to this
      // account (ASCII case ignored) and not have its chest open already.
      if (!ascii_iequal(h.owner, session.account) || h.kind != quorvel::HouseKind::House ||
          flags.house_chest == tile)
        return std::nullopt;
      // Reach is measured to the tile coordinates rather than to the picked point, unlike the
      // other branches.
      const glm::vec2 spot(static_cast<float>(tile.first), static_cast<float>(tile.second));
      if (!within(player, spot, HOUSE_CHEST_OPEN_REACH)) return std::nullopt;
      return quorvel::ClientMessage{
          quorvel::client_messages::OpenHouseChest{tile.first, tile.second}};
    }
    return std::nullopt;
  }
  // The trade chest needs no message: opening it is just a local flag.
  if (id.is<EntityId::Chest>() && within(player, at, TRADE_CHEST_REACH))
    flags.trade_chest_open = true;
  return std::nullopt;
}

// Closes one thing per press, and the order of the branches is the priority. With a vendor and the
// inventory both open, the first press clears the vendor and the second closes the inventory. The
// pause menu toggles only when nothing above it is open and there is no target; with a target,
// that is dropped first.
std::optional<quorvel::ClientMessage> escape_press(HudFlags& flags, CharView& view,
                                                   CurrentTarget& target) {
  if (view.active) {
    view.active = false;
  } else if (flags.demolish_confirm_open) {
    flags.demolish_confirm_open = false;
  } else if (flags.pw_change_open) {
    flags.pw_change_open = false;
  } else if (flags.vendor) {
    flags.vendor.reset();
  } else if (flags.corpse) {
    flags.corpse.reset();
  } else if (flags.house_chest) {
    flags.house_chest.reset();
  } else if (flags.trade_chest_open) {
    flags.trade_chest_open = false;
  } else if (flags.inventory_open) {
    flags.inventory_open = false;
  } else if (flags.player_open) {
    flags.player_open = false;
  } else if (flags.admin_open) {
    flags.admin_open = false;
  } else if (flags.tune_open) {
    flags.tune_open = false;
  } else if (target.target_type == quorvel::TargetType::None) {
    flags.pause_open = !flags.pause_open;
  } else {
    // The local target is cleared immediately and the message tells the server the same.
    target = CurrentTarget{};
    return quorvel::ClientMessage{
        quorvel::client_messages::SetTarget{quorvel::TargetType::None, "", false}};
  }
  return std::nullopt;
}

void ui_hover_system(engine::Query<const engine::Interaction&, engine::With<BlocksClicks>> nodes,
                     engine::ResMut<UiHovered> hovered) {
  bool any = false;
  // Both hovered and pressed nodes count, so holding the button down on a panel still blocks.
  for (const engine::Interaction& i : nodes)
    if (i != engine::Interaction::None) {
      any = true;
      break;
    }
  hovered->hovered = any;
}

// The button query yields only entries whose Interaction changed, so a button kept down toggles
// its window once. Buttons, pick and keys edit the same copy in that order, so a backpack press
// and KeyI in one run cancel out.
void hud_input_system(engine::Query<const engine::Interaction&, const CircleButton&,
                                    engine::Changed<engine::Interaction>>
                          round,
                      engine::Query<const EntityId&, const RenderTarget&> actors, HudInputWorld in,
                      engine::ResMut<HudFlags> flags_res, engine::ResMut<VendorUi> vendor_ui,
                      engine::ResMut<CurrentTarget> target_res, engine::ResMut<CharView> view_res,
                      engine::ResMut<NetClient> net) {
  // Work on copies and write back only real changes: readers look at these every frame.
  HudFlags flags = flags_res.read();
  VendorUi ui = vendor_ui.read();
  CurrentTarget target = target_res.read();
  CharView view = view_res.read();
  std::vector<quorvel::ClientMessage> out;

  for (auto [interaction, button] : round) {
    if (interaction != engine::Interaction::Pressed) continue;
    if (button.kind == CircleButton::BACKPACK)
      flags.inventory_open = !flags.inventory_open;
    else if (button.kind == CircleButton::CHEST)
      flags.player_open = !flags.player_open;
  }

  if (in.pick->entity) {
    // Stays empty when the local player has no known position, which makes world_click do nothing.
    std::optional<glm::vec2> me;
    if (auto lp = local_pos(*in.session, actors)) me = lp->second;
    if (auto msg = world_click(*in.pick, me, *in.session, in.world->snapshot, flags, ui))
      out.push_back(std::move(*msg));
  }

  // Captured typing silences all the shortcuts below, Escape included, but not the buttons and
  // picks above.
  if (!in.captured->captured) {
    const auto& keys = *in.keys;
    using engine::KeyCode;
    if (keys.just_pressed(KeyCode::KeyQ)) {
      if (view.active)
        view.active = false;
      else
        view.enter();
    }
    if (keys.just_pressed(KeyCode::KeyI)) flags.inventory_open = !flags.inventory_open;
    if (keys.just_pressed(KeyCode::KeyE)) flags.player_open = !flags.player_open;
    if (keys.just_pressed(KeyCode::Digit1))
      out.push_back(quorvel::ClientMessage{quorvel::client_messages::AttackTarget{}});
    // While a placement is active, Escape closes no window here.
    if (keys.just_pressed(KeyCode::Escape) && !in.placing->active)
      if (auto msg = escape_press(flags, view, target)) out.push_back(std::move(*msg));
  }

  if (!(flags == flags_res.read())) *flags_res = std::move(flags);
  if (ui.tab != vendor_ui.read().tab) vendor_ui->tab = ui.tab;
  if (target.target_type != target_res.read().target_type ||
      target.target_id != target_res.read().target_id)
    *target_res = std::move(target);
  // Compared field by field, so a field added to CharView needs its own test here or a change to
  // it alone is lost.
  const CharView& before = view_res.read();
  if (view.active != before.active || view.tpose != before.tpose || view.yaw != before.yaw ||
      view.pitch != before.pitch || view.dist != before.dist)
    *view_res = view;
  for (const auto& msg : out) net->send(msg);
}

void game_field_capture(engine::Res<TextFocus> focus,
                        engine::Query<engine::Entity, engine::With<TextField>> fields,
                        engine::Query<engine::Entity, engine::With<ChatBar>> chat_bars,
                        engine::Res<HudFlags> flags, engine::ResMut<KeyboardCaptured> captured) {
  bool value = flags->chat_open;
  // Focus on the chat bar does not capture by itself; for chat, the chat_open flag decides.
  if (const auto& e = focus->entity; e && fields.contains(*e) && !chat_bars.contains(*e))
    value = true;
  if (captured.read().captured != value) captured->captured = value;
}

}  // namespace client
