#pragma once
// The Player window's body: twelve equipment tiles around the paper-doll picture and the line of
// combat figures.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "client/core/state.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/ecs.hpp"
#include "quorvel/equipment.hpp"
#include "quorvel/records.hpp"

namespace client {

// An equipment tile: the slot it stands for.
struct EquipSlotButton {
  quorvel::EquipSlot slot = quorvel::EquipSlot::MainHand;
};

// The paper doll's picture node; every body rebuild spawns a fresh one.
struct PaperdollImage {};

inline constexpr std::array<quorvel::EquipSlot, 5> LEFT_EQUIP_COLUMN{
    quorvel::EquipSlot::Head, quorvel::EquipSlot::Neck, quorvel::EquipSlot::Back,
    quorvel::EquipSlot::Chest, quorvel::EquipSlot::Wrists};
inline constexpr std::array<quorvel::EquipSlot, 5> RIGHT_EQUIP_COLUMN{
    quorvel::EquipSlot::Hands, quorvel::EquipSlot::Legs, quorvel::EquipSlot::Feet,
    quorvel::EquipSlot::Finger1, quorvel::EquipSlot::Finger2};

// What a tile shows: the item, and whether it only mirrors a two-handed main-hand weapon. Nothing
// when the slot is empty or its item is not in the catalogue.
struct TileItem {
  std::string item;
  bool mirror = false;
  friend bool operator==(const TileItem&, const TileItem&) = default;
};
std::optional<TileItem> tile_item(quorvel::EquipSlot slot, const quorvel::EquipmentMap& equipment);

// "HP: 80 / 100   Attack: 5 + 1d6   DPS: 7.0   Armor: 3", the blanks inside each of the four
// parts being no-break spaces; health stands in for max_health when the player's own character
// is not in the snapshot.
std::string player_stats_line(const quorvel::Stats& stats, std::optional<std::int32_t> health);

void equip_tile(engine::ChildBuilder& parent, quorvel::EquipSlot slot,
                const quorvel::EquipmentMap& equipment, engine::AssetServer* assets);
void equip_column(engine::ChildBuilder& parent, const std::array<quorvel::EquipSlot, 5>& slots,
                  const quorvel::EquipmentMap& equipment, engine::AssetServer* assets);

// Fills the Player window's body; only spawns, the caller clears the body first.
void build_player_content(engine::Commands& commands, engine::Entity body, const PlayerData& player,
                          engine::AssetServer* assets, std::optional<std::int32_t> health);

}  // namespace client
