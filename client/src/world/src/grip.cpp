/*
 * Converts a grip into a transform, reading its angles as radians and turning about z first, then
 * y, then x, with uniform scale.
 */
#include "client/world/grip.hpp"

#include <glm/gtc/quaternion.hpp>

namespace client {

engine::Transform Grip::transform() const {
  const glm::quat qx = glm::angleAxis(rotation.x, glm::vec3(1, 0, 0));
  const glm::quat qy = glm::angleAxis(rotation.y, glm::vec3(0, 1, 0));
  const glm::quat qz = glm::angleAxis(rotation.z, glm::vec3(0, 0, 1));
  engine::Transform t;
  t.translation = translation;
  t.rotation = qx * qy * qz;
  t.scale = glm::vec3(scale);
  return t;
}

}  // namespace client
