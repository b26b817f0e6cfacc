#pragma once
// Start-up of the process-wide logger: level, console output and extra layers (such as a run-log
// writer or a profiler's timing layer). The layers are removed again when the app ends.

#include <memory>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/log/log.hpp"

namespace engine {

class LogPlugin final : public Plugin {
 public:
  log::Level level = log::Level::Info;
  bool console = true;
  std::vector<std::shared_ptr<log::Layer>> layers;

  LogPlugin() = default;
  LogPlugin(const LogPlugin& o) : level(o.level), console(o.console), layers(o.layers) {}
  ~LogPlugin() override {
    for (auto& l : installed_) log::remove_layer(l.get());
  }
  void build(App&) override {
    log::set_level(level);
    log::set_console(console);
    for (auto& l : layers) {
      if (!l) continue;
      log::add_layer(l);
      installed_.push_back(l);
    }
  }

 private:
  std::vector<std::shared_ptr<log::Layer>> installed_;
};

}  // namespace engine
