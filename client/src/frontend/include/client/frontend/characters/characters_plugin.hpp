#pragma once

#include "engine/app/app.hpp"

namespace client {

// The character list with its preview and the password-change overlay: entered, updated and left
// with its `AppState`.
class CharactersScreenPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
