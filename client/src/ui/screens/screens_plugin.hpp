#pragma once

#include "engine/app/app.hpp"

namespace client {

// The front-end screens' plug-in: creates the screens' shared resources (an existing one is kept).
class ScreensPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
