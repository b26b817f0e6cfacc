// Administrators' cheats: coins and movement speeds, refused for everybody else.

#include <cmath>
#include <limits>

#include "game.hpp"

namespace quorvel::standin {

// True means the refusal has already been sent, so callers just return. A connection without an
// account is refused too.
bool Game::refused_unless_admin(ConnId id) {
  const Account* a = account_of(id);
  if (a && a->is_admin) return false;
  send(id, ServerMessage::AdminActionFail{"Only administrators may do that."});
  return true;
}

void Game::on_cheat_add_coins(ConnId id, std::int64_t amount) {
  if (refused_unless_admin(id)) return;
  Bag* bag = bag_of(id);
  if (!bag) return;
  // The purse saturates at both ends instead of wrapping past the 64-bit limits.
  constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
  // Each bound is compared before adding, so the sum itself cannot overflow. With 12345 coins, an
  // amount of -20000 is below -12345 and leaves 0, while -345 leaves 12000.
  if (amount > 0)
    bag->coins = bag->coins > MAX - amount ? MAX : bag->coins + amount;
  else
    bag->coins = amount <= -bag->coins ? 0 : bag->coins + amount;
  send_player_data(id);
}

void Game::on_cheat_set_move_speed(ConnId id, float run, float walk) {
  if (refused_unless_admin(id)) return;
  const auto usable = [](float v) { return std::isfinite(v) && v > 0.0f; };
  // One bad value rejects both, leaving any earlier pair in force.
  if (!usable(run) || !usable(walk)) {
    send(id, ServerMessage::AdminActionFail{"Move speeds must be numbers above 0."});
    return;
  }
  conns_[id].speeds = std::pair{run, walk};
}

// A pair set by the cheat overrides the configured speeds for that connection alone.
std::pair<float, float> Game::speeds_of(ConnId id) const {
  const auto c = conns_.find(id);
  if (c != conns_.end() && c->second.speeds) return *c->second.speeds;
  return {config_.run_speed, config_.walk_speed};
}

}  // namespace quorvel::standin
