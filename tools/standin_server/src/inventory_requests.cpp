/*
 * Applies item requests to a character's bag and worn equipment, both held in the Game's character
 * record. on_inventory_request finds the character, picks the handler by message type and then
 * sends the player data whatever the outcome. Handlers that touch both bag and equipment settle
 * the bag side first and write the equipment map last, so an item is not lost between the two when
 * the bag has no room.
 */
#include "inventory_requests.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game.hpp"
#include "quorvel/equipment.hpp"
#include "quorvel/inventory.hpp"
#include "quorvel/items.hpp"

namespace quorvel::standin {
namespace {

// The index comes from the client, so it is checked against the slot count first; an empty slot
// also gives null. The pointer looks into the bag itself, so copy what you need before the slots
// change.
const ItemStack* stack_at(const Bag& bag, std::uint64_t index) {
  const auto& slots = bag.inventory.slots;
  if (index >= slots.size() || !slots[index]) return nullptr;
  return &*slots[index];
}

// Returns a copy of the name, so it outlives the map entry that equip_item erases later.
std::optional<std::string> worn_in(const EquipmentMap& worn, EquipSlot slot) {
  const auto it = worn.find(slot_key(slot));
  if (it == worn.end()) return std::nullopt;
  return it->second.str();
}

// Puts a taken-off item back: into `preferred` when it is empty, else wherever it fits.
bool stow(Bag& bag, const std::string& item, std::optional<std::uint64_t> preferred) {
  auto& slots = bag.inventory.slots;
  if (preferred && *preferred < slots.size() && !slots[*preferred]) {
    auto made = make_item_stack(item, 1);
    if (auto* s = std::get_if<ItemStack>(&made)) {
      slots[*preferred] = std::move(*s);
      return true;
    }
    return false;
  }
  return !add_item(bag.inventory, item, 1).has_value();
}

}  // namespace

bool move_in_bag(Bag& bag, const ClientMessage::InventoryMove& m) {
  // Whether anything moved is judged by comparing with this copy, so a move that ends in the same
  // layout counts as no change.
  const Inventory before = bag.inventory;
  move_between_slots(bag.inventory, m.from_slot, m.to_slot, m.amount);
  return !(bag.inventory == before);
}

bool use_item(Bag& bag, std::uint64_t index) {
  const ItemStack* s = stack_at(bag, index);
  if (!s) return false;
  if (s->name == "GoldCoin") {
    const std::int32_t count = remove_from_slot(bag.inventory, index, s->count);
    // Credits what was really removed, one for one: a stack of 30 adds 30 to coins.
    bag.coins += count;
    return count > 0;
  }
  const ItemDef* def = item_by_name(s->name);
  if (!def || def->item_type != ItemType::Food) return false;
  return remove_from_slot(bag.inventory, index, 1) == 1;
}

bool equip_item(Bag& bag, EquipmentMap& worn, std::string_view cls,
                const ClientMessage::EquipItem& m) {
  const ItemStack* s = stack_at(bag, m.index);
  if (!s) return false;
  // Copied now, because s points into the bag that is replaced further down, while the name is
  // still needed for the worn entry.
  const std::string item = s->name.str();
  auto fits = valid_equipment_slots_for(item, cls);
  if (!fits || fits->empty()) return false;
  // Dropping the off hand from the fitting slots here makes an explicit request for it fail the
  // check below.
  if (offhand_blocked(worn)) std::erase(*fits, EquipSlot::OffHand);
  std::optional<EquipSlot> slot;
  if (m.equipment_slot.empty()) {
    slot = empty_equipment_slot(worn, item, cls, std::nullopt);
    if (!slot && !fits->empty()) slot = fits->front();
  } else {
    slot = slot_from_key(m.equipment_slot);
    if (slot && std::find(fits->begin(), fits->end(), *slot) == fits->end()) slot.reset();
  }
  if (!slot) return false;

  // What comes off: the slot's own item, and the off hand's when a two-handed weapon goes on.
  std::vector<std::pair<EquipSlot, std::string>> off;
  // Order matters: the first entry gets the bag slot the new item came from. With a sword and a
  // shield worn, a two-handed weapon from slot 3 sends the sword to slot 3, if that is now empty,
  // and the shield wherever it fits. With only a shield worn, the shield is first and gets slot 3.
  if (auto old = worn_in(worn, *slot)) off.emplace_back(*slot, *old);
  const ItemDef* def = item_by_name(item);
  if (def && def->two_handed && *slot == EquipSlot::MainHand)
    if (auto shield = worn_in(worn, EquipSlot::OffHand))
      off.emplace_back(EquipSlot::OffHand, *shield);

  // All or nothing: try on a copy.
  Bag trial = bag;
  if (remove_from_slot(trial.inventory, m.index, 1) != 1) return false;
  for (std::size_t k = 0; k < off.size(); ++k)
    if (!stow(trial, off[k].second, k == 0 ? std::optional<std::uint64_t>(m.index) : std::nullopt))
      return false;
  bag = std::move(trial);
  // Erase before the write below: the list can hold the target slot itself, and the other order
  // would remove the new item.
  for (const auto& [s_off, _] : off) worn.erase(std::string(slot_key(s_off)));
  worn[std::string(slot_key(*slot))] = item;
  return true;
}

bool unequip_item(Bag& bag, EquipmentMap& worn, std::string_view key) {
  const auto it = worn.find(key);
  if (it == worn.end()) return false;
  // Stowing comes first, so when the bag refuses the item it stays worn.
  if (!stow(bag, it->second.str(), std::nullopt)) return false;
  worn.erase(it);
  return true;
}

bool move_equipment(EquipmentMap& worn, std::string_view cls, std::string_view from,
                    std::string_view to) {
  const auto from_slot = slot_from_key(from), to_slot = slot_from_key(to);
  if (!from_slot || !to_slot || *from_slot == *to_slot) return false;
  const auto item = worn_in(worn, *from_slot);
  if (!item || !can_equip_in_slot(*item, cls, *to_slot)) return false;
  const auto other = worn_in(worn, *to_slot);
  // An occupied target means a swap, so its item must also fit the slot being left.
  if (other && !can_equip_in_slot(*other, cls, *from_slot)) return false;
  // Built on a copy so that the two-handed rule is tested on the finished arrangement; a refusal
  // then just drops the copy.
  EquipmentMap next = worn;
  next.erase(std::string(from));
  if (other) next[std::string(from)] = *other;
  next[std::string(to)] = *item;
  // A two-handed weapon never shares the hands with an off-hand item.
  if (offhand_blocked(next) && next.contains("OffHand")) return false;
  worn = std::move(next);
  return true;
}

void Game::on_inventory_request(ConnId id, const ClientMessage& msg) {
  Character* c = character_of(id);
  if (!c) return;
  Bag& bag = c->bag;
  EquipmentMap& worn = c->summary.equipment;
  const std::string& cls = c->summary.class_name;
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, ClientMessage::InventoryMove>) {
          (void)move_in_bag(bag, m);
        } else if constexpr (std::is_same_v<M, ClientMessage::UseItem>) {
          (void)use_item(bag, m.index);
        } else if constexpr (std::is_same_v<M, ClientMessage::EquipItem>) {
          (void)equip_item(bag, worn, cls, m);
        } else if constexpr (std::is_same_v<M, ClientMessage::UnequipItem>) {
          (void)unequip_item(bag, worn, m.equipment_slot);
        } else if constexpr (std::is_same_v<M, ClientMessage::MoveEquipment>) {
          (void)move_equipment(worn, cls, m.from_slot, m.to_slot);
        }
      },
      msg.value);
  // Also after a refusal: the client redraws from what the server holds.
  send_player_data(id);
}

}  // namespace quorvel::standin
