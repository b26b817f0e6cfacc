/*
 * Turns a client's node id into a tile, times a player's gathering there and keeps the tile
 * depleted for a while afterwards. A gather's state sits in the player's InWorld between
 * start_gather and the tick that ends it, while the depleted tiles are shared by all players, so
 * the first to finish takes the yield.
 */
#include "gathering.hpp"

#include <cmath>
#include <cstdint>
#include <iterator>

#include "game.hpp"
#include "houses.hpp"
#include "quorvel/inventory.hpp"
#include "quorvel/island.hpp"

namespace quorvel::standin {

std::optional<NodeTile> parse_node_id(const std::string& id) {
  const auto comma = id.find(',');
  if (comma == std::string::npos) return std::nullopt;
  auto number = [](const std::string& s) -> std::optional<std::int32_t> {
    // Eleven characters fit "-2147483648" and keep v far below the 64-bit limit until the range
    // check.
    if (s.empty() || s.size() > 11) return std::nullopt;
    std::int64_t v = 0;
    std::size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      v = v * 10 + (s[i] - '0');
    }
    if (s[0] == '-') v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(v);
  };
  const auto x = number(id.substr(0, comma));
  const auto z = number(id.substr(comma + 1));
  if (!x || !z) return std::nullopt;
  return NodeTile{*x, *z};
}

std::optional<std::string> node_yield(NodeTile tile) {
  const auto prop = prop_at(tile.first, tile.second);
  if (!prop) return std::nullopt;
  return *prop == PropKind::Tree ? "Log_01" : "Stone_01";
}

void NodeRegrowth::tick(double dt_secs) {
  for (auto it = left_.begin(); it != left_.end();) {
    it->second -= dt_secs;
    it = it->second <= 0.0 ? left_.erase(it) : std::next(it);
  }
}

std::vector<DepletedNode> NodeRegrowth::list() const {
  std::vector<DepletedNode> out;
  for (const auto& [tile, left] : left_)
    out.push_back(DepletedNode{tile.first, tile.second, static_cast<float>(left)});
  return out;
}

// A node can be gathered when it stands, is not depleted, no house covers it and the player is
// near enough.
void Game::start_gather(ConnId id, InWorld& w, const std::string& node_id) {
  // A gather under way ends first, even when the new request is then refused.
  stop_gather(id, w);
  const auto tile = parse_node_id(node_id);
  if (!tile || !node_yield(*tile) || depleted_.contains(*tile)) return;
  for (const auto& h : houses_)
    if (house_covers(footprint_of(h), tile->first, tile->second)) return;
  // Measured from the tile's middle; position.y holds the world z. From (160, 498) to tile 160,500
  // it is about 2.55, within reach.
  const double dx = tile->first + 0.5 - w.position.x, dz = tile->second + 0.5 - w.position.y;
  if (std::sqrt(dx * dx + dz * dz) > GATHER_REACH) return;
  w.gathering = tile;
  w.gather_left = GATHER_SECS;
  send(id, ServerMessage::GatherStart{tile->first, tile->second, GATHER_SECS});
}

void Game::stop_gather(ConnId id, InWorld& w) {
  if (!w.gathering) return;
  w.gathering.reset();
  send(id, ServerMessage::GatherEnd{std::nullopt, 0});
}

void Game::gather_tick(ConnId id, InWorld& w, double dt_secs) {
  if (!w.gathering) return;
  w.gather_left -= dt_secs;
  if (w.gather_left > 0.0) return;
  const NodeTile tile = *w.gathering;
  // Cleared before the outcome is known, so success and failure both leave the player free to
  // gather again.
  w.gathering.reset();
  // Someone else may have finished first.
  const auto item = node_yield(tile);
  Bag* bag = bag_of(id);
  // add_item stands last because it changes the bag; a result that tests true counts as failure,
  // and the node then stays undepleted.
  if (!item || depleted_.contains(tile) || !bag || add_item(bag->inventory, *item, 1)) {
    send(id, ServerMessage::GatherEnd{std::nullopt, 0});
    return;
  }
  depleted_.deplete(tile);
  send(id, ServerMessage::GatherEnd{*item, 1});
  send_player_data(id);
}

}  // namespace quorvel::standin
