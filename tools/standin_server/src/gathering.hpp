#pragma once

// Gathering at the island's trees and rocks: a node yields one log or stone after a short while
// and then stays depleted until it grows back.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/snapshot.hpp"

namespace quorvel::standin {

inline constexpr float GATHER_SECS = 3.0f;
inline constexpr double REGROW_SECS = 30.0;
// How far from a node's middle its gatherer may stand, in tiles.
inline constexpr float GATHER_REACH = 4.0f;

using NodeTile = std::pair<std::int32_t, std::int32_t>;

// A node id as the client sends it: tile x and tile z in decimal, joined by ",".
std::optional<NodeTile> parse_node_id(const std::string& id);

// The item a node yields: a log from a tree, a stone from a rock; none where no node stands.
std::optional<std::string> node_yield(NodeTile tile);

// Nodes that were gathered, with the seconds until each grows back.
class NodeRegrowth {
 public:
  void deplete(NodeTile tile) { left_[tile] = REGROW_SECS; }
  bool contains(NodeTile tile) const { return left_.contains(tile); }
  void tick(double dt_secs);
  std::vector<DepletedNode> list() const;

 private:
  std::map<NodeTile, double> left_;
};

}  // namespace quorvel::standin
