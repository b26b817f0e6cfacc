/*
 * Collects geometry per material and turns the groups into one glTF mesh, with a helper that
 * stretches cylinders between two points. The skinned path adds the skeleton first, because the
 * skin, the mesh node's parent and the clip tracks depend on it.
 */
#include "figure.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

namespace assetgen {

MeshData& Figure::with(const MaterialDesc& m) {
  // The name alone is the key: a later description with a known name joins the first group and its
  // other settings are ignored.
  for (auto& [desc, mesh] : groups_)
    if (desc.name == m.name) return mesh;
  groups_.emplace_back(m, MeshData{});
  return groups_.back().second;
}

bool Figure::empty() const {
  for (const auto& g : groups_)
    if (!g.second.empty()) return false;
  return true;
}

int Figure::add_to(GltfDoc& doc, const std::string& mesh_name) const {
  std::vector<std::pair<const MeshData*, int>> prims;
  for (const auto& [desc, mesh] : groups_) {
    // Skipping before add_material keeps materials without geometry out of the document.
    if (mesh.empty()) continue;
    prims.emplace_back(&mesh, doc.add_material(desc));
  }
  return doc.add_mesh(mesh_name, prims);
}

void add_limb(MeshData& mesh, const glm::vec3& a, const glm::vec3& b, float r0, float r1,
              int segments) {
  glm::vec3 d = b - a;
  float len = glm::length(d);
  // Coincident ends give no direction, and d / len would divide by zero.
  if (len <= 0.0f) return;
  glm::quat q = glm::rotation(glm::vec3(0, 1, 0), d / len);
  add_cylinder(mesh, glm::translate(glm::mat4(1.0f), a) * glm::mat4_cast(q), r0, r1, len, segments);
}

std::vector<uint8_t> skinned_document(
    const Figure& figure, RigNames names, const std::string& mesh_name,
    const std::vector<ClipDef>& clips,
    const std::function<void(GltfDoc&, const SkeletonNodes&)>& extra) {
  GltfDoc doc;
  SkeletonNodes skel = add_skeleton(doc, names);
  int skin = add_skin(doc, skel, "Armature");
  int mesh = figure.add_to(doc, mesh_name);
  int node = doc.add_node({.name = mesh_name, .mesh = mesh, .skin = skin});
  doc.add_child(skel.root, node);
  if (extra) extra(doc, skel);
  for (const auto& c : clips) doc.add_animation(c.name, clip_tracks(c, skel));
  doc.set_scene({skel.root});
  return doc.to_glb();
}

}  // namespace assetgen
