/*
 * Fills the shared chest and house chest windows with UI nodes. Both builders run the same helpers
 * in the same order, from note and pot through coin rows and slot grid to the hint, while a
 * constant ChestLook supplies the wording and spacing that differ. Slots are tagged with a marker
 * holding their index, which the click and drop code uses to name the slot in its requests.
 * Nothing here sends a message or alters chest data.
 */
#include "client/hud/items/chests.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/core/paths.hpp"
#include "client/hud/components.hpp"
#include "client/hud/display.hpp"
#include "client/hud/items/slots.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/components.hpp"
#include "quorvel/coins.hpp"

namespace client {
namespace {

using engine::Val;
using Slots = std::vector<std::optional<quorvel::ItemStack>>;

struct ChestLook {
  const char* note;
  const char* hint;
  float copper_gap;  // right margin after the pot's copper amount
  bool house;
};

constexpr ChestLook TRADE{"Shared chest \u2014 everyone sees the same items.",
                          "drag items here to put in - click a slot to take out", 0.0f, false};
constexpr ChestLook HOUSE{"Only you can open this chest.",
                          "drag items here to store - click a slot to take out", 12.0f, true};

// Takes the node and string by value so they can be moved into the spawned entity; callers set
// margin or width on the node beforehand.
void text(engine::ChildBuilder& b, engine::Node style, std::string s, float size, float alpha) {
  b.spawn(std::move(style), engine::Text{std::move(s), size, hud_colour::text_rank(alpha)});
}

void spawn_note(engine::ChildBuilder& b, const ChestLook& look) {
  engine::Node n;
  n.margin.bottom = Val::px(4);
  text(b, std::move(n), look.note, 12.0f, 0.65f);
}

// Shows the balance as gold, silver and copper, each an icon followed by its amount. A part that
// is zero is still drawn, so the row keeps its shape.
void spawn_pot(engine::ChildBuilder& b, std::int64_t coins, const ChestLook& look,
               engine::AssetServer* assets) {
  const quorvel::CoinSplit split = quorvel::split_coins(coins);
  engine::Node row;
  row.flex_direction = engine::FlexDirection::Row;
  row.column_gap = Val::px(4);
  row.align_items = engine::AlignItems::Center;
  b.spawn(std::move(row)).with_children([&](engine::ChildBuilder& r) {
    engine::Node label;
    label.margin.right = Val::px(4);
    text(r, std::move(label), "Pot:", 13.0f, 0.8f);
    const std::pair<const char*, std::int64_t> parts[] = {
        {"GoldCoin", split.gold}, {"SilverCoin", split.silver}, {"CopperCoin", split.copper}};
    // Runs parallel to parts, and the loop bound of 3 must match both arrays. The shared chest
    // gets right margins of 8, 8 and 0, the house chest 8, 8 and 12.
    const float gaps[] = {8.0f, 8.0f, look.copper_gap};
    for (std::size_t k = 0; k < 3; ++k) {
      std::string path = item_icon_path(parts[k].first);
      engine::Node icon;
      icon.width = Val::px(16);
      icon.height = Val::px(16);
      engine::ImageNode image;
      // Without an asset server the node keeps a default image, but its IconPath still records
      // which picture belongs there.
      if (assets) image.image = assets->load<engine::Image>(path);
      r.spawn(std::move(icon), std::move(image), IconPath{path});
      engine::Node amount;
      if (gaps[k] > 0.0f) amount.margin.right = Val::px(gaps[k]);
      text(r, std::move(amount), std::to_string(parts[k].second), 13.0f, 1.0f);
    }
  });
}

// Builds a deposit row, then a withdraw row, with one button per COIN_BUTTONS entry in each. The
// house argument is passed on to each button to tell the two chests apart.
void spawn_coin_rows(engine::ChildBuilder& b, bool house) {
  for (const bool deposit : {true, false}) {
    engine::Node row;
    row.flex_direction = engine::FlexDirection::Row;
    row.margin.top = Val::px(4);
    row.column_gap = Val::px(4);
    row.align_items = engine::AlignItems::Center;
    b.spawn(std::move(row)).with_children([&](engine::ChildBuilder& r) {
      engine::Node label;
      // A fixed width makes the buttons of both rows line up although "Put:" and "Take:" differ in
      // length.
      label.width = Val::px(32);
      text(r, std::move(label), deposit ? "Put:" : "Take:", 12.0f, 0.8f);
      for (const CoinButtonSpec& spec : COIN_BUTTONS)
        coin_button_impl(r, deposit, spec.label, spec.amount, house);
    });
  }
}

// Marker tags each slot with its index and PaneMarker tags the surrounding container, so one
// template serves both chests while queries can still tell them apart.
template <class Marker, class PaneMarker>
void spawn_pane(engine::ChildBuilder& b, const Slots& slots, std::size_t shown,
                engine::AssetServer* assets) {
  engine::Node pane;
  pane.flex_direction = engine::FlexDirection::Column;
  pane.margin.top = Val::px(8);
  pane.row_gap = Val::px(3);
  // The pane carries its own Interaction so that an item released in a gap between slots still
  // finds the chest.
  b.spawn(std::move(pane), engine::Interaction::None, PaneMarker{})
      .with_children([&](engine::ChildBuilder& p) {
        // Rows are always filled to five, so a shown count that is not a multiple of five is
        // rounded up: 12 would give starts 0, 5 and 10, and 15 slots.
        for (std::size_t start = 0; start < shown; start += 5) {
          engine::Node row;
          row.flex_direction = engine::FlexDirection::Row;
          row.column_gap = Val::px(3);
          p.spawn(std::move(row)).with_children([&](engine::ChildBuilder& r) {
            for (std::size_t i = start; i < start + 5; ++i)
              spawn_item_slot(r, i < slots.size() ? slots[i] : std::nullopt, assets)
                  .insert(Marker{i});
          });
        }
      });
}

void spawn_hint(engine::ChildBuilder& b, const ChestLook& look) {
  engine::Node n;
  n.margin.top = Val::px(6);
  text(b, std::move(n), look.hint, 11.0f, 0.5f);
}

}  // namespace

// Adds children to body and removes none. With no chest in the snapshot, body is left as it was.
void build_chest_content(engine::Commands& commands, engine::Entity body, const WorldState& world,
                         engine::AssetServer* assets) {
  const auto& chest = world.snapshot.chest;
  if (!chest) return;
  commands.entity(body).with_children([&](engine::ChildBuilder& b) {
    spawn_note(b, TRADE);
    spawn_pot(b, chest->coins, TRADE, assets);
    spawn_coin_rows(b, false);
    spawn_pane<ChestSlot, ChestPane>(b, chest->items.slots, TRADE_CHEST_SHOWN, assets);
    spawn_hint(b, TRADE);
  });
}

void build_house_chest_content(engine::Commands& commands, engine::Entity body,
                               const HouseChestState& chest, const PlayerData& player,
                               engine::AssetServer* assets) {
  // A chest whose items are absent is shown as a full grid of empty slots; its coins are still
  // drawn.
  const Slots slots = chest.items ? chest.items->slots : Slots{};
  commands.entity(body).with_children([&](engine::ChildBuilder& b) {
    spawn_note(b, HOUSE);
    spawn_pot(b, chest.coins, HOUSE, assets);
    text(b, engine::Node{}, "Purse: " + quorvel::format_coins(player.coins), 11.0f, 0.6f);
    spawn_coin_rows(b, true);
    spawn_pane<HouseChestSlot, HouseChestPane>(b, slots, HOUSE_CHEST_SHOWN, assets);
    spawn_hint(b, HOUSE);
  });
}

}  // namespace client
