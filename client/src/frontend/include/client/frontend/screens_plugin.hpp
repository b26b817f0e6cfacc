#pragma once

#include "engine/app/app.hpp"

namespace client {

// The front-end screens' plug-in: the widget systems that run in every state and one plug-in per
// screen with its state's enter, per-frame and exit systems.
class ScreensPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
