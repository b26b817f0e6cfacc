#pragma once

// The server's picture of the world around one player, the payload of `ServerMessage::WorldState`.
// Field order is wire order. Maps are unordered on the wire; a repeated key keeps the later value.
// The maps keep wire order and take two allocations each, not one per entry; names and keys are
// compact texts, which hold what a snapshot usually carries without an allocation.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "quorvel/compact_text.hpp"
#include "quorvel/dense_map.hpp"
#include "quorvel/records.hpp"
#include "quorvel/types.hpp"
#include "quorvel/wire.hpp"

namespace quorvel {

struct CharacterSnapshot {
  CompactText key;      // character key, as in `WorldSnapshot::characters`
  CompactText account;  // owning account's name
  CompactText name;
  CompactText class_name;
  std::uint32_t level = 0;
  std::int32_t xp = 0;
  Vec2 position;
  Vec2 direction;
  float facing = 0.0f;  // heading in radians about the vertical axis
  std::int32_t health = 0;
  std::int32_t max_health = 0;
  std::optional<double> food_buff_end;  // seconds since the Unix epoch; none without a buff
  bool seated = false;
  bool near_campfire = false;
  EquipmentMap equipment;
  CharLook look;
  bool running = false;  // runs at `move_run_speed` rather than walks

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.key, s.account, s.name, s.class_name, s.level, s.xp, s.position, s.direction,
                    s.facing, s.health, s.max_health, s.food_buff_end, s.seated, s.near_campfire,
                    s.equipment, s.look, s.running);
  }
  bool operator==(const CharacterSnapshot&) const = default;
  static WireResult<CharacterSnapshot> deserialize(WireReader& r);
};

struct MobSnapshot {
  std::uint32_t id = 0;
  CompactText name;
  MobKind kind = MobKind::Skeleton;
  Vec2 position;
  float facing = 0.0f;
  std::int32_t health = 0;
  std::int32_t max_health = 0;
  std::int32_t level = 0;  // signed, unlike the levels of characters and non-player characters

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.id, s.name, s.kind, s.position, s.facing, s.health, s.max_health, s.level);
  }
  bool operator==(const MobSnapshot&) const = default;
  static WireResult<MobSnapshot> deserialize(WireReader& r);
};

struct NpcSnapshot {
  CompactText id;  // names the vendor in shop requests
  CompactText name;
  std::uint32_t level = 0;
  Vec2 position;
  float facing = 0.0f;
  bool has_shop = false;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.id, s.name, s.level, s.position, s.facing, s.has_shop);
  }
  bool operator==(const NpcSnapshot&) const = default;
  static WireResult<NpcSnapshot> deserialize(WireReader& r);
};

// A building, identified by the corner tile of its footprint with the smallest coordinates.
struct HouseSnapshot {
  std::int32_t tx = 0;
  std::int32_t ty = 0;  // tile z
  HouseKind kind = HouseKind::House;
  HouseFacing facing = HouseFacing::South;
  CompactText owner;      // owning account's name
  CompactText placed_by;  // shown on the building's label

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.tx, s.ty, s.kind, s.facing, s.owner, s.placed_by);
  }
  bool operator==(const HouseSnapshot&) const = default;
  static WireResult<HouseSnapshot> deserialize(WireReader& r);
};

struct CorpseSnapshot {
  std::uint32_t id = 0;
  MobKind kind = MobKind::Skeleton;
  CompactText name;
  Vec2 position;
  CompactText killer;
  std::vector<ItemStack> items;
  std::int64_t coins = 0;  // copper

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.id, s.kind, s.name, s.position, s.killer, s.items, s.coins);
  }
  bool operator==(const CorpseSnapshot&) const = default;
  static WireResult<CorpseSnapshot> deserialize(WireReader& r);
};

// The shared trade chest.
struct ChestSnapshot {
  Vec2 position;
  Inventory items;
  std::int64_t coins = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.position, s.items, s.coins);
  }
  bool operator==(const ChestSnapshot&) const = default;
  static WireResult<ChestSnapshot> deserialize(WireReader& r);
};

// A resource node that is used up for now.
struct DepletedNode {
  std::int32_t tx = 0;
  std::int32_t ty = 0;
  float remaining_secs = 0.0f;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.tx, s.ty, s.remaining_secs);
  }
  bool operator==(const DepletedNode&) const = default;
  static WireResult<DepletedNode> deserialize(WireReader& r);
};

// With `full` false, `houses` and `chest` stand for the current ones only when their revision
// changed; the receiver applies that rule.
struct WorldSnapshot {
  DenseMap<CompactText, CharacterSnapshot> characters;  // by character key
  DenseMap<std::uint32_t, MobSnapshot> mobs;
  DenseMap<CompactText, NpcSnapshot> npcs;
  std::vector<ChatEntry> chat_log;
  std::vector<DepletedNode> depleted_nodes;
  std::vector<HouseSnapshot> houses;
  std::optional<ChestSnapshot> chest;
  DenseMap<std::uint32_t, CorpseSnapshot> corpses;
  bool full = false;
  std::uint64_t houses_rev = 0;
  std::uint64_t chest_rev = 0;
  float move_run_speed = 0.0f;
  float move_walk_speed = 0.0f;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.characters, s.mobs, s.npcs, s.chat_log, s.depleted_nodes, s.houses, s.chest,
                    s.corpses, s.full, s.houses_rev, s.chest_rev, s.move_run_speed,
                    s.move_walk_speed);
  }
  bool operator==(const WorldSnapshot&) const = default;
  static WireResult<WorldSnapshot> deserialize(WireReader& r);
};

}  // namespace quorvel
