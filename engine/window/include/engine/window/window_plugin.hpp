#pragma once
// The window as an app plug-in: opens the primary window, and every frame (in First) turns its
// events into the input layer's messages, keeps CursorPosition current and, on a close request,
// asks the app to exit. Without a display the app runs on headless (the reason is logged).
#include "engine/app/app.hpp"
#include "engine/window/window.hpp"

namespace engine {

struct WindowPlugin final : Plugin {
  WindowSettings primary{};
  bool exit_on_close = true;
  void build(App& app) override;
};

// Whether the window plug-in exits the app when the window is closed.
struct WindowCloseBehaviour {
  bool exit_on_close = true;
};

// Writes the events as messages (keyboard, buttons, wheel, motion), sets CursorPosition from the
// last cursor event and writes AppExit on a close request when `exit_on_close`.
void write_window_events(World& world, std::vector<WindowEvent> events, bool exit_on_close);

// The per-frame system: polls the primary window and writes its events.
void window_events_system(World& world);

}  // namespace engine
