#pragma once
// The plug-in of the 3D side: the world's resources, the game scene's set-up and tear-down, and the
// system sets that every world, actor and equipment system joins.

#include <cstdint>

#include "engine/app/app.hpp"

namespace client {

// Per-frame groups, each gated by its application state. Members have no order among themselves
// beyond the constraints below.
enum class WorldSet : std::uint8_t { Game, Characters, CreateCharacter };

// The animation state machine; the rig debugger's freeze runs after it.
enum class AnimSystems : std::uint8_t { Animate };

// One frame's click flows through these in order: the display's hover test, world picking, the
// display's input handler, house placement. Sets, so the world never names display functions.
enum class ClickFlow : std::uint8_t { Hover, Pick, HudInput, Placement };

class WorldPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
