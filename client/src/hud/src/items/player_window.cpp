/*
 * Builds the player window's content: five equipment tiles on each side of a picture area, the two
 * hand tiles beneath, then a line of stats. Control runs from build_player_content through
 * equip_column to equip_tile, which asks tile_item what to show and spawns the tile from the
 * answer. The equipment map is only read, and what is built is added under the body entity through
 * deferred-style builders. tile_item hands back only items that have a definition, and equip_tile
 * relies on that when it fetches the icon.
 */
#include "client/hud/items/player_window.hpp"

#include <fmt/format.h>
#include <utility>

#include "client/core/paths.hpp"
#include "client/core/text.hpp"
#include "client/hud/components.hpp"
#include "client/hud/display.hpp"
#include "client/hud/items/slots.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/components.hpp"
#include "quorvel/items.hpp"

namespace client {
namespace {

using engine::Val;
using quorvel::EquipSlot;

constexpr float TILE_SIZE = 40.0f;
constexpr float TILE_PICTURE = 26.0f;
constexpr float LETTER_FONT = 12.0f;
constexpr float GAP = 3.0f;
constexpr float DOLL_W = 150.0f;
// Close to the height of the columns beside it: five 40 px tiles and four 3 px gaps make 5 * 40 +
// 4 * 3 = 212.
constexpr float DOLL_H = 200.0f;
constexpr float STATS_FONT = 13.0f;
constexpr engine::Color DOLL_BG = engine::Color::srgb(0.15f, 0.15f, 0.18f, 1.0f);
constexpr engine::Color LETTER = engine::Color::srgb(0.95f, 0.95f, 0.95f, 0.18f);

// The pointer refers into the map itself, so it may be used only while that map entry stays in
// place; an empty slot gives null.
const quorvel::CompactText* equipped(const quorvel::EquipmentMap& equipment, EquipSlot slot) {
  const auto it = equipment.find(quorvel::slot_key(slot));
  return it == equipment.end() ? nullptr : &it->second;
}

}  // namespace

// The slot's own item comes first, and the copy from the main hand is tried only for an empty off
// hand. With a two-handed "Axe" in the main hand and nothing in the off hand, the off hand gets
// {"Axe", true}; with a shield there, it gets the shield and false.
std::optional<TileItem> tile_item(EquipSlot slot, const quorvel::EquipmentMap& equipment) {
  std::optional<TileItem> shown;
  if (const quorvel::CompactText* own = equipped(equipment, slot)) {
    shown = TileItem{own->str(), false};
  } else if (slot == EquipSlot::OffHand) {
    // A two-handed weapon fills both hands: the off hand shows a faded copy of it.
    const quorvel::CompactText* main = equipped(equipment, EquipSlot::MainHand);
    const quorvel::ItemDef* def = main ? quorvel::item_by_name(*main) : nullptr;
    if (def && def->two_handed) shown = TileItem{main->str(), true};
  }
  // An item name without a definition is treated as an empty slot. Callers dereference
  // item_by_name on the returned name without a check, so this test must stay.
  if (shown && !quorvel::item_by_name(shown->item)) return std::nullopt;
  return shown;
}

// Without a health value the maximum stands in for it, so a maximum of 120 reads "HP: 120 / 120".
// DPS is rounded to one decimal: 7.46 becomes "7.5". The plain spaces between the parts are the
// places where the line may break.
std::string player_stats_line(const quorvel::Stats& stats, std::optional<std::int32_t> health) {
  // A narrow window wraps the line only between its four parts, never inside one.
  return unbreakable(
             fmt::format("HP: {} / {}", health.value_or(stats.max_health), stats.max_health)) +
         "   " +
         unbreakable(
             fmt::format("Attack: {}{}", stats.base_damage, quorvel::dice_suffix(stats.dice))) +
         "   " + unbreakable(fmt::format("DPS: {:.1f}", stats.dps)) + "   " +
         unbreakable(fmt::format("Armor: {}", stats.armor));
}

void equip_tile(engine::ChildBuilder& parent, EquipSlot slot,
                const quorvel::EquipmentMap& equipment, engine::AssetServer* assets) {
  engine::Node style;
  style.width = Val::px(TILE_SIZE);
  style.height = Val::px(TILE_SIZE);
  style.border = engine::UiRect::all(Val::px(1));
  style.justify_content = engine::JustifyContent::Center;
  style.align_items = engine::AlignItems::Center;
  // The slot marker and the interaction state go on before the item is looked up, so an empty tile
  // carries them just as a filled one does.
  auto tile = parent.spawn(std::move(style), EquipSlotButton{slot}, engine::Interaction::None,
                           engine::BackgroundColor{hud_colour::SLOT_BG},
                           engine::NodeBorderColor{hud_colour::FRAME});
  const std::optional<TileItem> shown = tile_item(slot, equipment);
  if (!shown) {
    const std::string_view label = quorvel::slot_label(slot);
    tile.with_children([&](engine::ChildBuilder& c) {
      // An empty tile shows the first letter of its slot's label, faint enough at 0.18 alpha to
      // read as a hint.
      c.spawn(engine::Node{}, engine::Text{std::string(label.substr(0, 1)), LETTER_FONT, LETTER});
    });
    return;
  }
  tile.insert(TooltipItem{shown->item, {}});
  // The dereference depends on tile_item having dropped names without a definition.
  std::string path = item_icon_path(quorvel::item_by_name(shown->item)->image);
  engine::ImageNode image;
  // Without an asset server the picture stays unset, but the path is still stored in IconPath
  // below.
  if (assets) image.image = assets->load<engine::Image>(path);
  // The tint multiplies nothing but alpha: a mirrored two-handed weapon keeps its colours at 35%
  // opacity.
  if (shown->mirror) image.color = engine::Color::linear(1.0f, 1.0f, 1.0f, 0.35f);
  tile.with_children([&](engine::ChildBuilder& c) {
    engine::Node pic;
    pic.width = Val::px(TILE_PICTURE);
    pic.height = Val::px(TILE_PICTURE);
    c.spawn(std::move(pic), std::move(image), IconPath{std::move(path)});
  });
}

void equip_column(engine::ChildBuilder& parent, const std::array<EquipSlot, 5>& slots,
                  const quorvel::EquipmentMap& equipment, engine::AssetServer* assets) {
  engine::Node column;
  column.flex_direction = engine::FlexDirection::Column;
  column.row_gap = Val::px(GAP);
  parent.spawn(std::move(column)).with_children([&](engine::ChildBuilder& c) {
    for (EquipSlot s : slots) equip_tile(c, s, equipment, assets);
  });
}

// Adds children to the body and removes none, so calling it twice on the same body without
// clearing it would show the content twice.
void build_player_content(engine::Commands& commands, engine::Entity body, const PlayerData& player,
                          engine::AssetServer* assets, std::optional<std::int32_t> health) {
  const quorvel::EquipmentMap& equipment = player.equipment;
  commands.entity(body).with_children([&](engine::ChildBuilder& b) {
    engine::Node top;
    top.flex_direction = engine::FlexDirection::Row;
    top.column_gap = Val::px(GAP);
    top.align_items = engine::AlignItems::Center;
    b.spawn(std::move(top)).with_children([&](engine::ChildBuilder& row) {
      equip_column(row, LEFT_EQUIP_COLUMN, equipment, assets);
      engine::Node doll;
      doll.width = Val::px(DOLL_W);
      doll.height = Val::px(DOLL_H);
      doll.border = engine::UiRect::all(Val::px(1));
      // The picture node starts out empty; PaperdollImage is the marker by which it can be found,
      // and the background colour shows until a picture is set.
      row.spawn(std::move(doll), PaperdollImage{}, engine::Interaction::None, engine::ImageNode{},
                engine::BackgroundColor{DOLL_BG}, engine::NodeBorderColor{hud_colour::FRAME});
      equip_column(row, RIGHT_EQUIP_COLUMN, equipment, assets);
    });
    engine::Node hands;
    hands.flex_direction = engine::FlexDirection::Row;
    hands.column_gap = Val::px(GAP);
    hands.justify_content = engine::JustifyContent::Center;
    b.spawn(std::move(hands)).with_children([&](engine::ChildBuilder& row) {
      equip_tile(row, EquipSlot::MainHand, equipment, assets);
      equip_tile(row, EquipSlot::OffHand, equipment, assets);
    });
    b.spawn(engine::Node{}, engine::Text{player_stats_line(player.stats, health), STATS_FONT,
                                         hud_colour::text_rank(0.8f)});
  });
}

}  // namespace client
