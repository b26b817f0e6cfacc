#pragma once

// Records that travel inside requests, replies and world snapshots: item stack, inventory and stats
// (which the inventory and equipment rules work on), and the account, character, chat and trade
// records. Plain values; the declaration order of the fields is the order on the wire (wire.hpp),
// and each record lists them once more in `fields` for the codec.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "quorvel/compact_text.hpp"
#include "quorvel/flat_map.hpp"
#include "quorvel/wire.hpp"

namespace quorvel {

// Some number of one item in one place. Compact texts: chests and corpses carry many stacks in
// every snapshot.
struct ItemStack {
  CompactText name;            // catalogue name of the item
  std::int32_t count = 0;      // how many of it
  std::int32_t max_stack = 0;  // the item's stack limit, copied when the stack was made
  CompactText item_type;       // "Food", "Currency", "Equipment", "Material" or "Deed"

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.name, s.count, s.max_stack, s.item_type);
  }
  bool operator==(const ItemStack&) const = default;
  static WireResult<ItemStack> deserialize(WireReader& r);
};

// A fixed row of slots (the bag, the trade chest, a house chest), each empty or holding one stack.
struct Inventory {
  std::vector<std::optional<ItemStack>> slots;  // index 0 is the first slot; empty when absent
  std::uint64_t extra = 0;                      // stored and carried unchanged

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.slots, s.extra);
  }
  bool operator==(const Inventory&) const = default;
  static WireResult<Inventory> deserialize(WireReader& r);
};

// The stat sums of a character. The default (before the server sent any) is all zero.
struct Stats {
  std::int32_t strength = 0;
  std::int32_t vitality = 0;
  std::int32_t armor = 0;        // total armour of the worn items
  std::int32_t base_damage = 0;  // strength plus the flat damage of both hands' items
  std::vector<std::pair<std::int32_t, std::int32_t>> dice;  // main hand, off hand, strength die
  std::int32_t max_health = 0;
  float dps = 0.0f;  // average damage per second

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.strength, s.vitality, s.armor, s.base_damage, s.dice, s.max_health, s.dps);
  }
  bool operator==(const Stats&) const = default;
  static WireResult<Stats> deserialize(WireReader& r);
};

// Equipment as it travels: an equipment slot's key text mapped to the item's catalogue name.
// Ordered, so that the equipment rules walk it the same way on every run; flat, because every
// character in a snapshot carries one and a node per slot would dominate decoding; compact texts,
// because slot keys and item names fit them.
using EquipmentMap = FlatMap<CompactText, CompactText>;

// A character's appearance. Colours are red, green and blue factors; (1, 1, 1) is white.
struct CharLook {
  std::string body;   // body model, "m" or "f"
  std::string hair;   // hair part, empty for none
  std::string brows;  // eyebrow part, empty for none
  std::string beard;  // beard part, empty for none
  std::array<float, 3> skin{};
  std::array<float, 3> hair_color{};

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.body, s.hair, s.brows, s.beard, s.skin, s.hair_color);
  }
  bool operator==(const CharLook&) const = default;
  static WireResult<CharLook> deserialize(WireReader& r);
  void serialize(WireWriter& w) const;
};

// One line of an account's character list.
struct CharacterSummary {
  std::string name;        // the key that selection and deletion requests use
  std::string class_name;  // the character's class, as chosen at creation
  std::uint32_t level = 0;
  EquipmentMap equipment;
  CharLook look;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.name, s.class_name, s.level, s.equipment, s.look);
  }
  bool operator==(const CharacterSummary&) const = default;
  static WireResult<CharacterSummary> deserialize(WireReader& r);
};

// One chat line; `time` is whole seconds since the Unix epoch. Every snapshot carries the recent
// log: most senders and lines fit the texts' inline room.
struct ChatEntry {
  CompactText sender;
  LineText text;
  std::int64_t time = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.sender, s.text, s.time);
  }
  bool operator==(const ChatEntry&) const = default;
  static WireResult<ChatEntry> deserialize(WireReader& r);
};

// One offer of a vendor's stock.
struct StockEntry {
  std::string item_name;
  std::int32_t cost_copper = 0;
  bool buyable = false;
  // Other items the purchase costs: catalogue name and how many; empty when coins alone pay.
  std::vector<std::pair<std::string, std::int32_t>> cost_items;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.item_name, s.cost_copper, s.buyable, s.cost_items);
  }
  bool operator==(const StockEntry&) const = default;
  static WireResult<StockEntry> deserialize(WireReader& r);
};

// One row that a player sold to a vendor and can buy back, addressed by its position in the list.
struct BuybackEntry {
  std::string item_name;
  std::int32_t amount = 0;
  std::int32_t cost_copper = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.item_name, s.amount, s.cost_copper);
  }
  bool operator==(const BuybackEntry&) const = default;
  static WireResult<BuybackEntry> deserialize(WireReader& r);
};

// One account in the administrators' list.
struct AdminAccountInfo {
  std::string name;
  bool is_admin = false;
  std::uint64_t character_count = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.name, s.is_admin, s.character_count);
  }
  bool operator==(const AdminAccountInfo&) const = default;
  static WireResult<AdminAccountInfo> deserialize(WireReader& r);
};

}  // namespace quorvel
