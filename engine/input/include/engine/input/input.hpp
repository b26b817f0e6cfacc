#pragma once
// Keyboard and mouse state. The window module (or a test) writes the messages below, or sets the
// resources directly; InputPlugin turns the messages into state in PreUpdate and clears the
// "just" flags and the per-frame accumulators in Last, so state set by hand between frames is
// seen by that frame's systems.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/app/app.hpp"

namespace engine {

// Physical keys, by their position on a US layout.
enum class KeyCode : std::uint16_t {
  Unidentified,
  Backquote,
  Backslash,
  BracketLeft,
  BracketRight,
  Comma,
  Equal,
  IntlBackslash,
  Minus,
  Period,
  Quote,
  Semicolon,
  Slash,
  Digit0,
  Digit1,
  Digit2,
  Digit3,
  Digit4,
  Digit5,
  Digit6,
  Digit7,
  Digit8,
  Digit9,
  KeyA,
  KeyB,
  KeyC,
  KeyD,
  KeyE,
  KeyF,
  KeyG,
  KeyH,
  KeyI,
  KeyJ,
  KeyK,
  KeyL,
  KeyM,
  KeyN,
  KeyO,
  KeyP,
  KeyQ,
  KeyR,
  KeyS,
  KeyT,
  KeyU,
  KeyV,
  KeyW,
  KeyX,
  KeyY,
  KeyZ,
  AltLeft,
  AltRight,
  Backspace,
  CapsLock,
  ContextMenu,
  ControlLeft,
  ControlRight,
  Enter,
  SuperLeft,
  SuperRight,
  ShiftLeft,
  ShiftRight,
  Space,
  Tab,
  Delete,
  End,
  Home,
  Insert,
  PageDown,
  PageUp,
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  ArrowUp,
  NumLock,
  Numpad0,
  Numpad1,
  Numpad2,
  Numpad3,
  Numpad4,
  Numpad5,
  Numpad6,
  Numpad7,
  Numpad8,
  Numpad9,
  NumpadAdd,
  NumpadDecimal,
  NumpadDivide,
  NumpadEnter,
  NumpadEqual,
  NumpadMultiply,
  NumpadSubtract,
  Escape,
  PrintScreen,
  ScrollLock,
  Pause,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  F13,
  F14,
  F15,
  F16,
  F17,
  F18,
  F19,
  F20,
  F21,
  F22,
  F23,
  F24,
  F25,
};

// Keys that have a meaning but type no text. The space bar is the named key Space, not " ".
enum class NamedKey : std::uint16_t {
  Unidentified,
  Alt,
  CapsLock,
  Control,
  Shift,
  Super,
  NumLock,
  ScrollLock,
  Enter,
  Tab,
  Space,
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  ArrowUp,
  End,
  Home,
  PageDown,
  PageUp,
  Backspace,
  Delete,
  Insert,
  Escape,
  ContextMenu,
  Pause,
  PrintScreen,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

// The logical key of a keyboard message: a named key, or the text (UTF-8) the key types under
// the current layout and modifiers.
struct Key {
  NamedKey named = NamedKey::Unidentified;
  std::string text;

  static Key character(std::string t) { return Key{NamedKey::Unidentified, std::move(t)}; }
  static Key named_key(NamedKey k) { return Key{k, {}}; }
  bool is_character() const { return !text.empty(); }
  bool is(NamedKey k) const { return text.empty() && named == k; }
  bool operator==(const Key&) const = default;
};

// The W3C names of keys ("KeyW", "ArrowUp", "Enter"), both ways; empty or none when unknown.
std::string_view key_code_name(KeyCode k);
std::optional<KeyCode> key_code_from_name(std::string_view name);
std::string_view named_key_name(NamedKey k);
std::optional<NamedKey> named_key_from_name(std::string_view name);

enum class ButtonState : std::uint8_t { Pressed, Released };

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

enum class MouseScrollUnit : std::uint8_t { Line, Pixel };

// One key event. A held key repeats as further Pressed messages with `repeat` set.
struct KeyboardInput {
  KeyCode key_code = KeyCode::Unidentified;
  Key logical_key;
  ButtonState state = ButtonState::Pressed;
  bool repeat = false;
};

struct MouseButtonInput {
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Pressed;
};

// Wheel movement; `y` > 0 scrolls up (away from the user).
struct MouseWheel {
  MouseScrollUnit unit = MouseScrollUnit::Line;
  float x = 0.0f;
  float y = 0.0f;
};

// Raw pointer movement in the platform's motion units (screen y grows downwards).
struct MouseMotion {
  glm::vec2 delta{0.0f};
};

// Pressed, just-pressed and just-released state of a set of buttons or keys.
template <class T>
class ButtonInput {
 public:
  // A press of a key already held (a repeat) does not make it just pressed again.
  void press(T b) {
    if (pressed_.insert(b).second) just_pressed_.insert(b);
  }
  void release(T b) {
    if (pressed_.erase(b)) just_released_.insert(b);
  }
  void release_all() {
    for (T b : pressed_) just_released_.insert(b);
    pressed_.clear();
  }
  bool pressed(T b) const { return pressed_.count(b) != 0; }
  bool just_pressed(T b) const { return just_pressed_.count(b) != 0; }
  bool just_released(T b) const { return just_released_.count(b) != 0; }
  bool any_pressed(std::initializer_list<T> bs) const {
    for (T b : bs)
      if (pressed(b)) return true;
    return false;
  }
  bool any_just_pressed(std::initializer_list<T> bs) const {
    for (T b : bs)
      if (just_pressed(b)) return true;
    return false;
  }
  bool all_pressed(std::initializer_list<T> bs) const {
    for (T b : bs)
      if (!pressed(b)) return false;
    return true;
  }
  const std::set<T>& get_pressed() const { return pressed_; }
  const std::set<T>& get_just_pressed() const { return just_pressed_; }
  const std::set<T>& get_just_released() const { return just_released_; }
  // Forgets the "just" states; called once per frame.
  void clear() {
    just_pressed_.clear();
    just_released_.clear();
  }
  void reset_all() {
    pressed_.clear();
    clear();
  }

 private:
  std::set<T> pressed_;
  std::set<T> just_pressed_;
  std::set<T> just_released_;
};

// Sum of this frame's MouseMotion messages.
struct AccumulatedMouseMotion {
  glm::vec2 delta{0.0f};
};

// Sum of this frame's MouseWheel messages; amounts are added as sent, the unit is the last one's.
struct AccumulatedMouseScroll {
  MouseScrollUnit unit = MouseScrollUnit::Line;
  glm::vec2 delta{0.0f};
};

// The pointer in logical pixels from the window's top-left corner; empty while it is outside.
struct CursorPosition {
  std::optional<glm::vec2> position;
};

enum class InputSystems { Update };

void keyboard_input_system(ResMut<ButtonInput<KeyCode>> keys,
                           MessageReader<KeyboardInput> messages);
void mouse_button_input_system(ResMut<ButtonInput<MouseButton>> buttons,
                               MessageReader<MouseButtonInput> messages);
void accumulate_mouse_motion_system(ResMut<AccumulatedMouseMotion> acc,
                                    MessageReader<MouseMotion> messages);
void accumulate_mouse_scroll_system(ResMut<AccumulatedMouseScroll> acc,
                                    MessageReader<MouseWheel> messages);
void clear_input_system(ResMut<ButtonInput<KeyCode>> keys, ResMut<ButtonInput<MouseButton>> buttons,
                        ResMut<AccumulatedMouseMotion> motion,
                        ResMut<AccumulatedMouseScroll> scroll);

class InputPlugin final : public Plugin {
 public:
  void build(App& app) override;
};

}  // namespace engine
