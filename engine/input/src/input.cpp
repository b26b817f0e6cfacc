/*
 * Turns keyboard and mouse messages into per-frame state and translates key enumerators to and
 * from their names. InputPlugin::build creates the state resources and registers the message
 * types, then puts four message-reading systems in PreUpdate and one clearing system in Last.
 * Systems that run between those two points see the finished state of the current frame. The name
 * functions stand apart from this: they search two constant tables that macros generate from the
 * enumerators.
 */
#include "engine/input/input.hpp"

namespace engine {

namespace {
// One row of a name table. The name views a string literal, so a view handed out by a lookup stays
// valid for the whole run.
template <class E>
struct NameEntry {
  E value;
  std::string_view name;
};
// Stringizes the enumerator, so value and name cannot drift apart: K(KeyA) gives {KeyCode::KeyA,
// "KeyA"}. Renaming an enumerator therefore also changes the text that lookups accept and return.
#define K(x)           \
  NameEntry<KeyCode> { \
    KeyCode::x, #x     \
  }
// A new KeyCode needs a row here too; without one its name comes back empty and its text is not
// recognised.
constexpr NameEntry<KeyCode> kKeyCodes[] = {
    K(Unidentified),
    K(Backquote),
    K(Backslash),
    K(BracketLeft),
    K(BracketRight),
    K(Comma),
    K(Equal),
    K(IntlBackslash),
    K(Minus),
    K(Period),
    K(Quote),
    K(Semicolon),
    K(Slash),
    K(Digit0),
    K(Digit1),
    K(Digit2),
    K(Digit3),
    K(Digit4),
    K(Digit5),
    K(Digit6),
    K(Digit7),
    K(Digit8),
    K(Digit9),
    K(KeyA),
    K(KeyB),
    K(KeyC),
    K(KeyD),
    K(KeyE),
    K(KeyF),
    K(KeyG),
    K(KeyH),
    K(KeyI),
    K(KeyJ),
    K(KeyK),
    K(KeyL),
    K(KeyM),
    K(KeyN),
    K(KeyO),
    K(KeyP),
    K(KeyQ),
    K(KeyR),
    K(KeyS),
    K(KeyT),
    K(KeyU),
    K(KeyV),
    K(KeyW),
    K(KeyX),
    K(KeyY),
    K(KeyZ),
    K(AltLeft),
    K(AltRight),
    K(Backspace),
    K(CapsLock),
    K(ContextMenu),
    K(ControlLeft),
    K(ControlRight),
    K(Enter),
    K(SuperLeft),
    K(SuperRight),
    K(ShiftLeft),
    K(ShiftRight),
    K(Space),
    K(Tab),
    K(Delete),
    K(End),
    K(Home),
    K(Insert),
    K(PageDown),
    K(PageUp),
    K(ArrowDown),
    K(ArrowLeft),
    K(ArrowRight),
    K(ArrowUp),
    K(NumLock),
    K(Numpad0),
    K(Numpad1),
    K(Numpad2),
    K(Numpad3),
    K(Numpad4),
    K(Numpad5),
    K(Numpad6),
    K(Numpad7),
    K(Numpad8),
    K(Numpad9),
    K(NumpadAdd),
    K(NumpadDecimal),
    K(NumpadDivide),
    K(NumpadEnter),
    K(NumpadEqual),
    K(NumpadMultiply),
    K(NumpadSubtract),
    K(Escape),
    K(PrintScreen),
    K(ScrollLock),
    K(Pause),
    K(F1),
    K(F2),
    K(F3),
    K(F4),
    K(F5),
    K(F6),
    K(F7),
    K(F8),
    K(F9),
    K(F10),
    K(F11),
    K(F12),
    K(F13),
    K(F14),
    K(F15),
    K(F16),
    K(F17),
    K(F18),
    K(F19),
    K(F20),
    K(F21),
    K(F22),
    K(F23),
    K(F24),
    K(F25),
};
#undef K
#define N(x)            \
  NameEntry<NamedKey> { \
    NamedKey::x, #x     \
  }
// Modifiers have no side here: "Control" is found in this table, "ControlLeft" only in the one
// above.
constexpr NameEntry<NamedKey> kNamedKeys[] = {
    N(Unidentified), N(Alt),         N(CapsLock), N(Control), N(Shift),  N(Super),
    N(NumLock),      N(ScrollLock),  N(Enter),    N(Tab),     N(Space),  N(ArrowDown),
    N(ArrowLeft),    N(ArrowRight),  N(ArrowUp),  N(End),     N(Home),   N(PageDown),
    N(PageUp),       N(Backspace),   N(Delete),   N(Insert),  N(Escape), N(ContextMenu),
    N(Pause),        N(PrintScreen), N(F1),       N(F2),      N(F3),     N(F4),
    N(F5),           N(F6),          N(F7),       N(F8),      N(F9),     N(F10),
    N(F11),          N(F12),
};
#undef N

template <class E, std::size_t M>
std::string_view find_name(const NameEntry<E> (&table)[M], E v) {
  for (auto& e : table)
    if (e.value == v) return e.name;
  return {};
}
// Compares whole strings byte by byte, so case matters: "KeyW" matches, while "keyw" runs through
// to nullopt.
template <class E, std::size_t M>
std::optional<E> find_value(const NameEntry<E> (&table)[M], std::string_view n) {
  for (auto& e : table)
    if (e.name == n) return e.value;
  return std::nullopt;
}
}  // namespace

// KeyCode::Unidentified has a row too, so it yields "Unidentified" rather than an empty view.
std::string_view key_code_name(KeyCode k) {
  return find_name(kKeyCodes, k);
}
std::optional<KeyCode> key_code_from_name(std::string_view name) {
  return find_value(kKeyCodes, name);
}
std::string_view named_key_name(NamedKey k) {
  return find_name(kNamedKeys, k);
}
std::optional<NamedKey> named_key_from_name(std::string_view name) {
  return find_value(kNamedKeys, name);
}

// Applies messages in the order read, so a press and a release within one frame leave the key up
// with both "just" flags set. The repeat field is not consulted, because press() ignores a key
// already in the held set.
void keyboard_input_system(ResMut<ButtonInput<KeyCode>> keys,
                           MessageReader<KeyboardInput> messages) {
  for (const auto& m : messages.read()) {
    if (m.state == ButtonState::Pressed)
      keys->press(m.key_code);
    else
      keys->release(m.key_code);
  }
}

void mouse_button_input_system(ResMut<ButtonInput<MouseButton>> buttons,
                               MessageReader<MouseButtonInput> messages) {
  for (const auto& m : messages.read()) {
    if (m.state == ButtonState::Pressed)
      buttons->press(m.button);
    else
      buttons->release(m.button);
  }
}

void accumulate_mouse_motion_system(ResMut<AccumulatedMouseMotion> acc,
                                    MessageReader<MouseMotion> messages) {
  for (const auto& m : messages.read()) acc->delta += m.delta;
}

void accumulate_mouse_scroll_system(ResMut<AccumulatedMouseScroll> acc,
                                    MessageReader<MouseWheel> messages) {
  for (const auto& m : messages.read()) {
    acc->delta += glm::vec2(m.x, m.y);
    acc->unit = m.unit;
  }
}

// Held keys and buttons survive this, since clear() drops only the "just" sets; the scroll unit
// also keeps its last value.
void clear_input_system(ResMut<ButtonInput<KeyCode>> keys, ResMut<ButtonInput<MouseButton>> buttons,
                        ResMut<AccumulatedMouseMotion> motion,
                        ResMut<AccumulatedMouseScroll> scroll) {
  keys->clear();
  buttons->clear();
  motion->delta = glm::vec2(0.0f);
  scroll->delta = glm::vec2(0.0f);
}

void InputPlugin::build(App& app) {
  app.init_resource<ButtonInput<KeyCode>>()
      .init_resource<ButtonInput<MouseButton>>()
      .init_resource<AccumulatedMouseMotion>()
      .init_resource<AccumulatedMouseScroll>()
      .init_resource<CursorPosition>()
      .add_message<KeyboardInput>()
      .add_message<MouseButtonInput>()
      .add_message<MouseWheel>()
      .add_message<MouseMotion>();
  // The set gives other systems one name to order themselves against. No order is requested among
  // the four, and each writes a different resource.
  app.add_systems(
      PreUpdate,
      systems(system(&keyboard_input_system).named("keyboard_input_system"),
              system(&mouse_button_input_system).named("mouse_button_input_system"),
              system(&accumulate_mouse_motion_system).named("accumulate_mouse_motion_system"),
              system(&accumulate_mouse_scroll_system).named("accumulate_mouse_scroll_system"))
          .in_set(InputSystems::Update));
  // Moving this to the start of PreUpdate would wipe presses set directly on the resources before
  // any system could read them.
  app.add_systems(Last, system(&clear_input_system).named("clear_input_system"));
}

}  // namespace engine
