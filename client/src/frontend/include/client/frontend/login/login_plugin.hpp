#pragma once

#include "engine/app/app.hpp"

namespace client {

// The login screen: entered, updated and left with its `AppState`.
class LoginScreenPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
