#pragma once
// Markers and small components of the in-game display tree, and the display's own small
// resources. Markers carry no data; the systems that fill a node find it by its marker.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "client/world/ui_hovered.hpp"
#include "engine/asset/color.hpp"
#include "quorvel/equipment.hpp"
#include "quorvel/records.hpp"

namespace client {

struct HudRoot {};
struct WorldLabelLayer {};
struct PlayerPlateText {};
struct PlayerHpBar {};
struct PlayerXpBar {};
struct BuffIconBread {};
struct BuffIconCampfire {};
struct PlayerBuffText {};
struct TargetPlate {};
struct TargetPlateText {};
struct TargetHpBarBg {};
struct TargetHpBar {};
struct ChatBox {};
struct ChatLogText {};
struct ChatScrollTrack {};
struct ChatScrollThumb {};
struct ChatBar {};
struct ChatInputText {};
struct HeldItemVisual {};
struct FpsText {};
// The line that tells the player while the server is silent or leaves out their character: the
// row that centres it, and its text.
struct ServerNotice {};
struct ServerNoticeText {};
struct GatherBar {};
struct GatherBarFill {};
struct GatherBarLabel {};
struct CharViewTposeWrap {};
struct CharViewTpose {};
struct CharViewTposeText {};
struct TooltipRoot {};
struct TooltipBox {};
struct AdminOpenButton {};
struct TuningOpenButton {};
struct ActionbarAttack {};
struct ActionbarIcon {};

// One of the two round window buttons.
struct CircleButton {
  static constexpr std::uint8_t BACKPACK = 0;  // opens the Inventory window
  static constexpr std::uint8_t CHEST = 1;     // opens the Player window
  std::uint8_t kind = BACKPACK;
};

// An icon node that names its picture by asset path; loaded once by `apply_icon_paths`.
struct IconPath {
  std::string path;
};

// The text the tooltip panel shows while the node is hovered.
struct TooltipText {
  std::string text;
};

// The base background of a clickable node, remembered by the hover feedback.
struct BtnFx {
  engine::Color base;
};

// The frame-rate read-out: 0 off, 1 frames per second, 2 with milliseconds per frame.
struct FpsMode {
  std::uint8_t mode = 0;
};

enum class HeldSource : std::uint8_t {
  Inventory = 0,
  Equipment = 1,
  Chest = 2,
  HouseChest = 3,
  None = 255,
};

// The item stack on the pointer and where it came from.
struct HeldItem {
  std::optional<quorvel::ItemStack> stack;
  HeldSource source = HeldSource::None;
  quorvel::EquipSlot slot = quorvel::EquipSlot::MainHand;
  std::size_t index = 0;
};

}  // namespace client
