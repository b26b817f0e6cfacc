#pragma once
// The developer profiler: with "QUORVEL_PROFILE" set, every 2 seconds a block of "[profile]" lines
// (frame rate and time with entity counts, the slowest render passes, the systems that took the
// most time) goes to the log and to "profile.txt". System times come from a logging layer that
// times the engine's "system" and "system_commands" spans.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "engine/time/diagnostics.hpp"

namespace client {

// Adds up, per system name, the time spent in the engine's "system" and "system_commands" spans.
// Called on whatever thread enters or leaves a span.
class SysTimeLayer final : public engine::log::Layer {
 public:
  void on_new_span(engine::log::SpanId id, std::string_view name,
                   std::span<const engine::log::Field> fields) override;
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
// "0"; null otherwise. Asked once, by the run log's set-up.
std::shared_ptr<engine::log::Layer> timing_layer();

// Whether "QUORVEL_PROFILE" is set; read each time (a run condition, every frame).
bool profile_enabled();

// A file of profiler lines: created afresh (truncated) by its first line, appended to after. When
// it cannot be created, lines are dropped for the rest of the run without a word.
class ProfileFile {
 public:
  explicit ProfileFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~ProfileFile();
  ProfileFile(const ProfileFile&) = delete;
  ProfileFile& operator=(const ProfileFile&) = delete;

  void write_line(std::string_view line);

 private:
  std::mutex mutex_;
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  bool tried_ = false;
};

inline constexpr const char* PROFILE_FILE = "profile.txt";

// One profiler line: an information-level log event, then a line of "profile.txt".
void prof(std::string_view line);

// The nine entity counts of a block's first line.
struct EntityCounts {
  std::size_t entities = 0, cameras = 0, point_lights = 0, dir_lights = 0, meshes = 0, visible = 0,
              texts = 0, ui_nodes = 0, anim_players = 0;
};
EntityCounts count_entities(engine::World& world);

// The block's lines, in order: the frame line, up to 8 pass lines, up to 15 system lines.
std::string frame_line(double fps, double frame_ms, const EntityCounts& counts);
std::vector<std::string> pass_lines(const engine::DiagnosticsStore& store);
std::vector<std::string> system_lines(std::map<std::string, SystemTime> times);
std::vector<std::string> profile_block(engine::World& world);

inline constexpr float PROFILE_INTERVAL_SECS = 2.0f;

// Per frame while profile_enabled: writes a block once 2 seconds have gathered.
void profile_dump(engine::World& world, engine::Local<float> elapsed);

}  // namespace client
