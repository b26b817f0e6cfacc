#pragma once
// Walking: the held movement keys become one direction on the ground, relative to the follow
// camera's view, sent to the server only when it changes.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/core/net.hpp"
#include "client/world/camera.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "quorvel/messages.hpp"

namespace client {

// The last direction sent (world X, world Z; unit length or zero) and the mode last requested.
struct MoveInput {
  quorvel::Vec2 direction{0.0f, 0.0f};
  bool running = true;
};

// True while a text field or the chat input owns the keyboard; world keys stay quiet meanwhile.
struct KeyboardCaptured {
  bool captured = false;
};

// The unit ground direction of the key vector (kx: -1 left, +1 right; kz: -1 forward, +1 back)
// for a camera at `offset` from the player; zero when there is none.
quorvel::Vec2 move_direction(float kx, float kz, glm::vec3 offset);

void movement_input(engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                    engine::Res<KeyboardCaptured> captured, engine::Res<CharView> view,
                    engine::ResMut<MoveInput> input, engine::ResMut<NetClient> net);

}  // namespace client
