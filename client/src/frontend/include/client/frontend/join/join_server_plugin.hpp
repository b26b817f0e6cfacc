#pragma once

#include "engine/app/app.hpp"

namespace client {

// The join-server screen: entered, updated and left with its `AppState`.
class JoinServerScreenPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
