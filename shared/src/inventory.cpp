/*
 * Adds, removes, counts and moves item stacks in a fixed list of optional slots, where an empty
 * optional is a free slot. Stack limits come from the item definition when a stack is created and
 * are then carried in the stack itself. Removals that empty a stack reset its slot, so the list
 * keeps its length and the other slots keep their indexes. add_item and remove_item may stop
 * halfway, and what they did up to then stays done.
 */
#include "quorvel/inventory.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "quorvel/items.hpp"

namespace quorvel {
namespace {

// Counts come from the wire and may be anything, so differences are taken in 64 bits.
using Wide = std::int64_t;

// The count is taken as given; keeping it within max_stack is up to the caller.
ItemStack stack_of(const ItemDef& item, std::int32_t count) {
  return ItemStack{std::string(item.name), count, item.max_stack,
                   std::string(to_string(item.item_type))};
}

}  // namespace

std::variant<ItemStack, InventoryError> make_item_stack(std::string_view name, std::int32_t count) {
  const ItemDef* item = item_by_name(name);
  if (!item) return InventoryError{InventoryError::Kind::NoSuchItem, std::string(name), 0};
  return stack_of(*item, count);
}

Inventory make_inventory(std::uint64_t slot_count, std::uint64_t extra) {
  Inventory inv;
  inv.slots.resize(static_cast<std::size_t>(slot_count));
  inv.extra = extra;
  return inv;
}

// Sums across all stacks of that name and clamps to the 32-bit range instead of wrapping.
std::int32_t count_item(const Inventory& inv, std::string_view name) {
  Wide sum = 0;
  for (const auto& slot : inv.slots)
    if (slot && slot->name == name) sum += slot->count;
  return static_cast<std::int32_t>(std::clamp<Wide>(sum, std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max()));
}

// Works out the room add_item would find without changing anything. One pass is enough because
// only the total matters, not the filling order. An inventory with no slots gives false even for
// an amount of zero.
bool has_space_for(const Inventory& inv, std::string_view name, std::int32_t amount) {
  const ItemDef* item = item_by_name(name);
  if (!item || inv.slots.empty()) return false;
  const Wide m = item->max_stack;
  Wide a = amount;
  for (const auto& slot : inv.slots) {
    if (a <= 0) return true;
    if (!slot) {
      a -= std::min(m, a);
    } else if (slot->name == name && slot->count < m) {
      a -= std::min(m - slot->count, a);
    }
  }
  return a <= 0;
}

// Tops up existing stacks before opening free slots. With max_stack 20, a stack of 15 and one free
// slot, adding 30 places 5, then 20, and returns NoSpace with 5 left over. The 25 placed items
// remain, so call has_space_for first if it must be all or nothing.
std::optional<InventoryError> add_item(Inventory& inv, std::string_view name, std::int32_t amount) {
  if (amount <= 0) return std::nullopt;
  const ItemDef* item = item_by_name(name);
  if (!item) return InventoryError{InventoryError::Kind::NoSuchItem, std::string(name), 0};
  const Wide m = item->max_stack;
  Wide a = amount;
  for (auto& slot : inv.slots) {
    if (slot && slot->name == name && slot->count < m) {
      const Wide k = std::min(m - slot->count, a);
      slot->count = static_cast<std::int32_t>(slot->count + k);
      a -= k;
      if (a <= 0) return std::nullopt;
    }
  }
  for (auto& slot : inv.slots) {
    if (!slot) {
      const Wide k = std::min(m, a);
      slot = stack_of(*item, static_cast<std::int32_t>(k));
      a -= k;
      if (a <= 0) return std::nullopt;
    }
  }
  return InventoryError{InventoryError::Kind::NoSpace, std::string(name),
                        static_cast<std::int32_t>(a)};
}

// Takes from the lowest slots first. When false is returned, the matching stacks found on the way
// are already gone; check count_item beforehand if that matters.
bool remove_item(Inventory& inv, std::string_view name, std::int32_t amount) {
  if (amount <= 0) return true;
  Wide a = amount;
  for (auto& slot : inv.slots) {
    if (!slot || slot->name != name) continue;
    if (slot->count > a) {
      slot->count = static_cast<std::int32_t>(slot->count - a);
      return true;
    }
    a -= slot->count;
    slot.reset();
    if (a <= 0) return true;
  }
  return false;
}

// Returns how many items were really taken, which is less than amount when the stack is smaller.
std::int32_t remove_from_slot(Inventory& inv, std::uint64_t index, std::int32_t amount) {
  if (amount <= 0 || index >= inv.slots.size()) return 0;
  auto& slot = inv.slots[static_cast<std::size_t>(index)];
  if (!slot) return 0;
  if (slot->count > amount) {
    slot->count -= amount;
    return amount;
  }
  const std::int32_t taken = slot->count;
  slot.reset();
  return taken;
}

void move_between_slots(Inventory& inv, std::uint64_t from, std::uint64_t to, std::int32_t amount) {
  if (from == to || from >= inv.slots.size() || to >= inv.slots.size()) return;
  auto& s = inv.slots[static_cast<std::size_t>(from)];
  auto& d = inv.slots[static_cast<std::size_t>(to)];
  if (!s) return;
  // An amount larger than the stack means the whole stack.
  const Wide n = std::min<Wide>(s->count, amount);
  if (n <= 0) return;
  if (!d) {
    d = ItemStack{s->name, static_cast<std::int32_t>(n), s->max_stack, s->item_type};
    s->count = static_cast<std::int32_t>(s->count - n);
    if (s->count <= 0) s.reset();
    return;
  }
  if (d->name == s->name) {
    const Wide room = static_cast<Wide>(s->max_stack) - d->count;
    if (room <= 0) return;
    // Only what fits is moved; the rest stays in the source slot.
    const Wide k = std::min(room, n);
    d->count = static_cast<std::int32_t>(d->count + k);
    s->count = static_cast<std::int32_t>(s->count - k);
    if (s->count <= 0) s.reset();
    return;
  }
  // Different items trade places only when the whole stack is moved; a partial move onto another
  // item changes nothing.
  if (amount >= s->count) std::swap(s, d);
}

}  // namespace quorvel
