#pragma once

#include <set>

#include "client/core/state.hpp"

namespace client {

// The tiles that the terrain chunks currently draw as path because houses stand there.
struct PavedTiles {
  std::set<Tile> tiles;
};

}  // namespace client
