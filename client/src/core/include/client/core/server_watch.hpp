#pragma once
// Two silences in the world that leave the player looking at a frozen scene: a server that sends
// nothing while the socket stays open, and snapshots without the player's own character (or
// without a place for it). Each is logged once when it starts and shown while it lasts.

#include <chrono>
#include <string_view>

#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "engine/ecs/ecs.hpp"

namespace client {

// The server sends a snapshot several times a second; this long without a byte is not a pause.
inline constexpr std::chrono::seconds SERVER_SILENCE{30};

inline constexpr std::string_view SILENT_SERVER_NOTICE =
    "The server has sent nothing for 30 seconds.";
inline constexpr std::string_view MISSING_PLAYER_NOTICE =
    "Your character is missing from the world the server sends.";

struct ServerWatch {
  bool silent = false;
  bool player_missing = false;

  // The notice to show, or empty.
  std::string_view notice() const;
  bool operator==(const ServerWatch&) const = default;
};

// Whether the snapshot holds the local character at a place where it can stand.
bool local_character_present(const WorldState& world, const Session& session);

// Per frame in the world, after the dispatcher.
void watch_server_system(engine::Res<NetClient> net, engine::Res<WorldState> world,
                         engine::Res<Session> session, engine::ResMut<ServerWatch> watch);

// On leaving the world: the next stay starts without a notice.
void reset_server_watch(engine::ResMut<ServerWatch> watch);

}  // namespace client
