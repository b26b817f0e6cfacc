/*
 * Turns house footprints into a set of map tiles and tells when a list of footprints has changed.
 * covered_tiles marks a byte grid first and builds the set afterwards, so overlapping houses cost
 * no repeated inserts and keep runs at most once per tile. HouseListWatch holds the footprints
 * from the last remember call, and differs compares a new list against them.
 */
#include "client/world/house_size.hpp"

#include <algorithm>

namespace client {

std::set<Tile> covered_tiles(std::span<const quorvel::HouseSnapshot> houses, std::int32_t width,
                             std::int32_t height, const std::function<bool(Tile)>& keep) {
  const auto w = static_cast<std::int64_t>(width), h = static_cast<std::int64_t>(height);
  std::vector<std::uint8_t> covered(static_cast<std::size_t>(w * h), 0);
  for (const auto& house : houses) {
    const quorvel::Footprint fp = house_footprint_of(house);
    // The grown footprint clipped to the map, in 64 bits: a house at the end of the int range
    // neither overflows nor wraps onto the map.
    const std::int64_t x0 = std::max<std::int64_t>(0, std::int64_t{fp.x} - 1);
    const std::int64_t z0 = std::max<std::int64_t>(0, std::int64_t{fp.z} - 1);
    // fp.x + fp.width is already one past the footprint, so the inclusive loop bound adds the
    // border tile: x = 4 with width 3 marks columns 3 to 7.
    const std::int64_t x1 = std::min<std::int64_t>(w - 1, std::int64_t{fp.x} + fp.width);
    const std::int64_t z1 = std::min<std::int64_t>(h - 1, std::int64_t{fp.z} + fp.depth);
    for (std::int64_t z = z0; z <= z1; ++z)
      for (std::int64_t x = x0; x <= x1; ++x) covered[static_cast<std::size_t>(z * w + x)] = 1;
  }
  std::set<Tile> out;
  // Set order is x, then z.
  for (std::int64_t x = 0; x < w; ++x)
    for (std::int64_t z = 0; z < h; ++z) {
      const Tile t{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)};
      // Tiles arrive in the set's own order, so end() is the exact insertion hint and no insert
      // has to search the tree.
      if (covered[static_cast<std::size_t>(z * w + x)] && keep(t)) out.insert(out.end(), t);
    }
  return out;
}

bool HouseListWatch::differs(std::span<const quorvel::HouseSnapshot> houses) const {
  // Before the first remember call even an empty list counts as different. The size test also
  // keeps std::equal from reading past the end of footprints_.
  if (!remembered_ || houses.size() != footprints_.size()) return true;
  // Houses are compared by position, so the same houses in another order count as a change.
  return !std::equal(houses.begin(), houses.end(), footprints_.begin(),
                     [](const quorvel::HouseSnapshot& h, const quorvel::Footprint& f) {
                       return house_footprint_of(h) == f;
                     });
}

void HouseListWatch::remember(std::span<const quorvel::HouseSnapshot> houses) {
  footprints_.clear();
  footprints_.reserve(houses.size());
  for (const auto& h : houses) footprints_.push_back(house_footprint_of(h));
  remembered_ = true;
}

}  // namespace client
