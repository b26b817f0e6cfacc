#pragma once

// The stand-in's answers to the item requests of the inventory and character windows: moving and
// splitting stacks, using food and gold coins, and wearing, taking off and moving equipment. Each
// returns whether it changed anything; a request that cannot be done changes nothing.

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "bag.hpp"
#include "quorvel/messages.hpp"

namespace quorvel::standin {

template <class M>
inline constexpr bool is_inventory_request =
    std::is_same_v<M, ClientMessage::InventoryMove> || std::is_same_v<M, ClientMessage::UseItem> ||
    std::is_same_v<M, ClientMessage::EquipItem> || std::is_same_v<M, ClientMessage::UnequipItem> ||
    std::is_same_v<M, ClientMessage::MoveEquipment>;

// Moves, merges, swaps or splits (a part onto an empty slot) by the shared slot rules.
bool move_in_bag(Bag& bag, const ClientMessage::InventoryMove& m);
// Food is eaten one at a time; gold coins turn into copper, the whole stack at once.
bool use_item(Bag& bag, std::uint64_t index);
// An empty slot key lets the server choose: a free fitting slot, else the first fitting one, whose
// item comes back into the bag.
bool equip_item(Bag& bag, EquipmentMap& worn, std::string_view cls,
                const ClientMessage::EquipItem& m);
bool unequip_item(Bag& bag, EquipmentMap& worn, std::string_view key);
bool move_equipment(EquipmentMap& worn, std::string_view cls, std::string_view from,
                    std::string_view to);

}  // namespace quorvel::standin
