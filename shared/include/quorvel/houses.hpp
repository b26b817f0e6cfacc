#pragma once

#include <cstdint>
#include <iterator>
#include <span>

#include "quorvel/island.hpp"

namespace quorvel {

// Corner tile with the smallest coordinates plus size in tiles.
struct Footprint {
  std::int32_t x = 0;
  std::int32_t z = 0;
  std::int32_t width = 0;
  std::int32_t depth = 0;
  friend bool operator==(const Footprint&, const Footprint&) = default;
};

// Lazily walks the tiles of an inclusive rectangle, tx in the outer loop and tz in the inner one,
// optionally skipping an inner rectangle. Bounds are 64-bit and clipped to the 32-bit tile range,
// so huge or negative sizes neither overflow nor allocate.
class TileWalk {
 public:
  struct Bounds {
    std::int64_t x0, x1, z0, z1;  // inclusive; empty when x1 < x0 or z1 < z0
  };

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TilePos;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TilePos;

    iterator() = default;
    TilePos operator*() const {
      return {static_cast<std::int32_t>(x_), static_cast<std::int32_t>(z_)};
    }
    iterator& operator++() {
      step();
      skip_hole();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) {
      return a.x_ == b.x_ && a.z_ == b.z_;
    }

   private:
    friend class TileWalk;
    iterator(const TileWalk* walk, std::int64_t x, std::int64_t z) : walk_(walk), x_(x), z_(z) {}
    void step();
    void skip_hole();
    const TileWalk* walk_ = nullptr;
    std::int64_t x_ = 0;
    std::int64_t z_ = 0;
  };

  TileWalk(Bounds area, bool has_hole, Bounds hole);
  iterator begin() const;
  iterator end() const;

 private:
  Bounds area_;
  bool has_hole_;
  Bounds hole_;
};

bool house_footprint_contains(const Footprint& fp, std::int32_t tx, std::int32_t tz) noexcept;
// In the footprint or its one-tile ring.
bool house_covers(const Footprint& fp, std::int32_t tx, std::int32_t tz) noexcept;
// The footprint's tiles.
TileWalk house_footprint(const Footprint& fp) noexcept;
// The ring's tiles (Chebyshev distance exactly 1 from the footprint).
TileWalk house_ring(const Footprint& fp) noexcept;
// A Path tile on the map, or a ring tile of any listed house.
bool is_road_at(std::int32_t tx, std::int32_t tz, std::span<const Footprint> houses);
// Whether a new house may stand on `fp` beside the listed houses.
bool house_spot_valid(const Footprint& fp, std::span<const Footprint> houses);

}  // namespace quorvel
