#pragma once

#include "engine/app/app.hpp"

namespace client {

// The front-end screens' plug-in: their shared resources (an existing one is kept), the widget
// systems that run in every state, and each screen state's enter, per-frame and exit systems.
class ScreensPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
