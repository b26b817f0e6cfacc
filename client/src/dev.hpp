#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/log/log.hpp"

namespace client {

// Adds up, per system name, the time spent in the engine's "system" and "system_commands" spans.
class SysTimeLayer final : public engine::log::Layer {
 public:
  void on_new_span(engine::log::SpanId id, std::string_view name, std::span<const engine::log::Field> fields) override;
  void on_enter(engine::log::SpanId id) override;
  void on_exit(engine::log::SpanId id) override;
  void on_close(engine::log::SpanId id) override;
};

struct SystemTime {
  double total_secs = 0.0;
  std::uint64_t runs = 0;
};

// Moves the gathered times out, leaving the table empty.
std::map<std::string, SystemTime> take_system_times();

// The profiler's timing layer when "QUORVEL_PROFILE" is set and "QUORVEL_SYS_TIMING" is not exactly
// "0"; null otherwise.
std::shared_ptr<engine::log::Layer> timing_layer();

}  // namespace client
