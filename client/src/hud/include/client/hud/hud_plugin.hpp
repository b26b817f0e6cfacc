#pragma once

#include <cstdint>

#include "client/hud/hud_types.hpp"
#include "engine/app/app.hpp"

namespace client {

// The display's per-frame groups; each runs only in the world, none is chained.
enum class HudSet : std::uint8_t { A, B, C, D, E };

// The in-game display's plug-in: creates the display's resources (an existing one is kept),
// builds the display on entering the world, resets it on leaving, and runs its systems there.
class HudPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
