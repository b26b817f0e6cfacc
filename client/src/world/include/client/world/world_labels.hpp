#pragma once

namespace client {

// The display's floating name labels, by actor. Leaving the world forgets them.
struct WorldLabels {};

}  // namespace client
