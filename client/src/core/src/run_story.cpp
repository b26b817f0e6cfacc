/*
 * Writes the course of a run to the log: state changes, the stay in the world, and changes to the
 * window and the interface scale. add_run_story registers the systems. Small records remember what
 * was last logged, so that systems running again and again write a line only when something is
 * new. The stay record is set on entering Game and read by both the arrival and the leaving lines.
 */
#include "client/core/run_story.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "client/core/text.hpp"
#include "engine/log/log.hpp"

namespace client {

namespace {

// Each state listed here gets a log system for its entry; one left out would be entered without a
// line.
constexpr std::array<AppState, 9> ALL_STATES = {
    AppState::Intro,      AppState::JoinServer,      AppState::Login,
    AppState::Characters, AppState::CreateCharacter, AppState::Settings,
    AppState::Info,       AppState::Accounts,        AppState::Game,
};

// "1 monster", "3 monsters".
std::string count_of(std::size_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace

void log_state_entered(engine::Res<engine::State<AppState>> state,
                       engine::ResMut<LoggedState> logged) {
  const AppState now = state->get();
  // Entering the state that was logged last writes nothing. Before the first line last is empty,
  // which selects the form without an arrow.
  if (logged->last == now) return;
  if (logged->last)
    engine::log::info("state: {} -> {}", app_state_name(*logged->last), app_state_name(now));
  else
    engine::log::info("state: {}", app_state_name(now));
  logged->last = now;
}

// Notes the world's current rev, so that log_world_arrival can tell a fresh snapshot from one
// already held at entry, and the time, from which log_world_left works out the length of the stay.
void log_world_entered(engine::Res<Session> session, engine::Res<WorldState> world,
                       engine::ResMut<WorldStay> stay) {
  *stay = WorldStay{world->rev, false, std::chrono::steady_clock::now()};
  engine::log::info("world: entering as {} (account {})", quoted_for_log(session->character),
                    quoted_for_log(session->account));
}

std::string arrival_line(const quorvel::WorldSnapshot& snap, const std::string& key) {
  // The own character is subtracted only when present, so an empty snapshot cannot wrap below
  // zero. Three characters give 2 others with the own one among them and 3 without it.
  const std::size_t others = snap.characters.size() - (snap.characters.contains(key) ? 1 : 0);
  const std::string around = count_of(others, "other player", "other players") + ", " +
                             count_of(snap.mobs.size(), "monster", "monsters") + ", " +
                             count_of(snap.npcs.size(), "NPC", "NPCs") + ", " +
                             count_of(snap.corpses.size(), "corpse", "corpses") + ", " +
                             count_of(snap.houses.size(), "building", "buildings");
  const auto me = snap.characters.find(key);
  if (me == snap.characters.end())
    return "world: first snapshot without the own character; around: " + around;
  const quorvel::CharacterSnapshot& c = me->second;
  return fmt::format("world: arrived at ({:.1f}, {:.1f}), level {}, health {}/{}; around: {}",
                     c.position.x, c.position.y, c.level, c.health, c.max_health, around);
}

void log_world_arrival(engine::Res<Session> session, engine::Res<WorldState> world,
                       engine::ResMut<WorldStay> stay) {
  // Waits for a snapshot newer than the entry and writes one line per stay. Without the rev test,
  // data left from before would be reported as the arrival.
  if (stay.read().arrived || !world->received || world->rev == stay.read().rev_at_entry) return;
  stay->arrived = true;
  engine::log::info("{}", arrival_line(world->snapshot, session->char_key()));
}

void log_world_left(engine::Res<WorldStay> stay) {
  // The steady clock does not jump when the system time is changed, so the length stays right.
  const auto secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - stay->since);
  engine::log::info("world: left after {:.0f} s", secs.count());
}

// Covers a run that ends while still in Game, by calling log_world_left directly. told keeps it to
// one line even if exit messages turn up in several frames.
void log_exit_in_world(engine::MessageReader<engine::AppExit> exits,
                       engine::Res<engine::State<AppState>> state, engine::Res<WorldStay> stay,
                       engine::Local<bool> told) {
  if (exits.read().empty() || *told || state->get() != AppState::Game) return;
  *told = true;
  log_world_left(stay);
}

void log_window_changes(std::optional<engine::Res<engine::PrimaryWindow>> window,
                        std::optional<engine::Res<engine::UiScale>> ui_scale,
                        engine::Local<WindowSeen> seen) {
  WindowSeen& s = *seen;
  // Both the resource and the window inside it may be absent; the scale below is still checked
  // then.
  if (window && (*window)->window) {
    const engine::Window& w = *(*window)->window;
    // Starts from the old record, because ui_scale is compared separately below and would be lost
    // when now is copied back.
    WindowSeen now = s;
    now.logical = w.logical_size();
    now.pixels = w.framebuffer_size();
    now.scale = w.scale_factor();
    now.fullscreen = w.mode() == engine::WindowMode::BorderlessFullscreen;
    now.vsync = w.present_mode() == engine::PresentMode::AutoVsync;
    // told forces the first line even when the window happens to match the initial values of the
    // record.
    if (!s.told || now.logical != s.logical || now.pixels != s.pixels || now.scale != s.scale ||
        now.fullscreen != s.fullscreen || now.vsync != s.vsync) {
      engine::log::info("window: {}x{} logical, {}x{} pixels, scale {:.2f}, {}, vsync {}",
                        now.logical.x, now.logical.y, now.pixels.x, now.pixels.y, now.scale,
                        now.fullscreen ? "full screen" : "windowed", now.vsync ? "on" : "off");
      now.told = true;
      s = now;
    }
  }
  // There is no such flag here, so a scale equal to the record's initial value is not logged.
  if (ui_scale && (*ui_scale)->value != s.ui_scale) {
    s.ui_scale = (*ui_scale)->value;
    engine::log::info("ui scale: {:.2f}", s.ui_scale);
  }
}

void add_run_story(engine::App& app) {
  app.init_resource<LoggedState>().init_resource<WorldStay>();
  // Added before every screen's own enter systems, so the state line comes first.
  for (const AppState s : ALL_STATES)
    app.add_systems(engine::OnEnter(s), engine::system(log_state_entered));
  app.add_systems(engine::OnEnter(AppState::Game), engine::system(log_world_entered));
  app.add_systems(engine::OnExit(AppState::Game), engine::system(log_world_left));
  app.add_systems(engine::Update,
                  engine::system(log_world_arrival).run_if(engine::in_state(AppState::Game)));
  // Registers the message type that log_exit_in_world reads.
  app.add_message<engine::AppExit>();
  app.add_systems(engine::Last, engine::systems(log_window_changes, log_exit_in_world));
}

}  // namespace client
