#include "engine/input/input.hpp"

namespace engine {

void keyboard_input_system(ResMut<ButtonInput<KeyCode>> keys, MessageReader<KeyboardInput> messages) {
  for (const auto& m : messages.read()) {
    if (m.state == ButtonState::Pressed)
      keys->press(m.key_code);
    else
      keys->release(m.key_code);
  }
}

void mouse_button_input_system(ResMut<ButtonInput<MouseButton>> buttons, MessageReader<MouseButtonInput> messages) {
  for (const auto& m : messages.read()) {
    if (m.state == ButtonState::Pressed)
      buttons->press(m.button);
    else
      buttons->release(m.button);
  }
}

void accumulate_mouse_motion_system(ResMut<AccumulatedMouseMotion> acc, MessageReader<MouseMotion> messages) {
  for (const auto& m : messages.read()) acc->delta += m.delta;
}

void accumulate_mouse_scroll_system(ResMut<AccumulatedMouseScroll> acc, MessageReader<MouseWheel> messages) {
  for (const auto& m : messages.read()) {
    acc->delta += glm::vec2(m.x, m.y);
    acc->unit = m.unit;
  }
}

void clear_input_system(ResMut<ButtonInput<KeyCode>> keys, ResMut<ButtonInput<MouseButton>> buttons,
                        ResMut<AccumulatedMouseMotion> motion, ResMut<AccumulatedMouseScroll> scroll) {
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
  app.add_systems(PreUpdate, systems(system(&keyboard_input_system).named("keyboard_input_system"),
                                     system(&mouse_button_input_system).named("mouse_button_input_system"),
                                     system(&accumulate_mouse_motion_system).named("accumulate_mouse_motion_system"),
                                     system(&accumulate_mouse_scroll_system).named("accumulate_mouse_scroll_system"))
                                 .in_set(InputSystems::Update));
  app.add_systems(Last, system(&clear_input_system).named("clear_input_system"));
}

}  // namespace engine
