/*
 * Shows the held item's icon at the cursor and finishes a drag when the left button is released.
 * held_item_visual chooses the picture and whether it is visible, and held_item_follow moves it.
 * On release, held_drop_system asks drop_target_under_pointer what lies below, lets drop_request
 * translate source and target into a message, and then clears the hold. All of them share
 * HeldItem, where source says whether a drag is on.
 */
#include "client/hud/items/held.hpp"

#include <utility>

#include "client/core/paths.hpp"
#include "client/hud/display.hpp"
#include "quorvel/items.hpp"

namespace client {
namespace {

namespace msg = quorvel::client_messages;
using Kind = DropTarget::Kind;

// Covers items dragged out of the inventory. For either chest, pane and slot give the same
// request, since the target index is not sent and 0 stands for the whole stack.
std::optional<quorvel::ClientMessage> inventory_drop(const DropTarget& t, const HeldItem& held,
                                                     const HudFlags& flags) {
  switch (t.kind) {
    case Kind::Inventory:
      // Sends the count on the pointer, so a single item split off a larger stack moves as 1.
      return quorvel::ClientMessage{
          msg::InventoryMove{held.index, t.index, held.stack ? held.stack->count : 0}};
    case Kind::Equipment:
      return quorvel::ClientMessage{
          msg::EquipItem{held.index, std::string(quorvel::slot_key(t.slot))}};
    case Kind::ChestPane:
    case Kind::ChestSlot:
      return quorvel::ClientMessage{msg::ChestDeposit{held.index, 0}};
    case Kind::HouseChestPane:
    case Kind::HouseChestSlot:
      if (!flags.house_chest) return std::nullopt;
      return quorvel::ClientMessage{msg::HouseChestDeposit{
          flags.house_chest->first, flags.house_chest->second, held.index, 0}};
    // Dropping on the buyback list sells just as the sell pane does; its index plays no part.
    case Kind::SellPane:
    case Kind::Buyback:
      if (!flags.vendor) return std::nullopt;
      return quorvel::ClientMessage{msg::SellItem{*flags.vendor, held.index}};
  }
  return std::nullopt;
}

template <class Q>
bool any_under(Q& q) {
  for (const engine::Interaction& i : q)
    if (i != engine::Interaction::None) return true;
  return false;
}

// Takes the first marker in query order whose node is hovered or pressed, and lets make turn it
// into a target.
template <class Q, class F>
std::optional<DropTarget> first_under(Q& q, F&& make) {
  for (auto [i, marker] : q)
    if (i != engine::Interaction::None) return make(marker);
  return std::nullopt;
}

}  // namespace

// Inventory items may go to any target, equipment to the inventory or another equipment slot, and
// chest items only to the inventory. Other pairs give no request.
std::optional<quorvel::ClientMessage> drop_request(const DropTarget& t, const HeldItem& held,
                                                   const HudFlags& flags) {
  switch (held.source) {
    case HeldSource::Inventory:
      return inventory_drop(t, held, flags);
    case HeldSource::Equipment: {
      const std::string from(quorvel::slot_key(held.slot));
      if (t.kind == Kind::Inventory) return quorvel::ClientMessage{msg::UnequipItem{from}};
      if (t.kind == Kind::Equipment)
        return quorvel::ClientMessage{
            msg::MoveEquipment{from, std::string(quorvel::slot_key(t.slot))}};
      return std::nullopt;
    }
    case HeldSource::Chest:
      if (t.kind != Kind::Inventory) return std::nullopt;
      return quorvel::ClientMessage{msg::ChestWithdraw{held.index, 0}};
    case HeldSource::HouseChest:
      if (t.kind != Kind::Inventory || !flags.house_chest) return std::nullopt;
      return quorvel::ClientMessage{msg::HouseChestWithdraw{
          flags.house_chest->first, flags.house_chest->second, held.index, 0}};
    case HeldSource::None:
      break;
  }
  return std::nullopt;
}

void held_item_follow(engine::Res<engine::CursorPosition> cursor,
                      engine::Query<engine::Node&, engine::With<HeldItemVisual>> icons) {
  // Outside the window the icon stays where it was.
  if (!cursor->position) return;
  // The cursor position is divided by the HUD scale before the offset is added, so the offset is
  // in UI units. At a scale of 2, a cursor x of 300 would become 150 plus the offset.
  const glm::vec2 at = *cursor->position / HUD_UI_SCALE + HELD_ICON_OFFSET;
  const engine::Val left = engine::Val::px(at.x), top = engine::Val::px(at.y);
  for (auto node : icons) {
    // A resting cursor must not mark the node as changed, so the position is compared through
    // read() first.
    if (node.read().left == left && node.read().top == top) continue;
    node->left = left;
    node->top = top;
  }
}

// The local shown remembers the name last drawn, so the picture is looked up only when the held
// item's name changes, not on each run.
void held_item_visual(
    engine::Res<HeldItem> held, std::optional<engine::ResMut<engine::AssetServer>> assets,
    engine::Query<engine::Node&, engine::ImageNode&, engine::With<HeldItemVisual>> icons,
    engine::Local<std::optional<std::string>> shown) {
  for (auto [node, image] : icons) {
    const engine::Display want = held->stack ? engine::Display::Flex : engine::Display::None;
    if (node.read().display != want) node->display = want;
    if (!held->stack) {
      // Forgetting the name makes the next pick-up set the picture again, even for the same item.
      shown->reset();
      return;
    }
    if (*shown == held->stack->name) return;
    *shown = held->stack->name;
    // An item the catalogue does not know shows no picture rather than the last item's.
    engine::ImageNode fresh;
    if (const quorvel::ItemDef* def = quorvel::item_by_name(held->stack->name); def && assets)
      fresh.image =
          assets->bypass_change_detection().load<engine::Image>(item_icon_path(def->image));
    if (!(image.read() == fresh)) *image = fresh;
    return;  // only the first icon node
  }
}

// The order decides when several nodes lie under the pointer. Each chest pane is tested before its
// own slots, so over a slot inside a hovered pane the pane is returned; drop_request treats both
// alike.
std::optional<DropTarget> drop_target_under_pointer(DropTargets& t) {
  if (auto d = first_under(t.inv, [](const InvSlot& s) {
        return DropTarget{Kind::Inventory, s.index, {}};
      }))
    return d;
  if (auto d = first_under(t.equip, [](const EquipSlotButton& b) {
        return DropTarget{Kind::Equipment, 0, b.slot};
      }))
    return d;
  if (any_under(t.chest_pane)) return DropTarget{Kind::ChestPane, 0, {}};
  if (auto d = first_under(t.chest, [](const ChestSlot& s) {
        return DropTarget{Kind::ChestSlot, s.index, {}};
      }))
    return d;
  if (any_under(t.house_pane)) return DropTarget{Kind::HouseChestPane, 0, {}};
  if (auto d = first_under(t.house, [](const HouseChestSlot& s) {
        return DropTarget{Kind::HouseChestSlot, s.index, {}};
      }))
    return d;
  if (any_under(t.sell)) return DropTarget{Kind::SellPane, 0, {}};
  return first_under(t.buyback, [](const BuybackSlot& s) {
    return DropTarget{Kind::Buyback, s.index, {}};
  });
}

void held_drop_system(engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
                      DropTargets targets, engine::Res<HudFlags> flags,
                      engine::ResMut<HeldItem> held, engine::ResMut<NetClient> net) {
  if (!buttons->just_released(engine::MouseButton::Left)) return;
  // Tested through read(), so releasing the button with nothing held leaves HeldItem unmarked.
  if (held.read().source == HeldSource::None) return;
  // The request has to be built and sent before the hold is cleared, because it is made from the
  // held data.
  if (const auto target = drop_target_under_pointer(targets))
    if (auto request = drop_request(*target, held.read(), *flags)) (void)net->send(*request);
  // The hold ends whether or not a target was found. A drop on nothing needs no undo, since
  // picking up never removed the item from its slot.
  held->stack.reset();
  held->source = HeldSource::None;
}

}  // namespace client
