#include "engine/anim/skinning.hpp"

#include <glm/matrix.hpp>

namespace engine {

void compute_joint_matrices(const glm::mat4& mesh_global, std::span<const glm::mat4> joint_globals,
                            std::span<const glm::mat4> inverse_binds, std::vector<glm::mat4>& out) {
  const glm::mat4 to_mesh = glm::inverse(mesh_global);
  out.resize(joint_globals.size());
  for (std::size_t i = 0; i < joint_globals.size(); ++i) {
    out[i] =
        i < inverse_binds.size() ? to_mesh * joint_globals[i] * inverse_binds[i] : glm::mat4(1.0f);
  }
}

}  // namespace engine
