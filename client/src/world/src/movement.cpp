/*
 * Turns held keys into a movement direction relative to the camera and tells the server when it
 * changes. movement_input reads the keys, move_direction rotates them into world space, and
 * MoveInput keeps the last direction sent, against which the next one is compared.
 */
#include "client/world/movement.hpp"

#include <cmath>

namespace client {

using engine::KeyCode;

quorvel::Vec2 move_direction(float kx, float kz, glm::vec3 offset) {
  // In double, so a diagonal comes out as the float nearest to the square root of one half.
  const double flen = std::sqrt(double(offset.x) * offset.x + double(offset.z) * offset.z);
  // f points from the camera towards its subject and r to the right of it. With an offset of (0,
  // y, 10), f is (0, -1) and r is (1, 0), so W plus D gives about (0.707, -0.707).
  const glm::dvec2 f{-offset.x / flen, -offset.z / flen};
  const glm::dvec2 r{-f.y, f.x};
  const glm::dvec2 d = double(kx) * r - double(kz) * f;
  const double len2 = d.x * d.x + d.y * d.y;
  // A camera without horizontal extent gives NaN here, which fails the test and stops.
  if (!(len2 > 0.0) || !std::isfinite(len2)) return {0.0f, 0.0f};
  const double len = std::sqrt(len2);
  return {static_cast<float>(d.x / len), static_cast<float>(d.y / len)};
}

void movement_input(engine::Res<engine::ButtonInput<KeyCode>> keys,
                    engine::Res<KeyboardCaptured> captured, engine::Res<CharView> view,
                    engine::ResMut<MoveInput> input, engine::ResMut<NetClient> net) {
  const quorvel::Vec2 stop{0.0f, 0.0f};
  if (captured->captured || view->active) {
    // The stop is sent once: the next captured run finds the direction already zero.
    if (!(input.read().direction == stop)) {
      input->direction = stop;
      net->send(quorvel::ClientMessage::Move{stop});
    }
    return;
  }
  if (keys->any_just_pressed({KeyCode::ControlLeft, KeyCode::ControlRight})) {
    input->running = !input->running;
    net->send(quorvel::ClientMessage::SetRunning{input->running});
  }
  const float kx = (keys->any_pressed({KeyCode::KeyA, KeyCode::ArrowLeft}) ? -1.0f : 0.0f) +
                   (keys->any_pressed({KeyCode::KeyD, KeyCode::ArrowRight}) ? 1.0f : 0.0f);
  const float kz = (keys->any_pressed({KeyCode::KeyW, KeyCode::ArrowUp}) ? -1.0f : 0.0f) +
                   (keys->any_pressed({KeyCode::KeyS, KeyCode::ArrowDown}) ? 1.0f : 0.0f);
  const quorvel::Vec2 d = move_direction(kx, kz, cam_offset());
  // Keys held under a steady camera send nothing new, while turning the camera changes d and sends
  // again.
  if (d == input.read().direction) return;
  input->direction = d;
  net->send(quorvel::ClientMessage::Move{d});
}

}  // namespace client
