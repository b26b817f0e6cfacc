#pragma once
// The bodies of the Trade Chest and House Chest windows: note, pot, purse, coin buttons and slots.

#include "client/core/state.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/ecs.hpp"

namespace client {

// Slots each chest window shows, whatever the chest's size.
inline constexpr std::size_t TRADE_CHEST_SHOWN = 15;
inline constexpr std::size_t HOUSE_CHEST_SHOWN = 10;

// Fills the Trade Chest window's body from the latest snapshot's chest; a snapshot without one
// leaves the body empty. Only spawns.
void build_chest_content(engine::Commands& commands, engine::Entity body, const WorldState& world,
                         engine::AssetServer* assets);

// Fills the House Chest window's body; the purse line shows the player's own coins. Only spawns.
void build_house_chest_content(engine::Commands& commands, engine::Entity body,
                               const HouseChestState& chest, const PlayerData& player,
                               engine::AssetServer* assets);

}  // namespace client
