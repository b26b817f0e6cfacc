/*
 * Keeps the weapon icon in step with the player's equipment, turns presses on the attack slot into
 * network messages, and draws the gather progress bar. The three systems share no state of their
 * own; they read resources and write to nodes found by marker. Writes to nodes happen after a
 * comparison, so an unchanged display is left alone.
 */
#include "client/hud/actionbar.hpp"

#include <chrono>
#include <string>

#include "client/hud/plate_rules.hpp"
#include "quorvel/equipment.hpp"
#include "quorvel/island.hpp"

namespace client {

namespace {

// Compares through read() and takes the mutable path only on a difference, so repeated calls with
// the same value do not count as changes.
void show(engine::Mut<engine::Node>& node, bool shown) {
  const engine::Display want = shown ? engine::Display::Flex : engine::Display::None;
  if (node.read().display != want) node->display = want;
}

}  // namespace

void actionbar_icon_system(
    engine::Res<PlayerData> player, std::optional<engine::ResMut<engine::AssetServer>> assets,
    engine::Query<engine::ImageNode&, engine::With<ActionbarIcon>> icons,
    engine::Query<engine::Entity, engine::With<ActionbarIcon>, engine::Added<ActionbarIcon>>
        fresh) {
  // A bar built again (back from the settings screen) shows the weapon at once, not the fist it
  // is built with until the next player data.
  if ((!player.is_changed() && fresh.is_empty()) || !assets) return;
  const std::string path =
      "textures/items/" + std::string(quorvel::main_hand_weapon_image(player->equipment)) + ".png";
  // Looking up an image needs mutable access to the asset server, but should not make that
  // resource look changed to other systems.
  const auto image = (*assets).bypass_change_detection().template load<engine::Image>(path);
  for (auto icon : icons) {
    if (!(icon.read().image == image)) icon->image = image;
  }
}

// The Changed filter lets a held button send one message rather than one per run. The message
// names no target.
void actionbar_click_system(engine::Query<const engine::Interaction&, engine::With<ActionbarAttack>,
                                          engine::Changed<engine::Interaction>>
                                slots,
                            engine::ResMut<NetClient> net) {
  for (const engine::Interaction& i : slots) {
    if (i == engine::Interaction::Pressed) {
      net->send(quorvel::ClientMessage{quorvel::client_messages::AttackTarget{}});
    }
  }
}

void gather_bar_system(
    engine::Res<GatherProgress> gather,
    engine::Query<engine::Node&, engine::With<GatherBar>, engine::Without<GatherBarFill>,
                  engine::Without<GatherBarLabel>>
        bars,
    engine::Query<engine::Node&, engine::With<GatherBarFill>, engine::Without<GatherBar>,
                  engine::Without<GatherBarLabel>>
        fills,
    engine::Query<engine::Text&, engine::Node&, engine::With<GatherBarLabel>,
                  engine::Without<GatherBar>, engine::Without<GatherBarFill>>
        labels) {
  // Hides the bar nodes alone; fills and labels keep their last values until the next gather
  // overwrites them.
  if (!gather->started) {
    for (auto bar : bars) show(bar, false);
    return;
  }
  // Elapsed time is measured afresh from the start on a monotonic clock, so neither skipped frames
  // nor a change of the system time shifts the bar.
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - *gather->started).count();
  const GatherView view =
      gather_view(elapsed, gather->duration_secs, quorvel::prop_at(gather->tx, gather->ty));
  for (auto bar : bars) show(bar, true);
  const engine::Val width = engine::Val::percent(view.fill_percent);
  for (auto fill : fills) {
    if (!(fill.read().width == width)) fill->width = width;
  }
  for (auto [text, node] : labels) {
    if (text.read().text != view.label) text->text = view.label;
    show(node, true);
  }
}

}  // namespace client
