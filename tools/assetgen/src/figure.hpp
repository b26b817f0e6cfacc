#pragma once
// Geometry grouped by material, and the documents built from it.
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "gltf_doc.hpp"
#include "mesh.hpp"
#include "rig.hpp"

namespace assetgen {

class Figure {
 public:
  // The geometry drawn with this material (created on first use; order of first use is kept).
  MeshData& with(const MaterialDesc& m);
  // Adds every group as one primitive of one mesh; returns the mesh index.
  int add_to(GltfDoc& doc, const std::string& mesh_name) const;
  bool empty() const;

 private:
  // A list, so references handed out by with() stay valid as groups are added.
  std::list<std::pair<MaterialDesc, MeshData>> groups_;
};

// A cylinder from a to b with radii r0 at a and r1 at b.
void add_limb(MeshData& mesh, const glm::vec3& a, const glm::vec3& b, float r0, float r1,
              int segments = 8);

// A skinned figure on the humanoid skeleton: scene "Armature" holding the bones and one skinned
// mesh node `mesh_name`. `clips` are added as animations on the skeleton. `extra` may add nodes.
std::vector<uint8_t> skinned_document(
    const Figure& figure, RigNames names, const std::string& mesh_name,
    const std::vector<ClipDef>& clips,
    const std::function<void(GltfDoc&, const SkeletonNodes&)>& extra = {});

}  // namespace assetgen
