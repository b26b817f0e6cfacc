#pragma once

#include "engine/app/app.hpp"

namespace client {

// The intro screen: entered, updated and left with its `AppState`.
class IntroScreenPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
