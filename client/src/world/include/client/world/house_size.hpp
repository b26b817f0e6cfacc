#pragma once

#include <cstdint>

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

}  // namespace client
