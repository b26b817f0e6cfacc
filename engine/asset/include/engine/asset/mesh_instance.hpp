#pragma once
// Components that put a mesh asset into the world. The scene loader spawns them; the renderer draws
// every entity that carries a Mesh3d together with one of the two material components.

#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/asset/handle.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"

namespace engine {

struct Mesh3d {
  Handle<Mesh> mesh;
};

struct MeshMaterial3d {
  Handle<StandardMaterial> material;
};

struct CustomMaterial3d {
  Handle<CustomMaterial> material;
};

// Bone matrices of a skinned mesh entity for this frame, in the mesh entity's own space
// (inverse(mesh global) * joint global * inverse bind), one per joint of its skin, in joint order.
struct SkinJointMatrices {
  std::vector<glm::mat4> matrices;
};

}  // namespace engine
