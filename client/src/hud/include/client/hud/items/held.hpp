#pragma once
// The item stack on the pointer: its icon follows the pointer and shows the held item's picture,
// and releasing the left button over a slot, a tile or a drop area sends the matching request.

#include <cstddef>
#include <optional>
#include <string>

#include "client/core/display_state.hpp"
#include "client/core/net.hpp"
#include "client/hud/components.hpp"
#include "client/hud/items/player_window.hpp"
#include "client/hud/items/slots.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/components.hpp"
#include "quorvel/messages.hpp"

namespace client {

// Where the icon sits from the pointer, in display pixels.
inline constexpr float HELD_ICON_OFFSET = 6.0f;

// A drop target under the pointer, in the order the release tests them.
struct DropTarget {
  enum class Kind : std::uint8_t {
    Inventory,
    Equipment,
    ChestPane,
    ChestSlot,
    HouseChestPane,
    HouseChestSlot,
    SellPane,
    Buyback,
  };
  Kind kind = Kind::Inventory;
  std::size_t index = 0;  // Inventory, ChestSlot, HouseChestSlot, Buyback
  quorvel::EquipSlot slot = quorvel::EquipSlot::MainHand;  // Equipment
};

// The request that releasing `held` over `target` sends, if any.
std::optional<quorvel::ClientMessage> drop_request(const DropTarget& target, const HeldItem& held,
                                                   const HudFlags& flags);

void held_item_follow(engine::Res<engine::CursorPosition> cursor,
                      engine::Query<engine::Node&, engine::With<HeldItemVisual>> icons);

void held_item_visual(
    engine::Res<HeldItem> held, std::optional<engine::ResMut<engine::AssetServer>> assets,
    engine::Query<engine::Node&, engine::ImageNode&, engine::With<HeldItemVisual>> icons,
    engine::Local<std::optional<std::string>> shown);

struct DropTargets {
  engine::Query<const engine::Interaction&, const InvSlot&> inv;
  engine::Query<const engine::Interaction&, const EquipSlotButton&> equip;
  engine::Query<const engine::Interaction&, engine::With<ChestPane>> chest_pane;
  engine::Query<const engine::Interaction&, const ChestSlot&> chest;
  engine::Query<const engine::Interaction&, engine::With<HouseChestPane>> house_pane;
  engine::Query<const engine::Interaction&, const HouseChestSlot&> house;
  engine::Query<const engine::Interaction&, engine::With<SellPane>> sell;
  engine::Query<const engine::Interaction&, const BuybackSlot&> buyback;
  using SystemParams =
      engine::ParamList<engine::Query<const engine::Interaction&, const InvSlot&>,
                        engine::Query<const engine::Interaction&, const EquipSlotButton&>,
                        engine::Query<const engine::Interaction&, engine::With<ChestPane>>,
                        engine::Query<const engine::Interaction&, const ChestSlot&>,
                        engine::Query<const engine::Interaction&, engine::With<HouseChestPane>>,
                        engine::Query<const engine::Interaction&, const HouseChestSlot&>,
                        engine::Query<const engine::Interaction&, engine::With<SellPane>>,
                        engine::Query<const engine::Interaction&, const BuybackSlot&>>;
};

// The first drop target under the pointer (hovered or pressed), by the order of `DropTarget`.
std::optional<DropTarget> drop_target_under_pointer(DropTargets& targets);

void held_drop_system(engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
                      DropTargets targets, engine::Res<HudFlags> flags,
                      engine::ResMut<HeldItem> held, engine::ResMut<NetClient> net);

}  // namespace client
