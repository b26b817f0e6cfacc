#pragma once

// Crafted data for tests of the client's defences: after a player enters the world, what the
// stand-in sends that player is reshaped into the hostile or broken forms that a real server could
// send (texts of a megabyte, unknown look parts and NaN colours, thousands of keys, a hundred
// thousand houses or vendor rows, positions far off the island, replies out of place, silence, a
// snapshot without the player). Test tooling only.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/messages.hpp"

namespace quorvel::standin {

using ConnId = std::uint64_t;

struct Outgoing {
  ConnId to = 0;
  ServerMessage msg;
};

inline constexpr std::array<std::string_view, 10> CRAFTED_CASES = {
    "texts",  "looks",     "keys",         "houses",  "vendor",
    "corpse", "positions", "out-of-place", "silence", "missing-player"};

struct CraftedConfig {
  std::vector<std::string> cases;
  bool has(std::string_view name) const;
};

// Parses a comma-separated list of case names; false on an unknown one.
bool parse_crafted(const std::string& text, CraftedConfig& out);

// When the crafted data starts (after the client has settled in the world) and how long the
// timed cases last, in seconds in the world.
inline constexpr double CRAFT_START = 10.0;
inline constexpr double CRAFT_WINDOW = 10.0;
inline constexpr double SILENCE_START = CRAFT_START;
inline constexpr double SILENCE_SECS = 35.0;

class Crafter {
 public:
  explicit Crafter(CraftedConfig config = {});

  bool active() const { return !config_.cases.empty(); }
  // The game's bookkeeping: who is in the world under which character key.
  void entered_world(ConnId id, std::string key);
  void left_world(ConnId id);
  // Advances the clocks and queues the timed pushes.
  void tick(double dt_secs, std::vector<Outgoing>& out);
  // Reshapes, adds to or drops from what is about to go out.
  void shape(std::vector<Outgoing>& out);

 private:
  struct Player {
    std::string key;
    double secs = 0.0;  // in the world
    double next_push = CRAFT_START;
    int long_lines = 0;  // megabyte chat lines sent
    std::optional<ServerMessage::PlayerData> last_data;
  };

  void shape_snapshot(Player& p, WorldSnapshot& s);
  bool in_window(const Player& p) const;
  bool silent(const Player& p) const;

  CraftedConfig config_;
  std::map<ConnId, Player> players_;
  std::uint64_t houses_rev_ = 1u << 20;
};

}  // namespace quorvel::standin
