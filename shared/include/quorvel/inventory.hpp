#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quorvel/records.hpp"

namespace quorvel {

// Failure of the inventory operations that need a catalogue item.
struct InventoryError {
  enum class Kind : std::uint8_t { NoSuchItem, NoSpace };
  Kind kind = Kind::NoSuchItem;
  std::string item;
  std::int32_t remaining = 0;  // NoSpace: the amount that did not fit
  friend bool operator==(const InventoryError&, const InventoryError&) = default;
};

// A stack with the catalogue's stack limit and type text; the count is stored unchanged.
std::variant<ItemStack, InventoryError> make_item_stack(std::string_view name, std::int32_t count);

// An inventory of `slot_count` empty slots carrying `extra`.
Inventory make_inventory(std::uint64_t slot_count, std::uint64_t extra);

// Sum of the counts of stacks named exactly `name` (saturating at the 32-bit range).
std::int32_t count_item(const Inventory& inv, std::string_view name);
bool has_space_for(const Inventory& inv, std::string_view name, std::int32_t amount);
// Tops up stacks, then fills empty slots. Nothing on success; on NoSpace what fit stays placed.
std::optional<InventoryError> add_item(Inventory& inv, std::string_view name, std::int32_t amount);
// True when the whole amount was removed; stacks emptied on the way stay emptied.
bool remove_item(Inventory& inv, std::string_view name, std::int32_t amount);
// How many were taken from the slot (0 for a bad index, an empty slot or amount <= 0).
std::int32_t remove_from_slot(Inventory& inv, std::uint64_t slot, std::int32_t amount);
// Moves, merges or swaps; silently does nothing when the move is not possible.
void move_between_slots(Inventory& inv, std::uint64_t from, std::uint64_t to, std::int32_t amount);

}  // namespace quorvel
