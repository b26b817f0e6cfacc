/*
 * Computes one bone matrix per joint in the mesh's own space, inverting the mesh matrix once and
 * using the shorter affine maths wherever the inputs allow it.
 */
#include "engine/anim/skinning.hpp"

#include <glm/matrix.hpp>

#include "engine/app/affine.hpp"

namespace engine {

void compute_joint_matrices(const glm::mat4& mesh_global, std::span<const glm::mat4> joint_globals,
                            std::span<const glm::mat4> inverse_binds, std::vector<glm::mat4>& out) {
  out.resize(joint_globals.size());
  // The output is sized by the joints, so surplus inverse binds are ignored.
  const std::size_t bound = std::min(joint_globals.size(), inverse_binds.size());
  // Propagated globals and bind matrices are affine: the 3x4 path saves half the work. Anything
  // else takes the general 4x4 one.
  if (affine::is_affine(mesh_global)) {
    const affine::Affine to_mesh = affine::inverse(affine::from_mat4(mesh_global));
    for (std::size_t i = 0; i < bound; ++i) {
      if (affine::is_affine(joint_globals[i]) && affine::is_affine(inverse_binds[i])) {
        const affine::Affine m =
            affine::mul(affine::mul(to_mesh, affine::from_mat4(joint_globals[i])),
                        affine::from_mat4(inverse_binds[i]));
        affine::to_mat4(m, out[i]);
      } else {
        // A joint that isn't affine takes the general path alone; the others stay on the short
        // one.
        glm::mat4 inv;
        affine::to_mat4(to_mesh, inv);
        out[i] = inv * joint_globals[i] * inverse_binds[i];
      }
    }
  } else {
    const glm::mat4 to_mesh = glm::inverse(mesh_global);
    for (std::size_t i = 0; i < bound; ++i) out[i] = to_mesh * joint_globals[i] * inverse_binds[i];
  }
  // resize keeps what a reused vector held, so joints without a bind matrix must be overwritten
  // here.
  for (std::size_t i = bound; i < joint_globals.size(); ++i) out[i] = glm::mat4(1.0f);
}

}  // namespace engine
