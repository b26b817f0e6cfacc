#pragma once
// Rotations from Euler angles in the two orders the client uses.

#include <glm/gtc/quaternion.hpp>

namespace client {

// Turned about Y first, then about the turned X, then about the turned Z (yaw, pitch, roll).
inline glm::quat quat_yxz(float y, float x, float z) {
  return glm::angleAxis(y, glm::vec3(0, 1, 0)) * glm::angleAxis(x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(z, glm::vec3(0, 0, 1));
}

// Rx * Ry * Rz: a point is turned about Z first, then Y, then X.
inline glm::quat quat_xyz(float x, float y, float z) {
  return glm::angleAxis(x, glm::vec3(1, 0, 0)) * glm::angleAxis(y, glm::vec3(0, 1, 0)) *
         glm::angleAxis(z, glm::vec3(0, 0, 1));
}

}  // namespace client
