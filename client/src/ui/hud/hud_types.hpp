#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/records.hpp"
#include "state.hpp"

namespace client {

// Which game windows and overlays are open; the single source of truth for them.
struct HudFlags {
  std::optional<std::string> vendor;
  std::optional<std::uint32_t> corpse;
  std::optional<Tile> house_chest;
  bool inventory_open = false;
  bool player_open = false;
  bool trade_chest_open = false;
  bool pause_open = false;
  bool chat_open = false;
  bool admin_open = false;
  bool tune_open = false;
  bool pw_change_open = false;
  bool demolish_confirm_open = false;

  bool operator==(const HudFlags&) const = default;
};

enum class VendorTab : std::uint8_t { Buy = 0, Sell = 1 };

// The small state of the vendor window.
struct VendorUi {
  static constexpr std::uint8_t NONE_BUILT = 2;
  VendorTab tab = VendorTab::Buy;
  std::uint8_t built_tab = NONE_BUILT;
  std::optional<std::string> built_vendor;
  std::uint64_t built_shop_rev = 0;
  std::uint64_t built_corpse_rev = 0;
  std::uint64_t built_house_chest_rev = 0;
};

// The chat lines the chat window shows, oldest first.
struct ChatLog {
  std::vector<quorvel::ChatEntry> entries;
};

// Private and local notice lines that a full world snapshot must not wipe, oldest first.
struct ChatExtras {
  std::vector<quorvel::ChatEntry> entries;
};

// The chat view follows the newest line.
struct ChatPinned {
  bool pinned = true;
};

inline constexpr std::size_t CHAT_CAP = 100;

}  // namespace client
