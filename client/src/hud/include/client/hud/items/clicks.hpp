#pragma once
// Left presses and right clicks on item slots, equipment tiles, vendor cells, coin buttons and
// vendor tabs: they pick stacks up onto the pointer, put them down, or send the item requests.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "client/core/display_state.hpp"
#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/hud/components.hpp"
#include "client/hud/hud_types.hpp"
#include "client/hud/items/player_window.hpp"
#include "client/hud/items/slots.hpp"
#include "client/world/placing_deed.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/components.hpp"
#include "quorvel/messages.hpp"

namespace client {

// One pressed or clicked widget and what its marker carries.
struct SlotHit {
  enum class Kind : std::uint8_t {
    Inventory,
    Equipment,
    Chest,
    Corpse,
    HouseChest,
    VendorItem,
    Buyback,
    ChestCoin,
    HouseChestCoin,
  };
  Kind kind = Kind::Inventory;
  std::size_t index = 0;
  quorvel::EquipSlot slot = quorvel::EquipSlot::MainHand;
  std::string item;         // VendorItem
  std::int64_t amount = 0;  // coin buttons
  bool deposit = false;     // coin buttons

  static SlotHit at(Kind kind, std::size_t index) {
    SlotHit h;
    h.kind = kind;
    h.index = index;
    return h;
  }
  static SlotHit tile(quorvel::EquipSlot slot) {
    SlotHit h;
    h.kind = Kind::Equipment;
    h.slot = slot;
    return h;
  }
  static SlotHit stock(std::string item) {
    SlotHit h;
    h.kind = Kind::VendorItem;
    h.item = std::move(item);
    return h;
  }
  static SlotHit coins(Kind kind, std::int64_t amount, bool deposit) {
    SlotHit h;
    h.kind = kind;
    h.amount = amount;
    h.deposit = deposit;
    return h;
  }
};

// What the click rules read.
struct ClickContext {
  const PlayerData& player;
  const WorldState& world;
  const CorpseLootState& corpse;
  const HouseChestState& house_chest;
  const HudFlags& flags;
};

// A left press: picks up or puts down (changing `held`) and gives the request to send, if any.
std::optional<quorvel::ClientMessage> left_press(const SlotHit& hit, bool shift,
                                                 const ClickContext& ctx, HeldItem& held);

// A right click on a hovered slot or tile (vendor cells and coin buttons are not right-clickable).
// A deed starts house placement in `placing`; a Shift split puts one item on the pointer.
std::optional<quorvel::ClientMessage> right_click(const SlotHit& hit, bool shift,
                                                  const ClickContext& ctx, HeldItem& held,
                                                  PlacingDeed& placing);

// The stack in inventory slot `i`, if the inventory is known and the slot holds one.
const quorvel::ItemStack* inventory_stack(const PlayerData& player, std::size_t i);

bool shift_held(const engine::ButtonInput<engine::KeyCode>& keys);

template <class M>
using PressedQuery =
    engine::Query<const engine::Interaction&, const M&, engine::Changed<engine::Interaction>>;

struct ContainerParams {
  PressedQuery<CorpseSlot> corpse_slots;
  PressedQuery<HouseChestSlot> house_slots;
  PressedQuery<HouseChestCoinButton> house_coins;
  engine::Res<CorpseLootState> corpse;
  engine::Res<HouseChestState> house_chest;
  using SystemParams =
      engine::ParamList<PressedQuery<CorpseSlot>, PressedQuery<HouseChestSlot>,
                        PressedQuery<HouseChestCoinButton>, engine::Res<CorpseLootState>,
                        engine::Res<HouseChestState>>;
};

void slot_click_system(engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                       engine::Res<HudFlags> flags, engine::Res<PlayerData> player,
                       engine::Res<WorldState> world, PressedQuery<InvSlot> inv,
                       PressedQuery<EquipSlotButton> equip, PressedQuery<ChestSlot> chest,
                       PressedQuery<VendorItemButton> stock, PressedQuery<BuybackSlot> buyback,
                       PressedQuery<ChestCoinButton> chest_coins, ContainerParams containers,
                       engine::ResMut<HeldItem> held, engine::ResMut<NetClient> net);

void vendor_tab_system(PressedQuery<VendorTabButton> tabs, engine::ResMut<VendorUi> ui);

template <class M>
using HoverQuery = engine::Query<const engine::Interaction&, const M&>;

struct RightClickTargets {
  HoverQuery<InvSlot> inv;
  HoverQuery<EquipSlotButton> equip;
  HoverQuery<ChestSlot> chest;
  HoverQuery<CorpseSlot> corpse;
  HoverQuery<HouseChestSlot> house;
  using SystemParams =
      engine::ParamList<HoverQuery<InvSlot>, HoverQuery<EquipSlotButton>, HoverQuery<ChestSlot>,
                        HoverQuery<CorpseSlot>, HoverQuery<HouseChestSlot>>;
};

void mouse_click_system(engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
                        engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                        RightClickTargets targets, engine::Res<CorpseLootState> corpse,
                        engine::Res<HouseChestState> house_chest, engine::Res<HudFlags> flags,
                        engine::Res<PlayerData> player, engine::Res<WorldState> world,
                        engine::ResMut<HeldItem> held, engine::ResMut<NetClient> net,
                        engine::ResMut<PlacingDeed> placing);

}  // namespace client
