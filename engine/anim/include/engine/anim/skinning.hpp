#pragma once
// Skinning maths: bone matrices from the joints' world transforms.

#include <span>
#include <vector>

#include <glm/mat4x4.hpp>

namespace engine {

// out[i] = inverse(mesh_global) * joint_globals[i] * inverse_binds[i]: the bone matrices in the
// mesh entity's own space. Joints past the end of either list get the identity.
void compute_joint_matrices(const glm::mat4& mesh_global, std::span<const glm::mat4> joint_globals,
                            std::span<const glm::mat4> inverse_binds, std::vector<glm::mat4>& out);

}  // namespace engine
