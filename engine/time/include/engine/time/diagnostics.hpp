#pragma once
// Diagnostics: named measurements with a bounded history. Paths are texts such as "fps",
// "frame_time" or "render/shadow/elapsed_gpu"; the store keeps them in the order they were added.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/app/app.hpp"

namespace engine {

class Diagnostic {
 public:
  Diagnostic(std::string path, std::size_t max_history = 120, std::string suffix = {})
      : path_(std::move(path)), suffix_(std::move(suffix)), max_(max_history ? max_history : 1) {}

  void add(double value);
  const std::string& path() const { return path_; }
  const std::string& suffix() const { return suffix_; }
  // The latest value.
  std::optional<double> value() const;
  // The plain mean of the history.
  std::optional<double> average() const;
  const std::deque<double>& history() const { return history_; }
  std::size_t max_history() const { return max_; }
  void clear_history();

 private:
  std::string path_;
  std::string suffix_;
  std::size_t max_;
  std::deque<double> history_;
};

class DiagnosticsStore {
 public:
  // Adds a diagnostic unless one with that path exists; returns the stored one.
  Diagnostic& add(Diagnostic d);
  Diagnostic* get(std::string_view path);
  const Diagnostic* get(std::string_view path) const;
  // Records a value; ignored when no diagnostic has that path.
  void add_measurement(std::string_view path, double value);
  const std::vector<Diagnostic>& all() const { return list_; }

 private:
  std::vector<Diagnostic> list_;
  std::unordered_map<std::string, std::size_t> index_;
};

// "fps" (frames per second), "frame_time" (milliseconds) and "frame_count", from Time.
class FrameTimeDiagnosticsPlugin final : public Plugin {
 public:
  explicit FrameTimeDiagnosticsPlugin(std::size_t max_history = 120) : max_history_(max_history) {}
  void build(App& app) override;

 private:
  std::size_t max_history_;
};

// "entity_count": the number of live entities, each frame.
class EntityCountDiagnosticsPlugin final : public Plugin {
 public:
  explicit EntityCountDiagnosticsPlugin(std::size_t max_history = 120)
      : max_history_(max_history) {}
  void build(App& app) override;

 private:
  std::size_t max_history_;
};

}  // namespace engine
