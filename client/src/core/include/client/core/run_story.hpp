#pragma once
// What the run log tells of a run beyond what each feature logs itself, so that the log of a
// play-through reads as its story: each screen the player passes, entering the world and leaving
// it, and the window's size and scale.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <glm/vec2.hpp>

#include "client/core/state.hpp"
#include "engine/app/app.hpp"
#include "engine/ui/components.hpp"
#include "engine/window/window_plugin.hpp"

namespace client {

// The state the run log last told of.
struct LoggedState {
  std::optional<AppState> last;
};

// One stay in the world, for its lines: the snapshot counter at entry (the previous stay's
// snapshot stays until the server sends a new one), whether the arrival was told, and since when.
struct WorldStay {
  std::uint64_t rev_at_entry = 0;
  bool arrived = false;
  std::chrono::steady_clock::time_point since{};
};

// "state: Intro" for the first state, then "state: <old> -> <new>" on every change; runs first in
// every state's enter schedule.
void log_state_entered(engine::Res<engine::State<AppState>> state,
                       engine::ResMut<LoggedState> logged);

// "world: entering as <character> (account <account>)".
void log_world_entered(engine::Res<Session> session, engine::Res<WorldState> world,
                       engine::ResMut<WorldStay> stay);
// Once a stay's first snapshot is in: where the player stands and what is around.
void log_world_arrival(engine::Res<Session> session, engine::Res<WorldState> world,
                       engine::ResMut<WorldStay> stay);
// "world: left after <n> s".
void log_world_left(engine::Res<WorldStay> stay);
// The same when the program is asked to end in the world, where no state change follows.
void log_exit_in_world(engine::MessageReader<engine::AppExit> exits,
                       engine::Res<engine::State<AppState>> state, engine::Res<WorldStay> stay,
                       engine::Local<bool> told);

// The line of a stay's first snapshot, for the local character `key`.
std::string arrival_line(const quorvel::WorldSnapshot& snap, const std::string& key);

// What the window showed when last told.
struct WindowSeen {
  glm::uvec2 logical{0};
  glm::uvec2 pixels{0};
  float scale = 0.0f;
  bool fullscreen = false;
  bool vsync = false;
  float ui_scale = 0.0f;
  bool told = false;
};
// The window's size, scale, mode and vertical sync and the UI scale, whenever one changes.
void log_window_changes(std::optional<engine::Res<engine::PrimaryWindow>> window,
                        std::optional<engine::Res<engine::UiScale>> ui_scale,
                        engine::Local<WindowSeen> seen);

// Registers the systems above (headless apps get the state and world lines).
void add_run_story(engine::App& app);

}  // namespace client
