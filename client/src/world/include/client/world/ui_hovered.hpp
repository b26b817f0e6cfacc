#pragma once

namespace client {

// The pointer is over a display node that swallows clicks; world picking and house placement
// ignore clicks while it is set. Written every frame by the display's hover test.
struct UiHovered {
  bool hovered = false;
};

// Display nodes that swallow world clicks; they also carry a pointer interaction state.
struct BlocksClicks {};

// Exempts a node from the display's hover feedback: window panels and the dim backdrops of
// overlays, which take the pointer without being buttons.
struct NoFx {};

}  // namespace client
