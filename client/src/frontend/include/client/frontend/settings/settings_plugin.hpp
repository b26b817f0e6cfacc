#pragma once

#include "engine/app/app.hpp"

namespace client {

// The settings screen: entered, updated and left with its `AppState`.
class SettingsScreenPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
