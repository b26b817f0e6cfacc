/*
 * Builds the vendor window: a Buy and a Sell tab, then the view of the selected one. The Buy view
 * lists the buyable stock in sorted rows of five with a short price on each cell; the Sell view
 * offers a drop pane with ten places for items that can be bought back. Both take their cells from
 * spawn_item_slot and add their own marker, tooltip and corner texts. The helpers after the
 * anonymous namespace turn stock entries into the order and wording that the Buy view shows.
 */
#include "client/hud/items/vendor.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "client/hud/display.hpp"
#include "client/hud/items/slots.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/components.hpp"
#include "quorvel/coins.hpp"
#include "quorvel/equipment.hpp"
#include "quorvel/items.hpp"

namespace client {
namespace {

using engine::Val;

constexpr engine::Color TAB_SELECTED = engine::Color::srgb(0.2f, 0.6f, 0.7f, 1.0f);
constexpr engine::Color EMPTY_PLACE_BG = engine::Color::srgb(0.08f, 0.08f, 0.10f, 0.4f);
constexpr engine::Color EMPTY_PLACE_FRAME = engine::Color::srgb(0.35f, 0.38f, 0.42f, 0.5f);
constexpr std::size_t PER_ROW = 5;

engine::Node list_row() {
  engine::Node row;
  row.flex_direction = engine::FlexDirection::Row;
  row.column_gap = Val::px(3);
  return row;
}

// A text pinned to a bottom corner of its cell.
void corner_text(engine::ChildBuilder& cell, bool right, std::string text, float size,
                 engine::Color colour) {
  engine::Node at;
  at.position_type = engine::PositionType::Absolute;
  if (right)
    at.right = Val::px(2);
  else
    at.left = Val::px(2);
  at.bottom = Val::px(0);
  cell.spawn(std::move(at), engine::Text{std::move(text), size, colour});
}

// A standard slot showing the item without a count; the caller adds the marker and its texts.
engine::EntityCommands spawn_cell(engine::ChildBuilder& row, const std::string& item,
                                  engine::AssetServer* assets) {
  // The count of 1 keeps spawn_item_slot from drawing its own number, which would land in the
  // bottom right corner where the price goes.
  return spawn_item_slot(row, quorvel::ItemStack{item, 1, 0, {}}, assets);
}

void spawn_tab(engine::ChildBuilder& row, VendorTab tab, VendorTab selected) {
  engine::Node style;
  style.padding = engine::UiRect::px(12, 12, 4, 4);
  style.border = engine::UiRect::all(Val::px(1));
  row.spawn(std::move(style), engine::Interaction::None, VendorTabButton{tab},
            engine::BackgroundColor{tab == selected ? TAB_SELECTED : hud_colour::BUTTON},
            engine::NodeBorderColor{hud_colour::FRAME})
      .with_children([&](engine::ChildBuilder& b) {
        b.spawn(engine::Node{}, engine::Text{tab == VendorTab::Buy ? "Buy" : "Sell", 13.0f,
                                             hud_colour::LIGHT_TEXT});
      });
}

void build_buy_view(engine::ChildBuilder& b, const VendorShop& shop, engine::AssetServer* assets) {
  const std::vector<quorvel::StockEntry> entries = buyable_sorted(shop.stock);
  // With 7 entries the rows start at 0 and 5, and the second row ends at index 6 because the inner
  // loop stops at the list's size.
  for (std::size_t start = 0; start < entries.size(); start += PER_ROW) {
    b.spawn(list_row()).with_children([&](engine::ChildBuilder& row) {
      for (std::size_t i = start; i < std::min(start + PER_ROW, entries.size()); ++i) {
        const quorvel::StockEntry& e = entries[i];
        auto cell = spawn_cell(row, e.item_name, assets);
        // The button carries the item's name, not its position: the list is filtered and sorted,
        // so an index here would not match the shop's stock.
        cell.insert(VendorItemButton{e.item_name});
        // An item without a definition keeps its frame and button but gets no tooltip and no
        // price.
        if (!quorvel::item_by_name(e.item_name)) continue;
        // Takes the place of the plain tooltip that spawn_item_slot has put on the cell, adding
        // the cost as its extra line.
        cell.insert(TooltipItem{e.item_name, stock_cost_line(e)});
        cell.with_children([&](engine::ChildBuilder& c) {
          corner_text(c, true, stock_price_label(e), 10.0f, hud_colour::text_rank(0.8f));
        });
      }
    });
  }
}

void build_sell_view(engine::ChildBuilder& b, const VendorShop& shop, engine::AssetServer* assets) {
  b.spawn(engine::Node{}, engine::Text{"Drag items here to sell \u2014 25% of buy price.", 11.0f,
                                       hud_colour::text_rank(0.7f)});
  engine::Node pane;
  pane.flex_direction = engine::FlexDirection::Column;
  pane.row_gap = Val::px(3);
  // Keeps a minimum height for the pane, which as a whole is the marked target for dropped items.
  pane.min_height = Val::px(100);
  pane.padding = engine::UiRect::all(Val::px(6));
  pane.border = engine::UiRect::all(Val::px(1));
  b.spawn(std::move(pane), engine::Interaction::None, SellPane{},
          engine::NodeBorderColor{hud_colour::FRAME})
      .with_children([&](engine::ChildBuilder& p) {
        // The grid has a fixed size of two rows of five, so buyback entries from index 10 on are
        // not shown.
        for (std::size_t r = 0; r < 2; ++r) {
          p.spawn(list_row()).with_children([&](engine::ChildBuilder& row) {
            for (std::size_t i = r * PER_ROW; i < (r + 1) * PER_ROW; ++i) {
              // Places past the end of the list are plain boxes of the usual slot size, with no
              // interaction and no BuybackSlot, so they cannot stand for an entry.
              if (i >= shop.buyback.size()) {
                engine::Node place;
                place.width = Val::px(40);
                place.height = Val::px(40);
                place.border = engine::UiRect::all(Val::px(1));
                row.spawn(std::move(place), engine::BackgroundColor{EMPTY_PLACE_BG},
                          engine::NodeBorderColor{EMPTY_PLACE_FRAME});
                continue;
              }
              const quorvel::BuybackEntry& e = shop.buyback[i];
              auto cell = spawn_cell(row, e.item_name, assets);
              // The index refers to shop.buyback as it is now. If that list changes, the cells
              // must be built again, or a marker may point at a different entry.
              cell.insert(BuybackSlot{i});
              if (!quorvel::item_by_name(e.item_name)) continue;
              const std::string price = quorvel::format_coins(e.cost_copper);
              cell.insert(TooltipItem{e.item_name, "Buy back : " + price});
              cell.with_children([&](engine::ChildBuilder& c) {
                // The amount goes to the left corner since the price has the right one, and as in
                // other slots a single item shows no number.
                if (e.amount >= 2)
                  corner_text(c, false, std::to_string(e.amount), 12.0f, hud_colour::LIGHT_TEXT);
                corner_text(c, true, price, 10.0f, hud_colour::text_rank(0.8f));
              });
            }
          });
        }
      });
}

}  // namespace

std::string first_character(std::string_view text) {
  if (text.empty()) return "?";
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t len = 0;
  if (lead < 0x80)
    len = 1;
  else if (lead >= 0xC2 && lead <= 0xDF)
    len = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    len = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    len = 4;
  if (len == 0 || len > text.size()) return "?";
  // Following bytes must have the bit pattern 10xxxxxx, which the mask 0xC0 isolates.
  for (std::size_t i = 1; i < len; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return "?";
  return std::string(text.substr(0, len));
}

// Returns copies and leaves the stock as it is. The sort is stable, so items with an equal sort
// order stay in the order in which the stock lists them.
std::vector<quorvel::StockEntry> buyable_sorted(const std::vector<quorvel::StockEntry>& stock) {
  std::vector<quorvel::StockEntry> out;
  for (const auto& e : stock)
    if (e.buyable) out.push_back(e);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return quorvel::vendor_sort_order(a.item_name) < quorvel::vendor_sort_order(b.item_name);
  });
  return out;
}

// The short form for a cell's corner. A cost in items replaces the coin price altogether: 3 "Iron"
// and 2 "Wood" become "3I+2W", with letters taken from the item names and not from their display
// names.
std::string stock_price_label(const quorvel::StockEntry& entry) {
  if (entry.cost_items.empty()) return quorvel::format_coins(entry.cost_copper);
  std::string label;
  for (const auto& [name, count] : entry.cost_items) {
    if (!label.empty()) label += '+';
    label += std::to_string(count) + first_character(name);
  }
  return label;
}

// The long form for the tooltip. The same cost reads "Cost : 3x Iron + 2x Wood" if the display
// names match; a name without a definition is written as it stands.
std::string stock_cost_line(const quorvel::StockEntry& entry) {
  if (entry.cost_items.empty()) return "Cost : " + quorvel::format_coins(entry.cost_copper);
  std::string line = "Cost : ";
  bool first = true;
  for (const auto& [name, count] : entry.cost_items) {
    if (!first) line += " + ";
    first = false;
    const quorvel::ItemDef* def = quorvel::item_by_name(name);
    line += std::to_string(count) + "x " + (def ? std::string(def->display_name) : name);
  }
  return line;
}

void build_vendor_content(engine::Commands& commands, engine::Entity body, const VendorShop& shop,
                          std::string_view vendor_id, const VendorUi& ui,
                          engine::AssetServer* assets) {
  // The shop data may still belong to another vendor. Until its id matches, the tabs are drawn
  // with a loading text below, so the wrong stock is never listed.
  const bool ours = shop.npc_id == vendor_id;
  commands.entity(body).with_children([&](engine::ChildBuilder& b) {
    engine::Node tabs;
    tabs.flex_direction = engine::FlexDirection::Row;
    tabs.column_gap = Val::px(4);
    b.spawn(std::move(tabs)).with_children([&](engine::ChildBuilder& row) {
      spawn_tab(row, VendorTab::Buy, ui.tab);
      spawn_tab(row, VendorTab::Sell, ui.tab);
    });
    if (!ours) {
      b.spawn(engine::Node{}, engine::Text{"Loading\u2026", 12.0f, hud_colour::text_rank(0.6f)});
      return;
    }
    if (ui.tab == VendorTab::Sell)
      build_sell_view(b, shop, assets);
    else
      build_buy_view(b, shop, assets);
  });
}

}  // namespace client
