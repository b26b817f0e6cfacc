#pragma once
// The one primary desktop window (GLFW), and its events in a form the input layer consumes.
#include "engine/input/input.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

enum class WindowMode { Windowed, BorderlessFullscreen };
enum class PresentMode { AutoVsync, AutoNoVsync };

struct WindowSettings {
  std::string title = "App";
  std::uint32_t width = 1280;  // logical pixels
  std::uint32_t height = 720;
  WindowMode mode = WindowMode::Windowed;
  PresentMode present_mode = PresentMode::AutoVsync;
  bool visible = true;
};

struct CursorMovedEvent {
  glm::vec2 logical{0.0f};  // inside the window, logical pixels
};
struct CursorLeftEvent {};
struct CloseRequestedEvent {};
struct ResizedEvent {
  glm::uvec2 logical{0};
  glm::uvec2 framebuffer{0};
};

// Keys, buttons, wheel and motion arrive as the input layer's own messages.
using WindowEvent =
    std::variant<KeyboardInput, MouseButtonInput, MouseWheel, MouseMotion, CursorMovedEvent,
                 CursorLeftEvent, CloseRequestedEvent, ResizedEvent>;

// Physical key for a GLFW key code; Unidentified for unknown codes.
KeyCode physical_key(int glfw_key);
// Logical name of a key that types no text (Space included); Unidentified for printable keys.
NamedKey named_key(int glfw_key);
// UTF-8 encoding of one code point; empty for invalid ones (surrogates, beyond U+10FFFF).
std::string utf8_encode(char32_t cp);

// The cursor event for a pointer at `pos` in window coordinates: moved (in logical pixels) while it
// is inside the window, left while it is outside (a dragging pointer is still reported out there).
WindowEvent cursor_event(glm::dvec2 pos, glm::ivec2 window_size, glm::ivec2 framebuffer_size,
                         float scale);

// A rectangle of the desktop in screen coordinates.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};
// The monitor that shows the largest part of the window (the first on a tie); none when the
// window lies on no monitor.
std::optional<std::size_t> monitor_for(const ScreenRect& window,
                                       std::span<const ScreenRect> monitors);

// Turns GLFW's separate key and character callbacks into keyboard messages that carry their typed
// text. A character that follows the press of a printable key in the same poll becomes that press's
// logical key; the space bar's " " is dropped (its named key says it); any other (input methods,
// text after a named key) becomes a press without a physical key.
class KeyEventAssembler {
 public:
  void key(int glfw_key, int action, std::vector<WindowEvent>& out);
  void character(char32_t cp, std::vector<WindowEvent>& out);
  // Call at the start of each poll: text never attaches to a press from an earlier poll.
  void new_poll() { last_press_ = -1; }

 private:
  std::ptrdiff_t last_press_ = -1;
};

class Window {
 public:
  // None with `error` filled when no window can be opened (for example without a display).
  static std::unique_ptr<Window> create(const WindowSettings& settings, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Reads pending events from the system; take them with take_events.
  void poll_events();
  std::vector<WindowEvent> take_events();

  // The native X11 window id (as a pointer) that the renderer presents into.
  void* native_handle() const;

  glm::uvec2 logical_size() const;
  glm::uvec2 framebuffer_size() const;
  float scale_factor() const;
  // Cursor position in logical pixels, none while it is outside the window.
  std::optional<glm::vec2> cursor_position() const;

  // How many times the window system asked for the window's picture again (the window was
  // uncovered or restored); a renderer that draws only changes draws once more after each.
  std::uint64_t refresh_requests() const;

  bool close_requested() const;
  void set_close_requested(bool value);
  // The window system destroyed the window (seen on a poll): it reads as a close request that
  // cannot be taken back, and nothing may draw into it any more.
  bool gone() const;

  void set_title(const std::string& title);
  const std::string& title() const;
  void set_mode(WindowMode mode);
  WindowMode mode() const;
  // Recorded for the swap chain; the software driver used in tests has no vertical sync.
  void set_present_mode(PresentMode mode);
  PresentMode present_mode() const;

  // Puts text on the system clipboard; the reason when the system refused.
  std::optional<std::string> set_clipboard_text(const std::string& text);
  // The clipboard's text; none when it holds no text or cannot be read.
  std::optional<std::string> clipboard_text() const;

  struct Impl;

 private:
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine

namespace engine {

// The application's primary window as a world resource; absent in headless apps.
struct PrimaryWindow {
  std::shared_ptr<Window> window;
};

}  // namespace engine
