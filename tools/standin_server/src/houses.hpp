#pragma once

// Houses on the stand-in's island: footprints of placed houses and the checks of a placement.

#include <span>
#include <vector>

#include "quorvel/houses.hpp"
#include "quorvel/snapshot.hpp"

namespace quorvel::standin {

// How far from the placing character the middle of a new house may lie, in tiles.
inline constexpr float PLACE_REACH = 10.0f;
// Everything lives in memory: a client that loops on placing must not exhaust it.
inline constexpr std::size_t MAX_HOUSES = 200;

Footprint footprint_of(const HouseSnapshot& h);
Footprint footprint_of(std::int32_t tx, std::int32_t ty, HouseKind kind, HouseFacing facing);
std::vector<Footprint> footprints(std::span<const HouseSnapshot> houses);

}  // namespace quorvel::standin
