#pragma once
// Where an attached model sits relative to the node that carries it.

#include <glm/vec3.hpp>

#include "engine/app/transform.hpp"

namespace client {

struct Grip {
  glm::vec3 translation{0.0f};  // in the carrying node's axes, scene units
  glm::vec3 rotation{0.0f};     // Euler angles in radians, intrinsic X then Y then Z
  float scale = 1.0f;           // uniform on all three axes

  // The node transform of the grip: translation as given, rotation Rx * Ry * Rz (a point is turned
  // about Z first, then Y, then X), the scale on every axis.
  engine::Transform transform() const;

  bool operator==(const Grip&) const = default;
};

}  // namespace client
