#pragma once

#include "engine/app/app.hpp"

namespace client {

// The game info screen with its pages, turning picture and model browser: entered, updated and left
// with its `AppState`.
class InfoScreenPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
