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

// Window events polled but not yet handed to a frame.
struct PendingWindowEvents {
  std::vector<WindowEvent> events;
};

// Takes this frame's share of `pending`, in order. A frame sees one pointer position, its last
// one, so the share ends before the first pointer move that follows a mouse button change: the
// change is judged where it happened (a release over a slot followed at once by a move away still
// drops onto the slot). The rest stays pending for the next frame.
std::vector<WindowEvent> take_frame_events(std::vector<WindowEvent>& pending);

// The per-frame system: polls the primary window and writes its events.
void window_events_system(World& world);

}  // namespace engine
