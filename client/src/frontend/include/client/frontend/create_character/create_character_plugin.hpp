#pragma once

#include "engine/app/app.hpp"

namespace client {

// The character creation screen with its preview: entered, updated and left with its `AppState`.
class CreateCharacterScreenPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
