#include "engine/window/window_plugin.hpp"

#include "engine/log/log.hpp"

namespace engine {

void WindowPlugin::build(App& app) {
  app.add_message<KeyboardInput>();
  app.add_message<MouseButtonInput>();
  app.add_message<MouseWheel>();
  app.add_message<MouseMotion>();
  app.add_message<AppExit>();
  app.init_resource<CursorPosition>();
  app.insert_resource(WindowCloseBehaviour{exit_on_close});
  std::string error;
  std::shared_ptr<Window> window = Window::create(primary, error);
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
            if (auto* c = world.resource_mut<CursorPosition>()) c->position = e.logical;
          } else if constexpr (std::is_same_v<E, CursorLeftEvent>) {
            if (auto* c = world.resource_mut<CursorPosition>()) c->position.reset();
          } else if constexpr (std::is_same_v<E, CloseRequestedEvent>) {
            if (exit_on_close) write(AppExit::success());
          }
        },
        ev);
  }
}

void window_events_system(World& world) {
  const auto* pw = world.resource<PrimaryWindow>();
  if (pw == nullptr || !pw->window) return;
  std::shared_ptr<Window> window = pw->window;
  window->poll_events();
  const auto* behaviour = world.resource<WindowCloseBehaviour>();
  write_window_events(world, window->take_events(),
                      behaviour == nullptr || behaviour->exit_on_close);
}

}  // namespace engine
