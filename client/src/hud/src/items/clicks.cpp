/*
 * Turns mouse presses on item slots, coin buttons and vendor tabs into server requests, and keeps
 * track of the item on the pointer. slot_click_system feeds left presses to left_press, and
 * mouse_click_system finds the one hovered slot for right_click. A left press with an empty
 * pointer picks an item up into HeldItem; the next press on a slot turns it into a request and
 * ends the hold. Inventories and chests are only read here, so moving an item means sending a
 * message, not editing slots.
 */
#include "client/hud/items/clicks.hpp"

#include <string_view>
#include <utility>
#include <variant>

#include "quorvel/inventory.hpp"
#include "quorvel/items.hpp"
#include "quorvel/small_rules.hpp"

namespace client {
namespace {

namespace msg = quorvel::client_messages;
using Kind = SlotHit::Kind;
using Msg = std::optional<quorvel::ClientMessage>;

// A catalogue stack of `count`; absent for a name the catalogue does not know.
std::optional<quorvel::ItemStack> new_stack(std::string_view name, std::int32_t count) {
  auto made = quorvel::make_item_stack(name, count);
  if (auto* s = std::get_if<quorvel::ItemStack>(&made)) return std::move(*s);
  return std::nullopt;
}

// Leaves index and slot at their old values, so those two mean something only while source is not
// None.
void end_hold(HeldItem& held) {
  held.stack.reset();
  held.source = HeldSource::None;
}

// Does not set slot, which matters only for the Equipment source; press_equipment fills that in
// itself.
void hold(HeldItem& held, std::optional<quorvel::ItemStack> stack, HeldSource source,
          std::size_t index) {
  held.stack = std::move(stack);
  held.source = source;
  held.index = index;
}

// Gives null both for an index past the end and for an empty slot. The pointer refers into inv and
// must not outlive its slots.
const quorvel::ItemStack* stack_in(const quorvel::Inventory& inv, std::size_t i) {
  if (i >= inv.slots.size() || !inv.slots[i]) return nullptr;
  return &*inv.slots[i];
}

// Messages name equipment slots by key string, not by enum value.
std::string key_of(quorvel::EquipSlot s) {
  return std::string(quorvel::slot_key(s));
}

// Picks the request from where the held item came from. The pressed slot i is sent only for moves
// within the inventory; unequip and withdraw requests name just the source.
Msg put_on_inventory(std::size_t i, bool shift, const ClickContext& ctx, const HeldItem& held) {
  // In the withdraw requests 1 takes a single item and 0 stands for the whole stack.
  const std::int32_t one_or_all = shift ? 1 : 0;
  switch (held.source) {
    case HeldSource::Inventory: {
      // Unlike withdrawals, a move carries the real count: a held stack of 7 sends 7, or 1 with
      // shift. If no stack is known the count is 0, with or without shift.
      const std::int32_t count = held.stack ? held.stack->count : 0;
      return quorvel::ClientMessage{
          msg::InventoryMove{held.index, i, shift && count > 0 ? 1 : count}};
    }
    case HeldSource::Equipment:
      return quorvel::ClientMessage{msg::UnequipItem{key_of(held.slot)}};
    case HeldSource::Chest:
      return quorvel::ClientMessage{msg::ChestWithdraw{held.index, one_or_all}};
    case HeldSource::HouseChest:
      // The request needs the chest's tile, so if the chest has been closed since the pick-up
      // nothing is sent, and the caller still ends the hold.
      if (!ctx.flags.house_chest) return std::nullopt;
      return quorvel::ClientMessage{msg::HouseChestWithdraw{
          ctx.flags.house_chest->first, ctx.flags.house_chest->second, held.index, one_or_all}};
    case HeldSource::None:
      break;
  }
  return std::nullopt;
}

// The first press picks up and sends nothing; on an empty slot the pointer stays empty. A press
// while holding places the item and ends the hold even when no request results.
Msg press_inventory(std::size_t i, bool shift, const ClickContext& ctx, HeldItem& held) {
  if (held.source == HeldSource::None) {
    if (const quorvel::ItemStack* s = inventory_stack(ctx.player, i))
      hold(held, *s, HeldSource::Inventory, i);
    return std::nullopt;
  }
  // The request must be built before end_hold, which clears the source and stack it is built from.
  Msg out = put_on_inventory(i, shift, ctx, held);
  end_hold(held);
  return out;
}

Msg press_equipment(quorvel::EquipSlot s, const ClickContext& ctx, HeldItem& held) {
  if (held.source == HeldSource::None) {
    // Only the slot's own entry: a mirrored two-handed weapon is not in the off hand.
    const auto it = ctx.player.equipment.find(key_of(s));
    if (it == ctx.player.equipment.end()) return std::nullopt;
    // For a name missing from the catalogue the stack stays empty while source is still set. The
    // hold counts all the same, because the press handlers test source and not stack.
    held.stack = new_stack(it->second, 1);
    held.source = HeldSource::Equipment;
    held.slot = s;
    return std::nullopt;
  }
  Msg out;
  // An item taken from either chest cannot go straight onto equipment: the hold ends and nothing
  // is sent.
  if (held.source == HeldSource::Inventory)
    out = quorvel::ClientMessage{msg::EquipItem{held.index, key_of(s)}};
  else if (held.source == HeldSource::Equipment)
    out = quorvel::ClientMessage{msg::MoveEquipment{key_of(held.slot), key_of(s)}};
  end_hold(held);
  return out;
}

// Picks up from the shared chest, or deposits what is held. Only inventory items can be deposited,
// and the request does not name the pressed slot; anything else on the pointer is just let go.
Msg press_chest(std::size_t i, bool shift, const ClickContext& ctx, HeldItem& held) {
  if (held.source == HeldSource::None) {
    const auto& chest = ctx.world.snapshot.chest;
    if (const quorvel::ItemStack* s = chest ? stack_in(chest->items, i) : nullptr)
      hold(held, *s, HeldSource::Chest, i);
    return std::nullopt;
  }
  Msg out;
  // As with withdrawals, 1 deposits one item and 0 the whole stack.
  if (held.source == HeldSource::Inventory)
    out = quorvel::ClientMessage{msg::ChestDeposit{held.index, shift ? 1 : 0}};
  end_hold(held);
  return out;
}

// Works like press_chest, but the contents come from the house chest state and the request also
// names the chest's tile.
Msg press_house_chest(std::size_t i, bool shift, const ClickContext& ctx, HeldItem& held) {
  if (held.source == HeldSource::None) {
    const auto& items = ctx.house_chest.items;
    if (const quorvel::ItemStack* s = items ? stack_in(*items, i) : nullptr)
      hold(held, *s, HeldSource::HouseChest, i);
    return std::nullopt;
  }
  Msg out;
  // Both conditions are needed: the item must come from the inventory, and the flags must still
  // hold an open chest to take the tile from.
  if (held.source == HeldSource::Inventory && ctx.flags.house_chest)
    out = quorvel::ClientMessage{msg::HouseChestDeposit{
        ctx.flags.house_chest->first, ctx.flags.house_chest->second, held.index, shift ? 1 : 0}};
  end_hold(held);
  return out;
}

// Used by both mouse buttons. It never looks at the held item, so looting works while something is
// on the pointer and leaves it there.
Msg loot(std::size_t i, const ClickContext& ctx) {
  if (!ctx.corpse.corpse) return std::nullopt;
  return quorvel::ClientMessage{msg::LootCorpseItem{*ctx.corpse.corpse, i}};
}

// The order of the tests sets the priority: splitting, then deeds, then usable items, then
// equipment. An item that matches none of them gives no request.
Msg right_click_inventory(std::size_t i, bool shift, const ClickContext& ctx, HeldItem& held,
                          PlacingDeed& placing) {
  const quorvel::ItemStack* s = inventory_stack(ctx.player, i);
  if (!s) return std::nullopt;
  // Shift takes one item off a stack of two or more. From a stack of 5 the pointer gets a count of
  // 1, so a plain press on another inventory slot then sends a move of 1. Shift on a single item
  // falls through to its normal use.
  if (shift && s->count >= 2) {
    hold(held, new_stack(s->name, 1), HeldSource::Inventory, i);
    return std::nullopt;
  }
  // A deed starts placement on the client and sends nothing yet. Facing is reset so that each
  // placement begins from South.
  if (const auto kind = quorvel::house_kind_from_deed(s->name)) {
    placing.kind = *kind;
    placing.active = true;
    placing.just_started = true;
    placing.facing = quorvel::HouseFacing::South;
    return std::nullopt;
  }
  if (s->name == "GoldCoin" || s->name == "Bread" || s->name == "Cheese")
    return quorvel::ClientMessage{msg::UseItem{i}};
  const quorvel::ItemDef* def = quorvel::item_by_name(s->name);
  // The slot key is left blank here, while press_equipment names the slot that was pressed.
  if (def && def->item_type == quorvel::ItemType::Equipment)
    return quorvel::ClientMessage{msg::EquipItem{i, ""}};
  return std::nullopt;
}

// Calls f with the marker of each entry that is Pressed, passing over those merely hovered.
template <class M, class F>
void for_pressed(PressedQuery<M>& q, F&& f) {
  for (auto [interaction, marker] : q)
    if (interaction == engine::Interaction::Pressed) f(marker);
}

}  // namespace

// A player whose inventory is absent is treated like an empty slot.
const quorvel::ItemStack* inventory_stack(const PlayerData& player, std::size_t i) {
  return player.inventory ? stack_in(*player.inventory, i) : nullptr;
}

bool shift_held(const engine::ButtonInput<engine::KeyCode>& keys) {
  return keys.pressed(engine::KeyCode::ShiftLeft) || keys.pressed(engine::KeyCode::ShiftRight);
}

// Slot kinds come first because they can start or finish a hold. Vendor and coin kinds are reached
// only by falling out of the first switch, and then only with an empty pointer; otherwise the
// press is ignored and the hold stays.
Msg left_press(const SlotHit& hit, bool shift, const ClickContext& ctx, HeldItem& held) {
  switch (hit.kind) {
    case Kind::Inventory:
      return press_inventory(hit.index, shift, ctx, held);
    case Kind::Equipment:
      return press_equipment(hit.slot, ctx, held);
    case Kind::Chest:
      return press_chest(hit.index, shift, ctx, held);
    case Kind::Corpse:
      return loot(hit.index, ctx);
    case Kind::HouseChest:
      return press_house_chest(hit.index, shift, ctx, held);
    default:
      break;
  }
  // Buying and coins wait while something is on the pointer.
  if (held.source != HeldSource::None) return std::nullopt;
  switch (hit.kind) {
    case Kind::VendorItem:
      // The vendor id comes from the flags, so without an open vendor there is nobody to buy from.
      // Each press buys one.
      if (!ctx.flags.vendor) return std::nullopt;
      return quorvel::ClientMessage{msg::BuyItem{*ctx.flags.vendor, hit.item, 1}};
    case Kind::Buyback:
      if (!ctx.flags.vendor) return std::nullopt;
      return quorvel::ClientMessage{msg::VendorBuyback{*ctx.flags.vendor, hit.index}};
    case Kind::ChestCoin:
      if (hit.deposit) return quorvel::ClientMessage{msg::ChestDepositCoins{hit.amount}};
      return quorvel::ClientMessage{msg::ChestWithdrawCoins{hit.amount}};
    case Kind::HouseChestCoin: {
      if (!ctx.flags.house_chest) return std::nullopt;
      const auto [tx, ty] = *ctx.flags.house_chest;
      if (hit.deposit)
        return quorvel::ClientMessage{msg::HouseChestDepositCoins{tx, ty, hit.amount}};
      return quorvel::ClientMessage{msg::HouseChestWithdrawCoins{tx, ty, hit.amount}};
    }
    default:
      break;
  }
  return std::nullopt;
}

// Acts at once, without going through a hold. Shift matters only for inventory slots; from either
// chest the whole stack is requested, and vendor, buyback and coin hits do nothing.
Msg right_click(const SlotHit& hit, bool shift, const ClickContext& ctx, HeldItem& held,
                PlacingDeed& placing) {
  switch (hit.kind) {
    case Kind::Inventory:
      return right_click_inventory(hit.index, shift, ctx, held, placing);
    case Kind::Equipment:
      return quorvel::ClientMessage{msg::UnequipItem{key_of(hit.slot)}};
    case Kind::Chest:
      return quorvel::ClientMessage{msg::ChestWithdraw{hit.index, 0}};
    case Kind::Corpse:
      return loot(hit.index, ctx);
    case Kind::HouseChest:
      if (!ctx.flags.house_chest) return std::nullopt;
      return quorvel::ClientMessage{msg::HouseChestWithdraw{
          ctx.flags.house_chest->first, ctx.flags.house_chest->second, hit.index, 0}};
    default:
      break;
  }
  return std::nullopt;
}

void slot_click_system(engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                       engine::Res<HudFlags> flags, engine::Res<PlayerData> player,
                       engine::Res<WorldState> world, PressedQuery<InvSlot> inv,
                       PressedQuery<EquipSlotButton> equip, PressedQuery<ChestSlot> chest,
                       PressedQuery<VendorItemButton> stock, PressedQuery<BuybackSlot> buyback,
                       PressedQuery<ChestCoinButton> chest_coins, ContainerParams containers,
                       engine::ResMut<HeldItem> held_res, engine::ResMut<NetClient> net) {
  const bool shift = shift_held(*keys);
  const ClickContext ctx{*player, *world, *containers.corpse, *containers.house_chest, *flags};
  // Written back only when a press changed it, so its readers' change checks stay quiet.
  HeldItem held = held_res.read();
  bool touched = false;
  // All presses in one run share the same held copy, so a later one sees what an earlier one
  // picked up or put down. The calls below fix that order, starting with the inventory.
  const auto act = [&](SlotHit hit) {
    touched = true;
    if (auto request = left_press(hit, shift, ctx, held)) (void)net->send(*request);
  };
  for_pressed(inv, [&](const InvSlot& s) { act(SlotHit::at(Kind::Inventory, s.index)); });
  for_pressed(equip, [&](const EquipSlotButton& b) { act(SlotHit::tile(b.slot)); });
  for_pressed(chest, [&](const ChestSlot& s) { act(SlotHit::at(Kind::Chest, s.index)); });
  for_pressed(containers.corpse_slots,
              [&](const CorpseSlot& s) { act(SlotHit::at(Kind::Corpse, s.index)); });
  for_pressed(containers.house_slots,
              [&](const HouseChestSlot& s) { act(SlotHit::at(Kind::HouseChest, s.index)); });
  for_pressed(stock, [&](const VendorItemButton& b) { act(SlotHit::stock(b.item)); });
  for_pressed(buyback, [&](const BuybackSlot& s) { act(SlotHit::at(Kind::Buyback, s.index)); });
  for_pressed(chest_coins, [&](const ChestCoinButton& b) {
    act(SlotHit::coins(Kind::ChestCoin, b.amount, b.deposit));
  });
  for_pressed(containers.house_coins, [&](const HouseChestCoinButton& b) {
    act(SlotHit::coins(Kind::HouseChestCoin, b.amount, b.deposit));
  });
  if (touched) *held_res = std::move(held);
}

// Reads before writing, so pressing the tab that is already shown does not mark VendorUi as
// changed.
void vendor_tab_system(PressedQuery<VendorTabButton> tabs, engine::ResMut<VendorUi> ui) {
  for_pressed(tabs, [&](const VendorTabButton& b) {
    if (ui.read().tab != b.tab) ui->tab = b.tab;
  });
}

// Combines a fresh right-button press with the slots being hovered, since the hit cannot be read
// from Interaction::Pressed here. The first match wins, searched in the order inventory,
// equipment, shared chest, corpse, house chest.
void mouse_click_system(engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
                        engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                        RightClickTargets targets, engine::Res<CorpseLootState> corpse,
                        engine::Res<HouseChestState> house_chest, engine::Res<HudFlags> flags,
                        engine::Res<PlayerData> player, engine::Res<WorldState> world,
                        engine::ResMut<HeldItem> held, engine::ResMut<NetClient> net,
                        engine::ResMut<PlacingDeed> placing) {
  if (!buttons->just_pressed(engine::MouseButton::Right)) return;
  const bool shift = shift_held(*keys);
  const ClickContext ctx{*player, *world, *corpse, *house_chest, *flags};
  std::optional<SlotHit> hit;
  const auto hovered = [](engine::Interaction i) { return i == engine::Interaction::Hovered; };
  for (auto [i, s] : targets.inv)
    if (hovered(i) && inventory_stack(*player, s.index)) {
      hit = SlotHit::at(Kind::Inventory, s.index);
      break;
    }
  if (!hit)
    for (auto [i, b] : targets.equip)
      if (hovered(i)) {
        hit = SlotHit::tile(b.slot);
        break;
      }
  if (!hit)
    for (auto [i, s] : targets.chest)
      if (hovered(i)) {
        hit = SlotHit::at(Kind::Chest, s.index);
        break;
      }
  if (!hit)
    for (auto [i, s] : targets.corpse)
      if (hovered(i)) {
        hit = SlotHit::at(Kind::Corpse, s.index);
        break;
      }
  if (!hit)
    for (auto [i, s] : targets.house)
      if (hovered(i)) {
        hit = SlotHit::at(Kind::HouseChest, s.index);
        break;
      }
  if (!hit) return;
  // Copies so that only what the click really changed is marked changed.
  HeldItem h = held.read();
  PlacingDeed p = placing.read();
  if (auto request = right_click(*hit, shift, ctx, h, p)) (void)net->send(*request);
  // The held slot is not compared because no right-click path changes it.
  if (h.source != held.read().source || h.stack != held.read().stack ||
      h.index != held.read().index)
    *held = std::move(h);
  // These are the four fields the deed branch sets; another field set there would need a test here
  // too.
  if (p.active != placing.read().active || p.just_started != placing.read().just_started ||
      p.kind != placing.read().kind || p.facing != placing.read().facing)
    *placing = std::move(p);
}

}  // namespace client
