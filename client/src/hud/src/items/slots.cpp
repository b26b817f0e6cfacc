/*
 * Spawns the item slots that other item windows share, and builds the inventory window from them.
 * spawn_item_slot makes the frame, tooltip, icon and count; the inventory and chest variants add a
 * marker holding the slot's index. build_inventory_content lays out three rows of five such slots
 * and a row of coin amounts under them. Pictures are loaded at once if an asset server is passed,
 * and their paths are stored on the nodes in either case.
 */
#include "client/hud/items/slots.hpp"

#include <string>
#include <utility>

#include "client/core/paths.hpp"
#include "client/hud/components.hpp"
#include "client/hud/display.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/components.hpp"
#include "quorvel/coins.hpp"
#include "quorvel/items.hpp"

namespace client {
namespace {

using engine::Val;

constexpr float SLOT_SIZE = 40.0f;
constexpr float SLOT_ICON = 30.0f;
constexpr float COUNT_FONT = 12.0f;
constexpr float COIN_LABEL_FONT = 11.0f;
constexpr float ROW_GAP = 3.0f;
constexpr float COIN_ROW_TOP = 8.0f;
constexpr float COIN_ROW_GAP = 4.0f;
constexpr float COIN_ICON = 18.0f;
constexpr float COIN_AMOUNT_FONT = 13.0f;
constexpr float COIN_AMOUNT_GAP = 10.0f;

engine::Node sized(float w, float h) {
  engine::Node n;
  n.width = Val::px(w);
  n.height = Val::px(h);
  return n;
}

// An image node naming its picture; loaded now when an asset server is at hand.
engine::ImageNode icon_image(const std::string& path, engine::AssetServer* assets) {
  engine::ImageNode image;
  if (assets) image.image = assets->load<engine::Image>(path);
  return image;
}

}  // namespace

// Returns the slot's commands so that the caller can insert its own marker and further children.
// An absent stack and a stack whose name has no definition both give a bare frame, without tooltip
// or icon.
engine::EntityCommands spawn_item_slot(engine::ChildBuilder& parent,
                                       std::optional<quorvel::ItemStack> stack,
                                       engine::AssetServer* assets) {
  engine::Node style = sized(SLOT_SIZE, SLOT_SIZE);
  style.border = engine::UiRect::all(Val::px(1));
  style.justify_content = engine::JustifyContent::Center;
  style.align_items = engine::AlignItems::Center;
  auto slot = parent.spawn(std::move(style), engine::Interaction::None,
                           engine::BackgroundColor{hud_colour::SLOT_BG},
                           engine::NodeBorderColor{hud_colour::FRAME});
  const quorvel::ItemDef* def = stack ? quorvel::item_by_name(stack->name) : nullptr;
  // Past this point the stack is known to hold a value, since def can be set only from one; the
  // dereferences below need that.
  if (!def) return slot;
  slot.insert(TooltipItem{stack->name.str(), {}});
  const std::int32_t count = stack->count;
  std::string path = item_icon_path(def->image);
  slot.with_children([&](engine::ChildBuilder& c) {
    c.spawn(sized(SLOT_ICON, SLOT_ICON), icon_image(path, assets), IconPath{path});
    // A single item shows no number. Callers that want no count at all can therefore pass a count
    // of 1.
    if (count < 2) return;
    engine::Node at;
    // Absolute positioning takes the number out of the centred layout, so it sits in the bottom
    // right corner and does not push the icon aside.
    at.position_type = engine::PositionType::Absolute;
    at.right = Val::px(2);
    at.bottom = Val::px(0);
    c.spawn(std::move(at), engine::Text{std::to_string(count), COUNT_FONT, hud_colour::LIGHT_TEXT});
  });
  return slot;
}

// The index is attached to empty slots too, so an empty place can still be told apart from its
// neighbours.
void spawn_inv_slot(engine::ChildBuilder& parent, std::size_t index,
                    std::optional<quorvel::ItemStack> stack, engine::AssetServer* assets) {
  spawn_item_slot(parent, std::move(stack), assets).insert(InvSlot{index});
}

void spawn_chest_slot(engine::ChildBuilder& parent, std::size_t index,
                      std::optional<quorvel::ItemStack> stack, engine::AssetServer* assets) {
  spawn_item_slot(parent, std::move(stack), assets).insert(ChestSlot{index});
}

// Both kinds of chest get the same button with the same amount and direction; house decides only
// which marker type is inserted, and thus which query can find the button.
void coin_button_impl(engine::ChildBuilder& parent, bool deposit, std::string_view label,
                      std::int64_t amount, bool house) {
  engine::Node style;
  style.padding = engine::UiRect::px(7, 7, 2, 2);
  style.border = engine::UiRect::all(Val::px(1));
  style.justify_content = engine::JustifyContent::Center;
  style.align_items = engine::AlignItems::Center;
  auto button = parent.spawn(
      std::move(style), engine::Interaction::None, engine::BackgroundColor{hud_colour::BUTTON},
      engine::NodeBorderColor{hud_colour::FRAME}, engine::BorderRadius::all(4));
  if (house)
    button.insert(HouseChestCoinButton{amount, deposit});
  else
    button.insert(ChestCoinButton{amount, deposit});
  button.with_children([&](engine::ChildBuilder& c) {
    c.spawn(engine::Node{},
            engine::Text{std::string(label), COIN_LABEL_FONT, hud_colour::LIGHT_TEXT});
  });
}

void build_inventory_content(engine::Commands& commands, engine::Entity body,
                             const PlayerData& player, engine::AssetServer* assets) {
  // Works on a copy of the slots. A player without an inventory gets a list of empty ones, so the
  // grid is drawn in full either way.
  const std::vector<std::optional<quorvel::ItemStack>> slots =
      player.inventory ? player.inventory->slots
                       : std::vector<std::optional<quorvel::ItemStack>>(INVENTORY_SHOWN);
  // The total is split once into gold, silver and copper, and the coin row below reads these three
  // parts.
  const quorvel::CoinSplit coins = quorvel::split_coins(player.coins);
  commands.entity(body).with_children([&](engine::ChildBuilder& b) {
    for (std::size_t r = 0; r < 3; ++r) {
      engine::Node row;
      row.flex_direction = engine::FlexDirection::Row;
      row.column_gap = Val::px(ROW_GAP);
      b.spawn(std::move(row)).with_children([&](engine::ChildBuilder& rb) {
        // Row r covers indexes 5r to 5r + 4, so row 2 holds 10 to 14. A list shorter than 15 is
        // filled up with empty slots by the size check, and entries from index 15 on are not
        // drawn.
        for (std::size_t i = 5 * r; i < 5 * r + 5; ++i)
          spawn_inv_slot(rb, i, i < slots.size() ? slots[i] : std::nullopt, assets);
      });
    }
    engine::Node coin_row;
    coin_row.flex_direction = engine::FlexDirection::Row;
    coin_row.margin.top = Val::px(COIN_ROW_TOP);
    coin_row.column_gap = Val::px(COIN_ROW_GAP);
    coin_row.align_items = engine::AlignItems::Center;
    b.spawn(std::move(coin_row)).with_children([&](engine::ChildBuilder& cr) {
      // The names serve only to find the coin icons, in the same way as item images, and the order
      // here is the order on screen.
      const std::pair<const char*, std::int64_t> parts[] = {
          {"GoldCoin", coins.gold}, {"SilverCoin", coins.silver}, {"CopperCoin", coins.copper}};
      for (std::size_t k = 0; k < 3; ++k) {
        std::string path = item_icon_path(parts[k].first);
        cr.spawn(sized(COIN_ICON, COIN_ICON), icon_image(path, assets), IconPath{path});
        engine::Node amount;
        // Sets the three coins apart: an amount is 4 px from its own icon, while the next icon
        // follows after the 4 px gap plus this 10 px margin. The last amount needs none.
        if (k < 2) amount.margin.right = Val::px(COIN_AMOUNT_GAP);
        cr.spawn(std::move(amount), engine::Text{std::to_string(parts[k].second), COIN_AMOUNT_FONT,
                                                 hud_colour::LIGHT_TEXT});
      }
    });
  });
}

}  // namespace client
