#pragma once
// What the dispatcher writes for the game windows: declared here so that core owns it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/core/state.hpp"
#include "quorvel/records.hpp"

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

// The chat lines the chat window shows, oldest first.
struct ChatLog {
  std::vector<quorvel::ChatEntry> entries;
};

// Private and local notice lines that a full world snapshot must not wipe, oldest first.
struct ChatExtras {
  std::vector<quorvel::ChatEntry> entries;
};

inline constexpr std::size_t CHAT_CAP = 100;

}  // namespace client
