/*
 * Brings the window's events into the app's messages and resources at the start of a frame. The
 * build step registers message types and resources, opens the window and, if that works, adds the
 * system that polls it. Each run of the system appends the new events to a pending queue, takes as
 * many from its front as one frame may show, and writes those to the world. The rest keep their
 * order and wait for the next run.
 */
#include "engine/window/window_plugin.hpp"

#include "engine/log/log.hpp"

#include <algorithm>
#include <iterator>

namespace engine {

void WindowPlugin::build(App& app) {
  app.add_message<KeyboardInput>();
  app.add_message<MouseButtonInput>();
  app.add_message<MouseWheel>();
  app.add_message<MouseMotion>();
  app.add_message<AppExit>();
  app.init_resource<CursorPosition>();
  app.init_resource<PendingWindowEvents>();
  app.insert_resource(WindowCloseBehaviour{exit_on_close});
  std::string error;
  std::shared_ptr<Window> window = Window::create(primary, error);
  // A failed open still leaves the messages and resources above registered, but no PrimaryWindow
  // and no polling system.
  if (!window) {
    log::error("window: {}", error);
    return;
  }
  app.insert_resource(PrimaryWindow{std::move(window)});
  app.add_systems(First, system(&window_events_system).named("window_events_system"));
}

void write_window_events(World& world, std::vector<WindowEvent> events, bool exit_on_close) {
  auto write = [&](auto message) {
    using T = decltype(message);
    // A message whose type the app has not registered is dropped silently.
    if (auto* m = world.resource_mut<Messages<T>>()) m->write(std::move(message));
  };
  for (auto& ev : events) {
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, KeyboardInput> || std::is_same_v<E, MouseButtonInput> ||
                        std::is_same_v<E, MouseWheel> || std::is_same_v<E, MouseMotion>) {
            write(std::move(e));
          } else if constexpr (std::is_same_v<E, CursorMovedEvent>) {
            // Every cursor event overwrites the same position, so readers see only the last one of
            // a batch.
            if (auto* c = world.resource_mut<CursorPosition>()) c->position = e.logical;
          } else if constexpr (std::is_same_v<E, CursorLeftEvent>) {
            if (auto* c = world.resource_mut<CursorPosition>()) c->position.reset();
          } else if constexpr (std::is_same_v<E, CloseRequestedEvent>) {
            log::info("window: close requested");
            if (exit_on_close) write(AppExit::success());
          }
        },
        ev);
  }
}

std::vector<WindowEvent> take_frame_events(std::vector<WindowEvent>& pending) {
  auto moves = [](const WindowEvent& e) {
    return std::holds_alternative<CursorMovedEvent>(e) ||
           std::holds_alternative<CursorLeftEvent>(e) || std::holds_alternative<MouseMotion>(e);
  };
  auto end = pending.end();
  const auto button = std::find_if(pending.begin(), pending.end(), [](const WindowEvent& e) {
    return std::holds_alternative<MouseButtonInput>(e);
  });
  // With move, press, release, move, press, the first three go out now and the last two stay.
  // Without a button event the whole queue goes.
  if (button != pending.end()) end = std::find_if(button + 1, pending.end(), moves);
  std::vector<WindowEvent> now(std::make_move_iterator(pending.begin()),
                               std::make_move_iterator(end));
  pending.erase(pending.begin(), end);
  return now;
}

void window_events_system(World& world) {
  const auto* pw = world.resource<PrimaryWindow>();
  if (pw == nullptr || !pw->window) return;
  std::shared_ptr<Window> window = pw->window;
  window->poll_events();
  std::vector<WindowEvent> events = window->take_events();
  // Without this resource the polled events go out unsplit.
  if (auto* pending = world.resource_mut<PendingWindowEvents>()) {
    pending->events.insert(pending->events.end(), std::make_move_iterator(events.begin()),
                           std::make_move_iterator(events.end()));
    events = take_frame_events(pending->events);
  }
  const auto* behaviour = world.resource<WindowCloseBehaviour>();
  // A missing behaviour resource counts as exit on close.
  write_window_events(world, std::move(events), behaviour == nullptr || behaviour->exit_on_close);
}

}  // namespace engine
