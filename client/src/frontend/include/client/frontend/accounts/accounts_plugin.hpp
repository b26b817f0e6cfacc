#pragma once

#include "engine/app/app.hpp"

namespace client {

// The administrators' accounts screen: entered, updated and left with its `AppState`.
class AccountsScreenPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
