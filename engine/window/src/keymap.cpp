#include "engine/window/window.hpp"

#include <GLFW/glfw3.h>

#include <array>
#include <utility>

namespace engine {
namespace {

struct KeyName {
  int code;
  std::string_view name;
};

// Physical key names as the keyboard's code names (the key's place, not what it types).
constexpr KeyName kPhysical[] = {
    {GLFW_KEY_SPACE, "Space"}, {GLFW_KEY_APOSTROPHE, "Quote"}, {GLFW_KEY_COMMA, "Comma"},
    {GLFW_KEY_MINUS, "Minus"}, {GLFW_KEY_PERIOD, "Period"}, {GLFW_KEY_SLASH, "Slash"},
    {GLFW_KEY_0, "Digit0"}, {GLFW_KEY_1, "Digit1"}, {GLFW_KEY_2, "Digit2"}, {GLFW_KEY_3, "Digit3"},
    {GLFW_KEY_4, "Digit4"}, {GLFW_KEY_5, "Digit5"}, {GLFW_KEY_6, "Digit6"}, {GLFW_KEY_7, "Digit7"},
    {GLFW_KEY_8, "Digit8"}, {GLFW_KEY_9, "Digit9"}, {GLFW_KEY_SEMICOLON, "Semicolon"}, {GLFW_KEY_EQUAL, "Equal"},
    {GLFW_KEY_A, "KeyA"}, {GLFW_KEY_B, "KeyB"}, {GLFW_KEY_C, "KeyC"}, {GLFW_KEY_D, "KeyD"}, {GLFW_KEY_E, "KeyE"},
    {GLFW_KEY_F, "KeyF"}, {GLFW_KEY_G, "KeyG"}, {GLFW_KEY_H, "KeyH"}, {GLFW_KEY_I, "KeyI"}, {GLFW_KEY_J, "KeyJ"},
    {GLFW_KEY_K, "KeyK"}, {GLFW_KEY_L, "KeyL"}, {GLFW_KEY_M, "KeyM"}, {GLFW_KEY_N, "KeyN"}, {GLFW_KEY_O, "KeyO"},
    {GLFW_KEY_P, "KeyP"}, {GLFW_KEY_Q, "KeyQ"}, {GLFW_KEY_R, "KeyR"}, {GLFW_KEY_S, "KeyS"}, {GLFW_KEY_T, "KeyT"},
    {GLFW_KEY_U, "KeyU"}, {GLFW_KEY_V, "KeyV"}, {GLFW_KEY_W, "KeyW"}, {GLFW_KEY_X, "KeyX"}, {GLFW_KEY_Y, "KeyY"},
    {GLFW_KEY_Z, "KeyZ"}, {GLFW_KEY_LEFT_BRACKET, "BracketLeft"}, {GLFW_KEY_BACKSLASH, "Backslash"},
    {GLFW_KEY_RIGHT_BRACKET, "BracketRight"}, {GLFW_KEY_GRAVE_ACCENT, "Backquote"},
    {GLFW_KEY_WORLD_1, "IntlBackslash"}, {GLFW_KEY_ESCAPE, "Escape"}, {GLFW_KEY_ENTER, "Enter"},
    {GLFW_KEY_TAB, "Tab"}, {GLFW_KEY_BACKSPACE, "Backspace"}, {GLFW_KEY_INSERT, "Insert"},
    {GLFW_KEY_DELETE, "Delete"}, {GLFW_KEY_RIGHT, "ArrowRight"}, {GLFW_KEY_LEFT, "ArrowLeft"},
    {GLFW_KEY_DOWN, "ArrowDown"}, {GLFW_KEY_UP, "ArrowUp"}, {GLFW_KEY_PAGE_UP, "PageUp"},
    {GLFW_KEY_PAGE_DOWN, "PageDown"}, {GLFW_KEY_HOME, "Home"}, {GLFW_KEY_END, "End"},
    {GLFW_KEY_CAPS_LOCK, "CapsLock"}, {GLFW_KEY_SCROLL_LOCK, "ScrollLock"}, {GLFW_KEY_NUM_LOCK, "NumLock"},
    {GLFW_KEY_PRINT_SCREEN, "PrintScreen"}, {GLFW_KEY_PAUSE, "Pause"}, {GLFW_KEY_F1, "F1"}, {GLFW_KEY_F2, "F2"},
    {GLFW_KEY_F3, "F3"}, {GLFW_KEY_F4, "F4"}, {GLFW_KEY_F5, "F5"}, {GLFW_KEY_F6, "F6"}, {GLFW_KEY_F7, "F7"},
    {GLFW_KEY_F8, "F8"}, {GLFW_KEY_F9, "F9"}, {GLFW_KEY_F10, "F10"}, {GLFW_KEY_F11, "F11"}, {GLFW_KEY_F12, "F12"},
    {GLFW_KEY_KP_0, "Numpad0"}, {GLFW_KEY_KP_1, "Numpad1"}, {GLFW_KEY_KP_2, "Numpad2"}, {GLFW_KEY_KP_3, "Numpad3"},
    {GLFW_KEY_KP_4, "Numpad4"}, {GLFW_KEY_KP_5, "Numpad5"}, {GLFW_KEY_KP_6, "Numpad6"}, {GLFW_KEY_KP_7, "Numpad7"},
    {GLFW_KEY_KP_8, "Numpad8"}, {GLFW_KEY_KP_9, "Numpad9"}, {GLFW_KEY_KP_DECIMAL, "NumpadDecimal"},
    {GLFW_KEY_KP_DIVIDE, "NumpadDivide"}, {GLFW_KEY_KP_MULTIPLY, "NumpadMultiply"},
    {GLFW_KEY_KP_SUBTRACT, "NumpadSubtract"}, {GLFW_KEY_KP_ADD, "NumpadAdd"}, {GLFW_KEY_KP_ENTER, "NumpadEnter"},
    {GLFW_KEY_KP_EQUAL, "NumpadEqual"}, {GLFW_KEY_LEFT_SHIFT, "ShiftLeft"}, {GLFW_KEY_LEFT_CONTROL, "ControlLeft"},
    {GLFW_KEY_LEFT_ALT, "AltLeft"}, {GLFW_KEY_LEFT_SUPER, "SuperLeft"}, {GLFW_KEY_RIGHT_SHIFT, "ShiftRight"},
    {GLFW_KEY_RIGHT_CONTROL, "ControlRight"}, {GLFW_KEY_RIGHT_ALT, "AltRight"},
    {GLFW_KEY_RIGHT_SUPER, "SuperRight"}, {GLFW_KEY_MENU, "ContextMenu"},
};

// Logical names of keys that type nothing.
constexpr KeyName kNamed[] = {
    {GLFW_KEY_ESCAPE, "Escape"}, {GLFW_KEY_ENTER, "Enter"}, {GLFW_KEY_KP_ENTER, "Enter"}, {GLFW_KEY_TAB, "Tab"},
    {GLFW_KEY_BACKSPACE, "Backspace"}, {GLFW_KEY_INSERT, "Insert"}, {GLFW_KEY_DELETE, "Delete"},
    {GLFW_KEY_RIGHT, "ArrowRight"}, {GLFW_KEY_LEFT, "ArrowLeft"}, {GLFW_KEY_DOWN, "ArrowDown"},
    {GLFW_KEY_UP, "ArrowUp"}, {GLFW_KEY_PAGE_UP, "PageUp"}, {GLFW_KEY_PAGE_DOWN, "PageDown"},
    {GLFW_KEY_HOME, "Home"}, {GLFW_KEY_END, "End"}, {GLFW_KEY_CAPS_LOCK, "CapsLock"},
    {GLFW_KEY_SCROLL_LOCK, "ScrollLock"}, {GLFW_KEY_NUM_LOCK, "NumLock"}, {GLFW_KEY_PRINT_SCREEN, "PrintScreen"},
    {GLFW_KEY_PAUSE, "Pause"}, {GLFW_KEY_F1, "F1"}, {GLFW_KEY_F2, "F2"}, {GLFW_KEY_F3, "F3"}, {GLFW_KEY_F4, "F4"},
    {GLFW_KEY_F5, "F5"}, {GLFW_KEY_F6, "F6"}, {GLFW_KEY_F7, "F7"}, {GLFW_KEY_F8, "F8"}, {GLFW_KEY_F9, "F9"},
    {GLFW_KEY_F10, "F10"}, {GLFW_KEY_F11, "F11"}, {GLFW_KEY_F12, "F12"}, {GLFW_KEY_LEFT_SHIFT, "Shift"},
    {GLFW_KEY_RIGHT_SHIFT, "Shift"}, {GLFW_KEY_LEFT_CONTROL, "Control"}, {GLFW_KEY_RIGHT_CONTROL, "Control"},
    {GLFW_KEY_LEFT_ALT, "Alt"}, {GLFW_KEY_RIGHT_ALT, "Alt"}, {GLFW_KEY_LEFT_SUPER, "Super"},
    {GLFW_KEY_RIGHT_SUPER, "Super"}, {GLFW_KEY_MENU, "ContextMenu"},
};

std::string_view find(const auto& table, int code) {
  for (const auto& k : table)
    if (k.code == code) return k.name;
  return {};
}

}  // namespace

std::string_view physical_key_name(int glfw_key) { return find(kPhysical, glfw_key); }
std::string_view named_key(int glfw_key) { return find(kNamed, glfw_key); }

std::string utf8_encode(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp >= 0xD800 && cp <= 0xDFFF) {
    return {};
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

void KeyEventAssembler::key(int glfw_key, int action, std::vector<WindowEvent>& out) {
  KeyEvent e;
  e.key = std::string(physical_key_name(glfw_key));
  e.named = std::string(named_key(glfw_key));
  e.state = action == GLFW_RELEASE ? ElementState::Released : ElementState::Pressed;
  e.repeat = action == GLFW_REPEAT;
  // Only keys that can type own the text that follows; named keys (Enter, arrows) never do.
  const bool can_type = action != GLFW_RELEASE && e.named.empty();
  out.emplace_back(std::move(e));
  last_press_ = can_type ? static_cast<std::ptrdiff_t>(out.size()) - 1 : -1;
}

void KeyEventAssembler::character(char32_t cp, std::vector<WindowEvent>& out) {
  std::string text = utf8_encode(cp);
  if (text.empty()) return;
  if (last_press_ >= 0 && last_press_ < static_cast<std::ptrdiff_t>(out.size())) {
    if (auto* k = std::get_if<KeyEvent>(&out[static_cast<std::size_t>(last_press_)])) {
      if (k->text.empty()) {
        k->text = std::move(text);
        k->named.clear();
        return;
      }
    }
  }
  KeyEvent e;
  e.text = std::move(text);
  out.emplace_back(std::move(e));
  last_press_ = -1;
}

}  // namespace engine
