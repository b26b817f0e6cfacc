#pragma once

#include "engine/app/app.hpp"
#include "client/hud/hud_types.hpp"

namespace client {

// The in-game display's plug-in: creates the display's resources (an existing one is kept).
class HudPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
