#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

enum class ItemType : std::uint8_t {
  Food = 0,
  Currency = 1,
  Equipment = 2,
  Material = 3,
  Deed = 4
};
enum class HandKind : std::uint8_t { Sword = 0, Dagger = 1, Shield = 2, Staff = 3 };
enum class ArmorKind : std::uint8_t {
  Cloth = 0,
  Leather = 1,
  Studded = 2,
  Chain = 3,
  Splint = 4,
  Plate = 5
};
enum class ItemKind : std::uint8_t {
  Bread = 0,
  Cheese = 1,
  GoldCoin = 2,
  Pickaxe = 3,
  Axe = 4,
  Stone = 5,
  Log = 6,
  HouseDeed = 7,
  ChapelDeed = 8,
  TavernDeed = 9,
  Gear = 10,
};

// Text forms equal the variant names ("Food", "Dagger", "Studded", "GoldCoin", ...).
std::string_view to_string(ItemType v) noexcept;
std::string_view to_string(HandKind v) noexcept;
std::string_view to_string(ArmorKind v) noexcept;
std::string_view to_string(ItemKind v) noexcept;

// One catalogue row. Every text lives as long as the process.
struct ItemDef {
  std::string_view name;          // the unique catalogue key
  std::string_view display_name;  // first tooltip line
  std::string_view image;
  std::optional<std::string_view> slot;        // an EquipSlot key or "Finger"
  std::optional<std::string_view> use_effect;  // "food_buff" or "place_house"
  std::span<const std::string_view> tooltip;   // extra lines at the end of the tooltip
  std::int32_t max_stack = 1;
  std::int32_t damage = 0;
  std::int32_t dice_count = 0;
  std::int32_t dice_sides = 4;
  std::int32_t level = 0;
  std::int32_t armor = 0;
  std::int32_t health = 0;
  ItemKind kind = ItemKind::Gear;
  std::optional<ArmorKind> armor_kind;
  ItemType item_type = ItemType::Equipment;
  std::optional<HandKind> hand;
  bool stackable = false;
  bool two_handed = false;

  // The tooltip lines joined by "\n"; `detailed` adds item level, dice, DPS and price.
  std::string full_tooltip(bool detailed) const;
};

// Generated armour and weapons of the five tiers; `rows` view texts owned by `texts`, whose
// elements never move.
struct GearList {
  std::vector<ItemDef> rows;
  std::deque<std::string> texts;
};
GearList gen_gear();

// The whole catalogue: ten base rows, then the 205 generated rows. Built once on first use.
std::span<const ItemDef> all_items();

// Exact, case-sensitive lookup; allocates nothing.
const ItemDef* item_by_name(std::string_view name) noexcept;

std::int64_t vendor_price(const ItemDef& item) noexcept;
std::int64_t dagger_price(std::int32_t level) noexcept;
std::optional<std::int64_t> base_buy_price(std::string_view name) noexcept;
std::optional<std::int64_t> retired_value(std::string_view name) noexcept;
std::optional<std::int64_t> item_sell_anchor(std::string_view name) noexcept;

// Rows with 1 <= level < max_level and a vendor price above 0, in catalogue order.
std::vector<const ItemDef*> drop_pool(std::int32_t max_level);

}  // namespace quorvel
