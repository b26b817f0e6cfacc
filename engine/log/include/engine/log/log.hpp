#pragma once
// One process-wide logger with pluggable layers, and spans that layers can observe.
// Thread-safe: any thread may log or open spans. Layers are added at start-up.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

namespace engine::log {

enum class Level : std::uint8_t { Trace, Debug, Info, Warn, Error, Off };

std::string_view level_name(Level level);
// The level of a name as `level_name` writes it, in any letter case ("debug", "WARN"); also
// "warning". Nothing for any other text.
std::optional<Level> parse_level(std::string_view name);

// One log line as a layer receives it: `formatted` is the full line without colour and without
// a trailing line feed.
struct Event {
  Level level;
  std::string_view message;
  std::string_view formatted;
  std::chrono::system_clock::time_point time;
};

using FieldValue = std::variant<std::string_view, std::int64_t, std::uint64_t, double, bool>;

struct Field {
  std::string_view name;
  FieldValue value;
};

using SpanId = std::uint64_t;

// Observer of log events and span life cycles. Callbacks may come from any thread; a layer
// guards its own state. Texts handed to a callback live only for the call.
class Layer {
 public:
  virtual ~Layer() = default;
  virtual void on_event(const Event&) {}
  virtual void on_new_span(SpanId, std::string_view /*name*/, std::span<const Field>) {}
  virtual void on_enter(SpanId) {}
  virtual void on_exit(SpanId) {}
  virtual void on_close(SpanId) {}
};

// Adds a layer; it receives every event at or above the current level and every span.
void add_layer(std::shared_ptr<Layer> layer);
// Removes a layer added before (tests use it to leave the process as they found it).
void remove_layer(const Layer* layer);

void set_level(Level level);
Level level();
inline bool enabled(Level l);

// The coloured standard-error output; on by default.
void set_console(bool on);

void write(Level level, std::string_view message);

// `message` as the layers would receive it at this moment: time stamp and level, no colour, no
// line feed. For lines that must be written past the logger (the run log's last line).
std::string format_line(Level level, std::string_view message);

namespace detail {
extern std::atomic<int> g_level;
extern std::atomic<int> g_span_observers;
}  // namespace detail

inline bool enabled(Level l) {
  return static_cast<int>(l) >= detail::g_level.load(std::memory_order_relaxed) && l != Level::Off;
}

template <class... A>
void logf(Level l, fmt::format_string<A...> f, A&&... a) {
  if (enabled(l)) write(l, fmt::vformat(f, fmt::make_format_args(a...)));
}
template <class... A>
void trace(fmt::format_string<A...> f, A&&... a) {
  logf(Level::Trace, f, std::forward<A>(a)...);
}
template <class... A>
void debug(fmt::format_string<A...> f, A&&... a) {
  logf(Level::Debug, f, std::forward<A>(a)...);
}
template <class... A>
void info(fmt::format_string<A...> f, A&&... a) {
  logf(Level::Info, f, std::forward<A>(a)...);
}
template <class... A>
void warn(fmt::format_string<A...> f, A&&... a) {
  logf(Level::Warn, f, std::forward<A>(a)...);
}
template <class... A>
void error(fmt::format_string<A...> f, A&&... a) {
  logf(Level::Error, f, std::forward<A>(a)...);
}

// True while at least one layer is installed; spans cost nothing otherwise.
inline bool spans_observed() {
  return detail::g_span_observers.load(std::memory_order_relaxed) > 0;
}

// A named region with fields. Created closed-over (new span), entered and exited any number of
// times, closed when destroyed. Without layers every operation is a no-op.
class Span {
 public:
  Span() = default;
  Span(std::string_view name, std::initializer_list<Field> fields);
  Span(std::string_view name, std::span<const Field> fields);
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;
  Span(Span&& o) noexcept : id_(o.id_) { o.id_ = 0; }
  Span& operator=(Span&& o) noexcept;
  ~Span();

  void enter() const;
  void exit() const;
  SpanId id() const { return id_; }
  bool active() const { return id_ != 0; }

 private:
  SpanId id_ = 0;
};

// Enters a span for the lifetime of the guard.
class Entered {
 public:
  explicit Entered(const Span& s) : span_(s) { span_.enter(); }
  ~Entered() { span_.exit(); }
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;

 private:
  const Span& span_;
};

}  // namespace engine::log
