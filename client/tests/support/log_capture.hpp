#pragma once
// Collects the log lines written while it lives, with their levels.

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log/log.hpp"

namespace client::testing {

class LogCapture {
 public:
  struct Line {
    engine::log::Level level;
    std::string text;
  };

  // Lowers the log's level to `level` while it lives (the run log's diagnostics at debug level are
  // only written when asked for).
  explicit LogCapture(engine::log::Level level = engine::log::Level::Info)
      : layer_(std::make_shared<Layer>()), restore_(engine::log::level()) {
    if (level < restore_) engine::log::set_level(level);
    engine::log::add_layer(layer_);
  }
  ~LogCapture() {
    engine::log::remove_layer(layer_.get());
    engine::log::set_level(restore_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> lines() const {
    std::lock_guard lock(layer_->mutex);
    return layer_->lines;
  }
  // Lines that contain `part`.
  std::vector<Line> with(std::string_view part) const {
    std::vector<Line> out;
    for (Line& l : lines())
      if (l.text.find(part) != std::string::npos) out.push_back(std::move(l));
    return out;
  }
  void clear() {
    std::lock_guard lock(layer_->mutex);
    layer_->lines.clear();
  }

 private:
  struct Layer final : engine::log::Layer {
    void on_event(const engine::log::Event& e) override {
      std::lock_guard lock(mutex);
      lines.push_back(Line{e.level, std::string(e.message)});
    }
    mutable std::mutex mutex;
    std::vector<Line> lines;
  };
  std::shared_ptr<Layer> layer_;
  engine::log::Level restore_;
};

}  // namespace client::testing
