/*
 * Translates raw GLFW key codes, characters and pointer positions into the input layer's events,
 * and picks the monitor a window overlaps most. Two constant tables, searched by one template,
 * give a key its physical place and its logical name. KeyEventAssembler builds on both lookups:
 * key() appends an event and remembers its index, and character() encodes the code point and then
 * either completes that event or appends one of its own. The remembered index is the only state
 * kept between calls, so both must be given the same event vector within a poll, in the order GLFW
 * reports them.
 */
#include "engine/window/window.hpp"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <utility>

namespace engine {
namespace {

// Shares the member names code and key with NamedName, which lets one find template search both
// tables.
struct PhysicalName {
  int code;
  KeyCode key;
};
// Several codes may map to one name here, such as both Shift keys to Shift, so a name cannot be
// turned back into a code.
struct NamedName {
  int code;
  NamedKey key;
};

// Physical key names as the keyboard's code names (the key's place, not what it types).
constexpr PhysicalName kPhysical[] = {
    {GLFW_KEY_SPACE, KeyCode::Space},
    {GLFW_KEY_APOSTROPHE, KeyCode::Quote},
    {GLFW_KEY_COMMA, KeyCode::Comma},
    {GLFW_KEY_MINUS, KeyCode::Minus},
    {GLFW_KEY_PERIOD, KeyCode::Period},
    {GLFW_KEY_SLASH, KeyCode::Slash},
    {GLFW_KEY_0, KeyCode::Digit0},
    {GLFW_KEY_1, KeyCode::Digit1},
    {GLFW_KEY_2, KeyCode::Digit2},
    {GLFW_KEY_3, KeyCode::Digit3},
    {GLFW_KEY_4, KeyCode::Digit4},
    {GLFW_KEY_5, KeyCode::Digit5},
    {GLFW_KEY_6, KeyCode::Digit6},
    {GLFW_KEY_7, KeyCode::Digit7},
    {GLFW_KEY_8, KeyCode::Digit8},
    {GLFW_KEY_9, KeyCode::Digit9},
    {GLFW_KEY_SEMICOLON, KeyCode::Semicolon},
    {GLFW_KEY_EQUAL, KeyCode::Equal},
    {GLFW_KEY_A, KeyCode::KeyA},
    {GLFW_KEY_B, KeyCode::KeyB},
    {GLFW_KEY_C, KeyCode::KeyC},
    {GLFW_KEY_D, KeyCode::KeyD},
    {GLFW_KEY_E, KeyCode::KeyE},
    {GLFW_KEY_F, KeyCode::KeyF},
    {GLFW_KEY_G, KeyCode::KeyG},
    {GLFW_KEY_H, KeyCode::KeyH},
    {GLFW_KEY_I, KeyCode::KeyI},
    {GLFW_KEY_J, KeyCode::KeyJ},
    {GLFW_KEY_K, KeyCode::KeyK},
    {GLFW_KEY_L, KeyCode::KeyL},
    {GLFW_KEY_M, KeyCode::KeyM},
    {GLFW_KEY_N, KeyCode::KeyN},
    {GLFW_KEY_O, KeyCode::KeyO},
    {GLFW_KEY_P, KeyCode::KeyP},
    {GLFW_KEY_Q, KeyCode::KeyQ},
    {GLFW_KEY_R, KeyCode::KeyR},
    {GLFW_KEY_S, KeyCode::KeyS},
    {GLFW_KEY_T, KeyCode::KeyT},
    {GLFW_KEY_U, KeyCode::KeyU},
    {GLFW_KEY_V, KeyCode::KeyV},
    {GLFW_KEY_W, KeyCode::KeyW},
    {GLFW_KEY_X, KeyCode::KeyX},
    {GLFW_KEY_Y, KeyCode::KeyY},
    {GLFW_KEY_Z, KeyCode::KeyZ},
    {GLFW_KEY_LEFT_BRACKET, KeyCode::BracketLeft},
    {GLFW_KEY_BACKSLASH, KeyCode::Backslash},
    {GLFW_KEY_RIGHT_BRACKET, KeyCode::BracketRight},
    {GLFW_KEY_GRAVE_ACCENT, KeyCode::Backquote},
    {GLFW_KEY_WORLD_1, KeyCode::IntlBackslash},
    {GLFW_KEY_ESCAPE, KeyCode::Escape},
    {GLFW_KEY_ENTER, KeyCode::Enter},
    {GLFW_KEY_TAB, KeyCode::Tab},
    {GLFW_KEY_BACKSPACE, KeyCode::Backspace},
    {GLFW_KEY_INSERT, KeyCode::Insert},
    {GLFW_KEY_DELETE, KeyCode::Delete},
    {GLFW_KEY_RIGHT, KeyCode::ArrowRight},
    {GLFW_KEY_LEFT, KeyCode::ArrowLeft},
    {GLFW_KEY_DOWN, KeyCode::ArrowDown},
    {GLFW_KEY_UP, KeyCode::ArrowUp},
    {GLFW_KEY_PAGE_UP, KeyCode::PageUp},
    {GLFW_KEY_PAGE_DOWN, KeyCode::PageDown},
    {GLFW_KEY_HOME, KeyCode::Home},
    {GLFW_KEY_END, KeyCode::End},
    {GLFW_KEY_CAPS_LOCK, KeyCode::CapsLock},
    {GLFW_KEY_SCROLL_LOCK, KeyCode::ScrollLock},
    {GLFW_KEY_NUM_LOCK, KeyCode::NumLock},
    {GLFW_KEY_PRINT_SCREEN, KeyCode::PrintScreen},
    {GLFW_KEY_PAUSE, KeyCode::Pause},
    {GLFW_KEY_F1, KeyCode::F1},
    {GLFW_KEY_F2, KeyCode::F2},
    {GLFW_KEY_F3, KeyCode::F3},
    {GLFW_KEY_F4, KeyCode::F4},
    {GLFW_KEY_F5, KeyCode::F5},
    {GLFW_KEY_F6, KeyCode::F6},
    {GLFW_KEY_F7, KeyCode::F7},
    {GLFW_KEY_F8, KeyCode::F8},
    {GLFW_KEY_F9, KeyCode::F9},
    {GLFW_KEY_F10, KeyCode::F10},
    {GLFW_KEY_F11, KeyCode::F11},
    {GLFW_KEY_F12, KeyCode::F12},
    {GLFW_KEY_KP_0, KeyCode::Numpad0},
    {GLFW_KEY_KP_1, KeyCode::Numpad1},
    {GLFW_KEY_KP_2, KeyCode::Numpad2},
    {GLFW_KEY_KP_3, KeyCode::Numpad3},
    {GLFW_KEY_KP_4, KeyCode::Numpad4},
    {GLFW_KEY_KP_5, KeyCode::Numpad5},
    {GLFW_KEY_KP_6, KeyCode::Numpad6},
    {GLFW_KEY_KP_7, KeyCode::Numpad7},
    {GLFW_KEY_KP_8, KeyCode::Numpad8},
    {GLFW_KEY_KP_9, KeyCode::Numpad9},
    {GLFW_KEY_KP_DECIMAL, KeyCode::NumpadDecimal},
    {GLFW_KEY_KP_DIVIDE, KeyCode::NumpadDivide},
    {GLFW_KEY_KP_MULTIPLY, KeyCode::NumpadMultiply},
    {GLFW_KEY_KP_SUBTRACT, KeyCode::NumpadSubtract},
    {GLFW_KEY_KP_ADD, KeyCode::NumpadAdd},
    {GLFW_KEY_KP_ENTER, KeyCode::NumpadEnter},
    {GLFW_KEY_KP_EQUAL, KeyCode::NumpadEqual},
    {GLFW_KEY_LEFT_SHIFT, KeyCode::ShiftLeft},
    {GLFW_KEY_LEFT_CONTROL, KeyCode::ControlLeft},
    {GLFW_KEY_LEFT_ALT, KeyCode::AltLeft},
    {GLFW_KEY_LEFT_SUPER, KeyCode::SuperLeft},
    {GLFW_KEY_RIGHT_SHIFT, KeyCode::ShiftRight},
    {GLFW_KEY_RIGHT_CONTROL, KeyCode::ControlRight},
    {GLFW_KEY_RIGHT_ALT, KeyCode::AltRight},
    {GLFW_KEY_RIGHT_SUPER, KeyCode::SuperRight},
    {GLFW_KEY_MENU, KeyCode::ContextMenu},
};

// Logical names of keys that type nothing.
constexpr NamedName kNamed[] = {
    {GLFW_KEY_SPACE, NamedKey::Space},
    {GLFW_KEY_ESCAPE, NamedKey::Escape},
    {GLFW_KEY_ENTER, NamedKey::Enter},
    {GLFW_KEY_KP_ENTER, NamedKey::Enter},
    {GLFW_KEY_TAB, NamedKey::Tab},
    {GLFW_KEY_BACKSPACE, NamedKey::Backspace},
    {GLFW_KEY_INSERT, NamedKey::Insert},
    {GLFW_KEY_DELETE, NamedKey::Delete},
    {GLFW_KEY_RIGHT, NamedKey::ArrowRight},
    {GLFW_KEY_LEFT, NamedKey::ArrowLeft},
    {GLFW_KEY_DOWN, NamedKey::ArrowDown},
    {GLFW_KEY_UP, NamedKey::ArrowUp},
    {GLFW_KEY_PAGE_UP, NamedKey::PageUp},
    {GLFW_KEY_PAGE_DOWN, NamedKey::PageDown},
    {GLFW_KEY_HOME, NamedKey::Home},
    {GLFW_KEY_END, NamedKey::End},
    {GLFW_KEY_CAPS_LOCK, NamedKey::CapsLock},
    {GLFW_KEY_SCROLL_LOCK, NamedKey::ScrollLock},
    {GLFW_KEY_NUM_LOCK, NamedKey::NumLock},
    {GLFW_KEY_PRINT_SCREEN, NamedKey::PrintScreen},
    {GLFW_KEY_PAUSE, NamedKey::Pause},
    {GLFW_KEY_F1, NamedKey::F1},
    {GLFW_KEY_F2, NamedKey::F2},
    {GLFW_KEY_F3, NamedKey::F3},
    {GLFW_KEY_F4, NamedKey::F4},
    {GLFW_KEY_F5, NamedKey::F5},
    {GLFW_KEY_F6, NamedKey::F6},
    {GLFW_KEY_F7, NamedKey::F7},
    {GLFW_KEY_F8, NamedKey::F8},
    {GLFW_KEY_F9, NamedKey::F9},
    {GLFW_KEY_F10, NamedKey::F10},
    {GLFW_KEY_F11, NamedKey::F11},
    {GLFW_KEY_F12, NamedKey::F12},
    {GLFW_KEY_LEFT_SHIFT, NamedKey::Shift},
    {GLFW_KEY_RIGHT_SHIFT, NamedKey::Shift},
    {GLFW_KEY_LEFT_CONTROL, NamedKey::Control},
    {GLFW_KEY_RIGHT_CONTROL, NamedKey::Control},
    {GLFW_KEY_LEFT_ALT, NamedKey::Alt},
    {GLFW_KEY_RIGHT_ALT, NamedKey::Alt},
    {GLFW_KEY_LEFT_SUPER, NamedKey::Super},
    {GLFW_KEY_RIGHT_SUPER, NamedKey::Super},
    {GLFW_KEY_MENU, NamedKey::ContextMenu},
};

// Linear search in which the first matching row wins, so a second row with the same code would
// have no effect. R is deduced from the fallback alone, which therefore has to be of the table's
// key type.
template <class Table, class R>
R find(const Table& table, int code, R fallback) {
  for (const auto& k : table)
    if (k.code == code) return k.key;
  return fallback;
}

}  // namespace

// Codes without a row, such as GLFW_KEY_UNKNOWN or GLFW_KEY_F13, come back as Unidentified, yet
// key() still emits an event for them.
KeyCode physical_key(int glfw_key) {
  return find(kPhysical, glfw_key, KeyCode::Unidentified);
}
// Unidentified is also the signal character() uses to attach typed text to a press. Giving a
// printable key a row in kNamed would make its text arrive as a separate event.
NamedKey named_key(int glfw_key) {
  return find(kNamed, glfw_key, NamedKey::Unidentified);
}

WindowEvent cursor_event(glm::dvec2 pos, glm::ivec2 window_size, glm::ivec2 framebuffer_size,
                         float scale) {
  // The range is half open: in a window 800 wide, x = 799.5 is inside and x = 800 has left. A
  // window of zero width or height has no inside at all.
  if (pos.x < 0 || pos.y < 0 || pos.x >= window_size.x || pos.y >= window_size.y)
    return CursorLeftEvent{};
  // Window coordinates times the framebuffer ratio are physical pixels; the scale makes them
  // logical.
  const double to_physical = window_size.x > 0 ? double(framebuffer_size.x) / window_size.x : 1.0;
  // A zero or negative scale counts as 1, which avoids a division by zero.
  const double s = scale > 0.0f ? scale : 1.0;
  // The horizontal ratio serves both axes. With a window 800 wide, a framebuffer 1600 wide and
  // scale 2, x = 100 becomes 200 physical and 100 logical; if the window is 1600 wide too, x = 100
  // becomes 50 logical.
  return CursorMovedEvent{glm::vec2(pos * to_physical / s)};
}

std::optional<std::size_t> monitor_for(const ScreenRect& window,
                                       std::span<const ScreenRect> monitors) {
  std::optional<std::size_t> best;
  // Starting at 0 with a strict comparison below means a later monitor must beat the best area, so
  // the first keeps a tie.
  long long best_area = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const ScreenRect& m = monitors[i];
    // Overlap is the smaller right edge minus the larger left edge. A window from 1800 to 2200
    // shares 120 with a monitor ending at 1920 and 280 with the one starting there, so at equal
    // heights the second wins.
    const long long w =
        std::min<long long>(window.x + window.width, m.x + m.width) - std::max(window.x, m.x);
    const long long h =
        std::min<long long>(window.y + window.height, m.y + m.height) - std::max(window.y, m.y);
    // Must come before the product: a monitor apart from the window on both axes has two negative
    // extents, which would multiply to a positive area.
    if (w <= 0 || h <= 0) continue;
    if (w * h > best_area) {
      best_area = w * h;
      best = i;
    }
  }
  return best;
}

std::string utf8_encode(char32_t cp) {
  std::string out;
  // Code point 0 takes this branch and yields a string holding one NUL byte, which is not empty.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // The lead byte carries the top bits and each following byte six more: U+00E9 becomes C3 A9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp >= 0xD800 && cp <= 0xDFFF) {
    // Surrogates have to be caught before the three-byte branch, whose range includes them.
    return {};
  } else if (cp < 0x10000) {
    // U+20AC becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0x10FFFF) {
    // U+1F600 becomes F0 9F 98 80.
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  // Values above U+10FFFF match no branch and leave the string empty, the same result as for
  // surrogates.
  return out;
}

void KeyEventAssembler::key(int glfw_key, int action, std::vector<WindowEvent>& out) {
  KeyboardInput e;
  e.key_code = physical_key(glfw_key);
  e.logical_key = Key::named_key(named_key(glfw_key));
  // A repeat counts as Pressed and is told apart only by the flag set next.
  e.state = action == GLFW_RELEASE ? ButtonState::Released : ButtonState::Pressed;
  e.repeat = action == GLFW_REPEAT;
  out.emplace_back(std::move(e));
  // An index is kept, not a pointer, because later events may reallocate the vector. A repeat can
  // take text just as a first press can; a release clears the index, even if another key is still
  // held.
  last_press_ = action == GLFW_RELEASE ? -1 : static_cast<std::ptrdiff_t>(out.size()) - 1;
}

void KeyEventAssembler::character(char32_t cp, std::vector<WindowEvent>& out) {
  std::string text = utf8_encode(cp);
  // An invalid code point is dropped without using up the remembered press.
  if (text.empty()) return;
  // The index may be stale if the vector was emptied or refilled since the press, so both its
  // range and the type of the event there are checked.
  if (last_press_ >= 0 && last_press_ < static_cast<std::ptrdiff_t>(out.size())) {
    if (auto* k = std::get_if<KeyboardInput>(&out[static_cast<std::size_t>(last_press_)])) {
      const NamedKey named = k->logical_key.named;
      if (named == NamedKey::Unidentified && k->logical_key.text.empty()) {
        // One press takes one character; a second one from the same press becomes an event of its
        // own.
        last_press_ = -1;
        k->logical_key = Key::character(std::move(text));
        return;
      }
      // The space bar's own " " is already said by its named key.
      if (named == NamedKey::Space && cp == U' ') {
        // Only a plain U+0020 is swallowed; another character typed with the space bar, such as a
        // no-break space, falls through and is kept.
        last_press_ = -1;
        return;
      }
    }
  }
  // Reached with no usable press, or after a named key such as Enter. Only the logical key is set,
  // so the other fields keep the defaults of KeyboardInput.
  KeyboardInput e;
  e.logical_key = Key::character(std::move(text));
  out.emplace_back(std::move(e));
}

}  // namespace engine
