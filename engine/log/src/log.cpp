/*
 * Sends each log line through one spdlog logger to two sinks: coloured standard error, and
 * LayerSink, which hands the line to the installed layers. Levels are filtered up front against
 * g_level, so the logger itself lets everything through. Spans bypass spdlog and call the layers
 * directly, under a shared lock on the list that add_layer and remove_layer lock exclusively.
 * Layer callbacks therefore must not add or remove layers.
 */
#include "engine/log/log.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace engine::log {

namespace detail {
std::atomic<int> g_level{static_cast<int>(Level::Info)};
// Mirrors the length of the layer list, so that creating a Span can skip its work without taking
// the lock.
std::atomic<int> g_span_observers{0};
}  // namespace detail

namespace {

struct Layers {
  std::shared_mutex mutex;
  std::vector<std::shared_ptr<Layer>> list;
};

Layers& layers() {
  static Layers* l = new Layers;  // never destroyed: threads may log during exit
  return *l;
}

spdlog::level::level_enum to_spdlog(Level l) {
  switch (l) {
    case Level::Trace:
      return spdlog::level::trace;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Info:
      return spdlog::level::info;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Error:
      return spdlog::level::err;
    case Level::Off:
      break;
  }
  return spdlog::level::off;
}

Level from_spdlog(spdlog::level::level_enum l) {
  switch (l) {
    case spdlog::level::trace:
      return Level::Trace;
    case spdlog::level::debug:
      return Level::Debug;
    case spdlog::level::info:
      return Level::Info;
    case spdlog::level::warn:
      return Level::Warn;
    case spdlog::level::err:
    // Level has no critical step, so such records reach the layers as errors.
    case spdlog::level::critical:
      return Level::Error;
    default:
      return Level::Off;
  }
}

// Forwards every record, formatted without colour, to the installed layers.
class LayerSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  // base_sink calls this with its own mutex held, so on_event calls arrive one at a time and a
  // layer must not log from inside on_event. The formatted line is a view into buf, which ends
  // with this call.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    std::string_view line(buf.data(), buf.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    Event ev{from_spdlog(msg.level), std::string_view(msg.payload.data(), msg.payload.size()), line,
             msg.time};
    auto& l = layers();
    std::shared_lock lock(l.mutex);
    for (auto& layer : l.list) layer->on_event(ev);
  }
  void flush_() override {}
};

// The Z is literal text and holds only because both users of the pattern ask for UTC. The %^ and
// %$ marks bound the part that the console sink colours; they add no characters themselves.
constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S.%fZ %^%5l%$ %v";

struct Logger {
  std::shared_ptr<spdlog::sinks::stderr_color_sink_mt> console =
      std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  std::shared_ptr<LayerSink> layer_sink = std::make_shared<LayerSink>();
  std::shared_ptr<spdlog::logger> logger;
  Logger() {
    logger =
        std::make_shared<spdlog::logger>("engine", spdlog::sinks_init_list{console, layer_sink});
    logger->set_pattern(kPattern, spdlog::pattern_time_type::utc);
    logger->set_level(spdlog::level::trace);  // filtering happens before formatting
    // Spares the second formatting of each line until add_layer installs a layer.
    layer_sink->set_level(spdlog::level::off);
  }
};

Logger& logger() {
  static Logger* l = new Logger;  // never destroyed, like the layers
  return *l;
}

// Starts at 1 because id 0 marks an inactive span.
std::atomic<SpanId> g_next_span{1};

}  // namespace

std::string_view level_name(Level l) {
  switch (l) {
    case Level::Trace:
      return "TRACE";
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
    case Level::Off:
      break;
  }
  return "OFF";
}

std::optional<Level> parse_level(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "warning") return Level::Warn;
  for (Level l : {Level::Trace, Level::Debug, Level::Info, Level::Warn, Level::Error, Level::Off}) {
    std::string n(level_name(l));
    // level_name returns only capital letters, so the shift needs no range check: 'W' becomes 'w'.
    for (char& c : n) c = static_cast<char>(c - 'A' + 'a');
    if (n == lower) return l;
  }
  return std::nullopt;
}

// A span created while no layer was installed keeps id 0 and stays silent even after this call.
// One that already has an id reports its later steps to the new layer too, without an on_new_span
// first.
void add_layer(std::shared_ptr<Layer> layer) {
  if (!layer) return;
  auto& l = layers();
  std::unique_lock lock(l.mutex);
  l.list.push_back(std::move(layer));
  detail::g_span_observers.store(static_cast<int>(l.list.size()));
  logger().layer_sink->set_level(spdlog::level::trace);
}

void remove_layer(const Layer* layer) {
  auto& l = layers();
  std::unique_lock lock(l.mutex);
  // Drops each entry that holds this layer, even if it was added twice. Null matches nothing,
  // because add_layer refuses it.
  std::erase_if(l.list, [&](const auto& p) { return p.get() == layer; });
  detail::g_span_observers.store(static_cast<int>(l.list.size()));
  if (l.list.empty()) logger().layer_sink->set_level(spdlog::level::off);
}

void set_level(Level level) {
  detail::g_level.store(static_cast<int>(level));
}
Level level() {
  return static_cast<Level>(detail::g_level.load());
}

void set_console(bool on) {
  logger().console->set_level(on ? spdlog::level::trace : spdlog::level::off);
}

void write(Level level, std::string_view message) {
  if (!enabled(level)) return;
  // Passing the message as an argument keeps braces in it as plain text instead of placeholders.
  logger().logger->log(to_spdlog(level), "{}", message);
}

std::string format_line(Level level, std::string_view message) {
  const spdlog::details::log_msg msg("engine", to_spdlog(level), message);
  // A local formatter keeps this apart from the sinks and the level filter; the time stamp was
  // taken when msg was built.
  spdlog::pattern_formatter formatter(kPattern, spdlog::pattern_time_type::utc);
  spdlog::memory_buf_t buf;
  formatter.format(msg, buf);
  std::string line(buf.data(), buf.size());
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

namespace {
void announce(SpanId id, std::string_view name, std::span<const Field> fields) {
  auto& l = layers();
  std::shared_lock lock(l.mutex);
  for (auto& layer : l.list) layer->on_new_span(id, name, fields);
}
}  // namespace

Span::Span(std::string_view name, std::initializer_list<Field> fields)
    : Span(name, std::span<const Field>(fields.begin(), fields.size())) {}

Span::Span(std::string_view name, std::span<const Field> fields) {
  if (!spans_observed()) return;
  id_ = g_next_span.fetch_add(1, std::memory_order_relaxed);
  announce(id_, name, fields);
}

Span& Span::operator=(Span&& o) noexcept {
  if (this != &o) {
    // Takes over the current id and closes that span at the end of this block, after id_ has
    // received the new one. Without it the replaced span would never be closed.
    Span old(std::move(*this));
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

// Moving from a span sets its id to 0, so only the final holder reports the close.
Span::~Span() {
  if (id_ == 0) return;
  auto& l = layers();
  std::shared_lock lock(l.mutex);
  for (auto& layer : l.list) layer->on_close(id_);
}

void Span::enter() const {
  if (id_ == 0) return;
  auto& l = layers();
  std::shared_lock lock(l.mutex);
  for (auto& layer : l.list) layer->on_enter(id_);
}

void Span::exit() const {
  if (id_ == 0) return;
  auto& l = layers();
  std::shared_lock lock(l.mutex);
  for (auto& layer : l.list) layer->on_exit(id_);
}

}  // namespace engine::log
