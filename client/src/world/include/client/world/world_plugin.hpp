#pragma once

#include "engine/app/app.hpp"

namespace client {

// The world scene's plug-in. So far it requests the world asset catalogue at start-up, so the
// front-end previews can draw characters before the world exists.
class WorldPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
