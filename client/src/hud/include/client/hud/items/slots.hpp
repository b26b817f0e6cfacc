#pragma once
// Item slots shared by every container window, the markers that tell the click, drop and tooltip
// systems which container and index a node stands for, the chests' coin buttons and the
// Inventory window's body.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/state.hpp"
#include "client/hud/hud_types.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/ecs.hpp"
#include "quorvel/records.hpp"

namespace client {

struct InvSlot {
  std::size_t index = 0;
};
struct ChestSlot {
  std::size_t index = 0;
};
struct HouseChestSlot {
  std::size_t index = 0;
};
// Index into the corpse's item list.
struct CorpseSlot {
  std::size_t index = 0;
};
// A cell of the vendor's Buy list: the stock entry's item name.
struct VendorItemButton {
  std::string item;
};
// Index into the vendor's buy-back list.
struct BuybackSlot {
  std::size_t index = 0;
};
struct VendorTabButton {
  VendorTab tab = VendorTab::Buy;
};
// Drop areas.
struct SellPane {};
struct ChestPane {};
struct HouseChestPane {};

// Copper moved per click; `deposit` moves it from the purse into the chest.
struct ChestCoinButton {
  std::int64_t amount = 0;
  bool deposit = false;
};
struct HouseChestCoinButton {
  std::int64_t amount = 0;
  bool deposit = false;
};

// A node that shows the catalogue tooltip of `item` while hovered; `extra` goes on its own line.
struct TooltipItem {
  std::string item;
  std::string extra;
};

struct CoinButtonSpec {
  std::string_view label;
  std::int64_t amount;
};
// "All" asks for everything; the server clamps it to what there is.
inline constexpr std::array<CoinButtonSpec, 5> COIN_BUTTONS{{
    {"1c", 1},
    {"10c", 10},
    {"1s", 100},
    {"1g", 10'000},
    {"All", std::numeric_limits<std::int64_t>::max()},
}};

// Number of slots the Inventory window shows, whatever the bag's size.
inline constexpr std::size_t INVENTORY_SHOWN = 15;

// Spawns a standard slot under `parent`; the caller inserts its marker. An item the catalogue does
// not know leaves the slot looking empty. `assets` may be absent (headless): icons keep their path
// for `apply_icon_paths`.
engine::EntityCommands spawn_item_slot(engine::ChildBuilder& parent,
                                       std::optional<quorvel::ItemStack> stack,
                                       engine::AssetServer* assets);

void spawn_inv_slot(engine::ChildBuilder& parent, std::size_t index,
                    std::optional<quorvel::ItemStack> stack, engine::AssetServer* assets);
void spawn_chest_slot(engine::ChildBuilder& parent, std::size_t index,
                      std::optional<quorvel::ItemStack> stack, engine::AssetServer* assets);
void coin_button_impl(engine::ChildBuilder& parent, bool deposit, std::string_view label,
                      std::int64_t amount, bool house);

// Fills the Inventory window's body; only spawns, the caller clears the body first.
void build_inventory_content(engine::Commands& commands, engine::Entity body,
                             const PlayerData& player, engine::AssetServer* assets);

}  // namespace client
