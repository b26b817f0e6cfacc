#pragma once

#include <set>

#include "client/core/state.hpp"
#include "client/world/house_size.hpp"

namespace client {

// The tiles that the terrain chunks currently draw as path because houses stand there.
struct PavedTiles {
  std::set<Tile> tiles;
  // The houses `tiles` was derived from; leaving the world forgets them with the tiles.
  HouseListWatch houses;
};

}  // namespace client
