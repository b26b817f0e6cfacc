/*
 * Answers which tiles a house occupies, which form the one-tile ring around it, and whether a new
 * house may stand at a spot. Footprints become inclusive 64-bit Bounds, on which the containment
 * and overlap tests work. TileWalk visits the tiles of such an area one by one, optionally leaving
 * out a hole, which is how the ring is walked. Rings count as road, so house_spot_valid can accept
 * a house that touches only another house's ring.
 */
#include "quorvel/houses.hpp"

#include <algorithm>
#include <limits>

namespace quorvel {
namespace {

constexpr std::int64_t I32_MIN = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t I32_MAX = std::numeric_limits<std::int32_t>::max();

using Bounds = TileWalk::Bounds;

// All footprint arithmetic is 64-bit: x + width cannot overflow there.
Bounds footprint_bounds(const Footprint& fp) {
  return {fp.x, static_cast<std::int64_t>(fp.x) + fp.width - 1, fp.z,
          static_cast<std::int64_t>(fp.z) + fp.depth - 1};
}

// The footprint grown by one tile on each side: x = 10 with width 3 occupies 10 to 12 and covers 9
// to 13.
Bounds covered_bounds(const Footprint& fp) {
  return {static_cast<std::int64_t>(fp.x) - 1, static_cast<std::int64_t>(fp.x) + fp.width,
          static_cast<std::int64_t>(fp.z) - 1, static_cast<std::int64_t>(fp.z) + fp.depth};
}

// A width or depth of zero or less puts the upper bound below the lower one.
bool empty(const Bounds& b) {
  return b.x1 < b.x0 || b.z1 < b.z0;
}

bool inside(const Bounds& b, std::int64_t x, std::int64_t z) {
  return x >= b.x0 && x <= b.x1 && z >= b.z0 && z <= b.z1;
}

bool intersect(const Bounds& a, const Bounds& b) {
  if (empty(a) || empty(b)) return false;
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.z0 <= b.z1 && b.z0 <= a.z1;
}

// Keeps walked coordinates within the 32-bit tile range; the hole is left unclipped because it is
// only compared against.
Bounds clip(const Bounds& b) {
  return {std::max(b.x0, I32_MIN), std::min(b.x1, I32_MAX), std::max(b.z0, I32_MIN),
          std::min(b.z1, I32_MAX)};
}

bool in_ring(const Footprint& fp, std::int64_t x, std::int64_t z) {
  return inside(covered_bounds(fp), x, z) && !inside(footprint_bounds(fp), x, z);
}

}  // namespace

TileWalk::TileWalk(Bounds area, bool has_hole, Bounds hole)
    : area_(clip(area)), has_hole_(has_hole), hole_(hole) {}

TileWalk::iterator TileWalk::begin() const {
  if (empty(area_)) return end();
  iterator it(this, area_.x0, area_.z0);
  // The first tile may already lie in the hole, and begin must not yield it.
  it.skip_hole();
  return it;
}

// One past the last column: x = x1 + 1 at z0 (64-bit, so it cannot overflow).
TileWalk::iterator TileWalk::end() const {
  if (empty(area_)) return iterator(this, 0, 0);
  return iterator(this, area_.x1 + 1, area_.z0);
}

// Goes down a column in z, then on to the next x. Leaving the last column lands on (x1 + 1, z0),
// exactly the position end() returns.
void TileWalk::iterator::step() {
  const Bounds& a = walk_->area_;
  if (z_ < a.z1) {
    ++z_;
  } else {
    z_ = a.z0;
    ++x_;
  }
}

void TileWalk::iterator::skip_hole() {
  if (!walk_->has_hole_) return;
  const Bounds& a = walk_->area_;
  while (x_ <= a.x1 && inside(walk_->hole_, x_, z_)) step();
}

bool house_footprint_contains(const Footprint& fp, std::int32_t tx, std::int32_t tz) noexcept {
  return inside(footprint_bounds(fp), tx, tz);
}

bool house_covers(const Footprint& fp, std::int32_t tx, std::int32_t tz) noexcept {
  return inside(covered_bounds(fp), tx, tz);
}

TileWalk house_footprint(const Footprint& fp) noexcept {
  return TileWalk(footprint_bounds(fp), false, {});
}

TileWalk house_ring(const Footprint& fp) noexcept {
  return TileWalk(covered_bounds(fp), true, footprint_bounds(fp));
}

bool is_road_at(std::int32_t tx, std::int32_t tz, std::span<const Footprint> houses) {
  if (on_map(tx, tz) && tile_kind(tx, tz) == TileKind::Path) return true;
  return std::any_of(houses.begin(), houses.end(),
                     [&](const Footprint& h) { return in_ring(h, tx, tz); });
}

bool house_spot_valid(const Footprint& fp, std::span<const Footprint> houses) {
  if (house_covers(fp, CHEST_TILE_X, CHEST_TILE_Z)) return false;
  // Stops at the first tile off the map or not grass, so a huge footprint ends early.
  for (const TilePos t : house_footprint(fp))
    if (!on_map(t.x, t.z) || tile_kind(t.x, t.z) != TileKind::Grass) return false;
  const Bounds own = footprint_bounds(fp);
  const Bounds own_covered = covered_bounds(fp);
  for (const Footprint& h : houses) {
    // A footprint tile covered by another house.
    if (intersect(own, covered_bounds(h))) return false;
    // A ring tile inside another house's footprint (the footprint itself was ruled out above).
    if (intersect(own_covered, footprint_bounds(h))) return false;
  }
  // A footprint without tiles passes the checks above, yet its covered area is not empty: width 0
  // at x = 10 still covers 9 to 10. Without this test it could be accepted beside a road.
  if (fp.width < 1 || fp.depth < 1) return false;
  // Only ring tiles can match here, since the footprint is known to be grass and clear of other
  // houses' rings.
  for (const TilePos t : TileWalk(own_covered, false, {}))
    if (is_road_at(t.x, t.z, houses)) return true;
  return false;
}

}  // namespace quorvel
