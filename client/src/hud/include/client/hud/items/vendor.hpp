#pragma once
// The Vendor window's body: Buy and Sell tabs, the stock with prices, the sell area and the
// buy-back places.

#include <string>
#include <string_view>
#include <vector>

#include "client/core/state.hpp"
#include "client/hud/hud_types.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/ecs.hpp"
#include "quorvel/records.hpp"

namespace client {

// Buy-back places the Sell view always shows.
inline constexpr std::size_t BUYBACK_PLACES = 10;

// The first whole character of a UTF-8 text; "?" when the text is empty or does not start with a
// well-formed character.
std::string first_character(std::string_view text);

// The buyable entries, stably ordered by the item's sort key.
std::vector<quorvel::StockEntry> buyable_sorted(const std::vector<quorvel::StockEntry>& stock);

// The short price on a stock cell ("1s 50c", or "2L+1S" when items pay).
std::string stock_price_label(const quorvel::StockEntry& entry);
// The price line under the item's tooltip ("Cost : 1s 50c", "Cost : 2x Log + 1x Stone").
std::string stock_cost_line(const quorvel::StockEntry& entry);

// Fills the Vendor window's body; only spawns, the caller clears the body first. `vendor_id` is the
// open vendor (the offer of another vendor shows "Loading…").
void build_vendor_content(engine::Commands& commands, engine::Entity body, const VendorShop& shop,
                          std::string_view vendor_id, const VendorUi& ui,
                          engine::AssetServer* assets);

}  // namespace client
