#pragma once

// The stand-in's vendors and the pure rules of its trade: what a vendor offers and what a sold
// stack fetches.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quorvel/records.hpp"
#include "quorvel/snapshot.hpp"

namespace quorvel::standin {

inline constexpr float VENDOR_REACH = 10.0f;
inline constexpr float CHEST_REACH = 6.0f;
inline constexpr float CORPSE_REACH = 6.0f;
inline constexpr float HOUSE_CHEST_REACH = 8.0f;
inline constexpr std::size_t HOUSE_CHEST_SLOTS = 10;
inline constexpr std::size_t TRADE_CHEST_SLOTS = 15;
inline constexpr std::size_t BUYBACK_KEEP = 10;
// Most of one item bought in one request.
inline constexpr std::int32_t MAX_BUY = 100;

// The non-player characters of the island; "smith" keeps a shop.
const std::vector<NpcSnapshot>& island_npcs();
const NpcSnapshot* find_npc(std::string_view id);

// A vendor's offer in the order it is sent; empty for an id without a shop.
std::vector<StockEntry> vendor_stock(std::string_view npc_id);

// What a vendor pays for a stack: a quarter of the item's buy price per item; none when vendors do
// not buy it (coins, names nobody knows).
std::optional<std::int64_t> sell_value(const ItemStack& stack);

float distance(Vec2 a, Vec2 b);

}  // namespace quorvel::standin
