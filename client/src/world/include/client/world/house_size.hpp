#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <vector>

#include "client/core/state.hpp"

#include "quorvel/houses.hpp"
#include "quorvel/snapshot.hpp"
#include "quorvel/types.hpp"

namespace client {

// Width along x and depth along z of a house kind facing south; facing east swaps them.
inline quorvel::Footprint house_footprint_at(std::int32_t tx, std::int32_t tz,
                                             quorvel::HouseKind kind, quorvel::HouseFacing facing) {
  std::int32_t w = 2, d = 3;
  if (kind == quorvel::HouseKind::Chapel) w = 4, d = 6;
  if (kind == quorvel::HouseKind::Tavern) w = 7, d = 4;
  if (facing == quorvel::HouseFacing::East) return {tx, tz, d, w};
  return {tx, tz, w, d};
}

inline quorvel::Footprint house_footprint_of(const quorvel::HouseSnapshot& h) {
  return house_footprint_at(h.tx, h.ty, h.kind, h.facing);
}

// The tiles of a width by height map that the houses' footprints and rings cover and `keep`
// accepts, as an ordered set. Work and memory follow the map, not the number of houses.
std::set<Tile> covered_tiles(std::span<const quorvel::HouseSnapshot> houses, std::int32_t width,
                             std::int32_t height, const std::function<bool(Tile)>& keep);

// Remembers the footprints of the house list that a set was last derived from, so the set is
// derived again only when they change, not with every snapshot.
class HouseListWatch {
 public:
  // Whether the footprints of `houses` differ from the remembered ones (always, before any).
  bool differs(std::span<const quorvel::HouseSnapshot> houses) const;
  void remember(std::span<const quorvel::HouseSnapshot> houses);
  void forget() { *this = HouseListWatch{}; }
  bool remembers() const { return remembered_; }

 private:
  std::vector<quorvel::Footprint> footprints_;
  bool remembered_ = false;
};

}  // namespace client
