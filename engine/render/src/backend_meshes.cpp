// Meshes and the instances that draw them.
#include "backend_impl.hpp"

namespace engine {

using namespace backend_detail;

// Uploads meshes and keeps, for each instance, an entity whose renderable exists only while mesh,
// material and handle budget allow it. Everything meets in rebuild_instance: setting a mesh, a
// material or an instance leads there, in whichever order they arrive. Tearing down takes the
// entity out of the scenes, destroys its renderable and gives back exactly the cost held, while
// the entity and its description live on until remove_instance. Mesh buffers may be destroyed only
// after the instances drawing them are unbuilt. Bones are stored here and marked due, then sent
// when the frame is drawn.
void RenderBackend::Impl::unbuild_instance(Instance& inst) {
  if (!inst.built) return;
  remove_from_scenes(inst.entity);
  engine->getRenderableManager().destroy(inst.entity);
  drop(inst.held);
  inst.held = {};
  inst.built = false;
  inst.skinned = false;
  --built_instances;
}

// Returns false only when the budget refuses the renderable. A missing mesh or material also
// leaves the instance unbuilt but returns true, as there is nothing to retry until one arrives.
bool RenderBackend::Impl::rebuild_instance(Instance& inst) {
  unbuild_instance(inst);
  auto mesh_it = meshes.find(inst.desc.mesh);
  auto mat_it = materials.find(inst.desc.material);
  // Drawn once both arrive; the uploads rebuild it.
  if (mesh_it == meshes.end() || mat_it == materials.end()) return true;
  const Mesh& mesh = mesh_it->second;
  // Skin only when every joint index of the mesh has a matrix; a shorter list would read garbage.
  const bool skin = mesh.skinned && !inst.bones.empty() && mesh.max_joint < inst.bones.size();
  const detail::HandleCost cost =
      skin ? detail::cost::kPrimitive + detail::cost::kBones : detail::cost::kPrimitive;
  if (!make(cost, "drawn objects")) {
    // The flag keeps an instance from being queued twice when several rebuilds are refused in a
    // row.
    if (!inst.waiting) waiting.push_back(inst.key);
    inst.waiting = true;
    return false;
  }
  inst.waiting = false;
  // Kept so that unbuild_instance returns the amount taken here, even if the bones or the mesh
  // have changed by then.
  inst.held = cost;
  if (skin) {
    pose_bounds(inst, mesh);
  } else {
    inst.box_center = glm::vec3(mesh.aabb.center.x, mesh.aabb.center.y, mesh.aabb.center.z);
    inst.box_half =
        glm::vec3(mesh.aabb.halfExtent.x, mesh.aabb.halfExtent.y, mesh.aabb.halfExtent.z);
  }
  RenderableManager::Builder b(1);
  b.boundingBox(Box({inst.box_center.x, inst.box_center.y, inst.box_center.z},
                    {inst.box_half.x, inst.box_half.y, inst.box_half.z}))
      .material(0, mat_it->second.mi)
      .geometry(0, RenderableManager::PrimitiveType::TRIANGLES, mesh.vb, mesh.ib, 0,
                mesh.index_count)
      .castShadows(inst.desc.cast_shadows)
      .receiveShadows(inst.desc.receive_shadows)
      .culling(true);
  // A skinned part gets its bones with the other moved parts, when the frame can carry them;
  // until then it stays hidden rather than drawn in no pose.
  if (skin) b.skinning(inst.bones.size()).layerMask(0xff, 0x00);
  b.build(*engine, inst.entity);
  auto& tm = engine->getTransformManager();
  // The transform component survives unbuild_instance, which destroys only the renderable, so it
  // is created just once per entity.
  if (!tm.hasComponent(inst.entity)) tm.create(inst.entity);
  tm.setTransform(tm.getInstance(inst.entity), to_mat4f(inst.desc.world));
  add_to_scenes(inst.entity);
  inst.built = true;
  inst.skinned = skin;
  // A skinned part starts unposed, hidden and with bones due, matching the layer mask above; an
  // unskinned one is ready at once.
  inst.bones_due = skin;
  inst.posed = !skin;
  inst.shown = !skin;
  inst.left_out = false;
  ++built_instances;
  issue(skin ? 5 : 4);
  return true;
}

// Carries each joint's sphere through its bone matrix and boxes the results. A sphere at (1, 0, 0)
// with radius 0.5, under a matrix that scales by 2 and then moves 2 along x, lands at x = 4 with
// radius 1 and spans 3 to 5. The stored half extent in x is then 1 * 1.1 + 0.05 = 1.15.
void RenderBackend::Impl::pose_bounds(Instance& inst, const Mesh& mesh) {
  glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  const std::size_t joints = std::min(mesh.joint_spheres.size(), inst.bones.size());
  for (std::size_t j = 0; j < joints; ++j) {
    const glm::vec4& sphere = mesh.joint_spheres[j];
    // A negative radius marks a joint that moves no vertex. Zero is valid: it comes from a joint
    // whose vertices all share one position.
    if (sphere.w < 0.0f) continue;
    const mat4f& m = inst.bones[j];
    const float3 c = (m[0] * sphere.x + m[1] * sphere.y + m[2] * sphere.z + m[3]).xyz;
    // The longest matrix axis serves as the scale, so under uneven scaling the sphere errs on the
    // large side.
    const float scale = std::sqrt(
        std::max({dot(m[0].xyz, m[0].xyz), dot(m[1].xyz, m[1].xyz), dot(m[2].xyz, m[2].xyz)}));
    const glm::vec3 center(c.x, c.y, c.z);
    const glm::vec3 r(sphere.w * scale);
    lo = glm::min(lo, center - r);
    hi = glm::max(hi, center + r);
  }
  // Catches the case where no sphere was used, which leaves lo above hi, and matrices holding
  // infinities or NaN. The rest box of the mesh is used instead.
  if (!(lo.x <= hi.x) || !std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z)) {
    lo = glm::vec3(mesh.aabb.center.x, mesh.aabb.center.y, mesh.aabb.center.z) -
         glm::vec3(mesh.aabb.halfExtent.x, mesh.aabb.halfExtent.y, mesh.aabb.halfExtent.z);
    // Mirrors lo about the centre: centre 1 with half extent 2 gives lo = -1 and hi = 3.
    hi = 2.0f * glm::vec3(mesh.aabb.center.x, mesh.aabb.center.y, mesh.aabb.center.z) - lo;
  }
  // A little larger: between two poses given to the engine the part moves on.
  inst.box_center = (lo + hi) * 0.5f;
  inst.box_half = (hi - lo) * 0.5f * 1.1f + glm::vec3(0.05f);
}

// The result can be ignored, because a refused instance has already put itself in the waiting
// list.
void RenderBackend::Impl::rebuild_instances_using_mesh(RenderKey key) {
  for (auto& [k, inst] : instances)
    if (inst.desc.mesh == key) rebuild_instance(inst);
}

// Both buffers share a single kMesh cost, dropped once. Clearing the pointers makes a second call
// do nothing.
void RenderBackend::Impl::destroy_mesh(Mesh& m) {
  if (m.vb) engine->destroy(m.vb);
  if (m.ib) engine->destroy(m.ib);
  if (m.vb || m.ib) drop(detail::cost::kMesh);
  m.vb = nullptr;
  m.ib = nullptr;
}

// Returns the first problem found, or nothing when the mesh is usable. Normals, uvs, colours and
// skinning may be absent, but a stream that is present must have one entry per vertex, because
// upload_mesh copies n entries from each without checking.
std::optional<std::string> validate_mesh(const MeshData& m) {
  const std::size_t n = m.positions.size();
  if (n == 0) return std::string("mesh has no vertices");
  if (n > std::numeric_limits<std::uint32_t>::max())
    return std::string("mesh has too many vertices");
  if (!m.normals.empty() && m.normals.size() != n)
    return std::string("normal count differs from vertex count");
  if (!m.uv0.empty() && m.uv0.size() != n) return std::string("uv count differs from vertex count");
  if (!m.colors.empty() && m.colors.size() != n)
    return std::string("colour count differs from vertex count");
  if (m.joints.empty() != m.weights.empty())
    return std::string("skinning needs both joints and weights");
  if (!m.joints.empty() && (m.joints.size() != n || m.weights.size() != n))
    return std::string("joint count differs from vertex count");
  // Six indices make two triangles; seven are refused, and so is an empty list.
  if (m.indices.empty() || m.indices.size() % 3 != 0)
    return std::string("index count is not a whole number of triangles");
  for (std::uint32_t i : m.indices)
    if (i >= n) return std::string("index out of range");
  // Applies to joints of zero weight as well, unlike the max_joint computed during the upload.
  for (const auto& j : m.joints)
    if (std::max({j.x, j.y, j.z, j.w}) >= kMaxBones)
      return std::string("joint index beyond the bone limit");
  return std::nullopt;
}

std::optional<std::string> RenderBackend::set_mesh(RenderKey key, const MeshData& m) {
  impl_->refused_for_room = false;
  if (auto err = validate_mesh(m)) return err;
  return impl_->guarded_upload("mesh", [&] { return impl_->upload_mesh(key, m); });
}

// Prepares everything in memory, reserves the cost, creates and fills the buffers, and only then
// replaces the mesh stored under the key. A failure at an earlier stage leaves the old mesh drawn.
// Since the old buffers go last, a replacement needs room for both for a moment.
std::optional<std::string> RenderBackend::Impl::upload_mesh(RenderKey key, const MeshData& m) {
  const std::size_t n = m.positions.size();

  // Tangent frames from normals (and uvs when present) for lighting.
  std::vector<glm::vec3> flat;
  const glm::vec3* normals = m.normals.data();
  // Without normals every vertex gets one pointing along +Y, so the lit material still has a frame
  // to work with.
  if (m.normals.empty()) {
    flat.assign(n, glm::vec3(0.0f, 1.0f, 0.0f));
    normals = flat.data();
  }
  std::vector<filament::math::short4> quats(n);
  {
    // The cast relies on glm::vec3 and float3 both being three packed floats.
    auto* so = geometry::SurfaceOrientation::Builder()
                   .vertexCount(n)
                   .normals(reinterpret_cast<const float3*>(normals))
                   .build();
    so->getQuats(quats.data(), n);
    delete so;
  }
  // Missing uvs become zero and missing colours white, so the first four buffers exist for every
  // mesh and keep the same slots.
  std::vector<glm::vec2> uv(m.uv0.begin(), m.uv0.end());
  if (uv.empty()) uv.assign(n, glm::vec2(0.0f));
  std::vector<glm::vec4> col(m.colors.begin(), m.colors.end());
  if (col.empty()) col.assign(n, glm::vec4(1.0f));
  const bool skinned = !m.joints.empty();
  // With joints (3, 9, 0, 0) and weights (1, 0, 0, 0) the result is 3, so four matrices are enough
  // to skin the mesh although joint 9 is named.
  std::uint32_t max_joint = 0;
  for (std::size_t i = 0; skinned && i < n; ++i) {
    const auto& j = m.joints[i];
    const auto& w = m.weights[i];
    // Joints with no weight never read their matrix.
    if (w.x > 0) max_joint = std::max<std::uint32_t>(max_joint, j.x);
    if (w.y > 0) max_joint = std::max<std::uint32_t>(max_joint, j.y);
    if (w.z > 0) max_joint = std::max<std::uint32_t>(max_joint, j.z);
    if (w.w > 0) max_joint = std::max<std::uint32_t>(max_joint, j.w);
  }
  // Per joint, the bounds of the vertices it moves: a posed skinned mesh lies within those
  // bounds carried by each joint's matrix.
  std::vector<glm::vec4> joint_spheres;
  if (skinned) {
    std::vector<glm::vec3> lo(max_joint + 1, glm::vec3(std::numeric_limits<float>::max()));
    std::vector<glm::vec3> hi(max_joint + 1, glm::vec3(-std::numeric_limits<float>::max()));
    for (std::size_t i = 0; i < n; ++i) {
      const auto& j = m.joints[i];
      const auto& w = m.weights[i];
      const glm::vec3& p = m.positions[i];
      for (int k = 0; k < 4; ++k) {
        // Uses the same test as the max_joint loop, which keeps j[k] inside lo and hi; indexing by
        // an unweighted joint could run past their end.
        if (!(w[k] > 0.0f)) continue;
        lo[j[k]] = glm::min(lo[j[k]], p);
        hi[j[k]] = glm::max(hi[j[k]], p);
      }
    }
    // Radius -1 stays on joints without vertices, and pose_bounds skips them. The others get the
    // sphere around their box: corners (0, 0, 0) and (2, 0, 0) give centre (1, 0, 0) and radius 1.
    joint_spheres.resize(max_joint + 1, glm::vec4(0.0f, 0.0f, 0.0f, -1.0f));
    for (std::size_t k = 0; k <= max_joint; ++k)
      if (lo[k].x <= hi[k].x)
        joint_spheres[k] = glm::vec4((lo[k] + hi[k]) * 0.5f, glm::length(hi[k] - lo[k]) * 0.5f);
  }
  // Every copy is made before any handle, so running out of memory leaves nothing half made.
  std::vector<backend::BufferDescriptor> buffers;
  buffers.reserve(6);
  // The order of these pushes is the buffer slot order: the upload loop below uses the position in
  // this list as the slot, and the attributes are declared with the same numbers. Change both
  // together.
  buffers.push_back(copy_buffer(m.positions.data(), n));
  buffers.push_back(copy_buffer(quats.data(), n));
  buffers.push_back(copy_buffer(uv.data(), n));
  buffers.push_back(copy_buffer(col.data(), n));
  if (skinned) {
    buffers.push_back(copy_buffer(m.joints.data(), n));
    buffers.push_back(copy_buffer(m.weights.data(), n));
  }
  backend::BufferDescriptor indices = copy_buffer(m.indices.data(), m.indices.size());
  if (!make(detail::cost::kMesh, "meshes")) {
    refused_for_room = true;
    return std::string("no room in the renderer for the mesh");
  }

  VertexBuffer::Builder vbb;
  vbb.vertexCount(n)
      .bufferCount(skinned ? 6 : 4)
      .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT3)
      .attribute(VertexAttribute::TANGENTS, 1, VertexBuffer::AttributeType::SHORT4)
      .normalized(VertexAttribute::TANGENTS)
      .attribute(VertexAttribute::UV0, 2, VertexBuffer::AttributeType::FLOAT2)
      .attribute(VertexAttribute::COLOR, 3, VertexBuffer::AttributeType::FLOAT4);
  if (skinned) {
    vbb.attribute(VertexAttribute::BONE_INDICES, 4, VertexBuffer::AttributeType::USHORT4)
        .attribute(VertexAttribute::BONE_WEIGHTS, 5, VertexBuffer::AttributeType::FLOAT4);
  }
  VertexBuffer* vb = vbb.build(*engine);
  IndexBuffer* ib = IndexBuffer::Builder()
                        .indexCount(m.indices.size())
                        .bufferType(IndexBuffer::IndexType::UINT)
                        .build(*engine);
  // Either buffer may have been made without the other, so each is checked before the reserved
  // cost is given back.
  if (vb == nullptr || ib == nullptr) {
    if (vb) engine->destroy(vb);
    if (ib) engine->destroy(ib);
    drop(detail::cost::kMesh);
    return std::string("vertex or index buffer rejected");
  }
  for (std::size_t b = 0; b < buffers.size(); ++b)
    vb->setBufferAt(*engine, static_cast<std::uint8_t>(b), std::move(buffers[b]));
  ib->setBuffer(*engine, std::move(indices));
  issue(4 + buffers.size());

  // The box of the unposed vertices. validate_mesh has refused empty meshes, so at least one
  // position replaces the starting limits.
  glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (const auto& p : m.positions) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  Mesh mesh;
  mesh.vb = vb;
  mesh.ib = ib;
  mesh.index_count = static_cast<std::uint32_t>(m.indices.size());
  mesh.aabb = Box().set(float3{lo.x, lo.y, lo.z}, float3{hi.x, hi.y, hi.z});
  mesh.skinned = skinned;
  mesh.max_joint = max_joint;
  mesh.joint_spheres = std::move(joint_spheres);

  auto it = meshes.find(key);
  if (it != meshes.end()) {
    // Instances must let go of the old buffers before they are destroyed.
    for (auto& [k, inst] : instances)
      if (inst.desc.mesh == key) unbuild_instance(inst);
    destroy_mesh(it->second);
    it->second = mesh;
  } else {
    meshes.emplace(key, mesh);
  }
  // Needed for a new key too: instances that named this mesh before it arrived are built here.
  rebuild_instances_using_mesh(key);
  return std::nullopt;
}

// The instances stay registered without a renderable, and a later set_mesh with the same key
// builds them again.
void RenderBackend::remove_mesh(RenderKey key) {
  auto it = impl_->meshes.find(key);
  if (it == impl_->meshes.end()) return;
  for (auto& [k, inst] : impl_->instances)
    if (inst.desc.mesh == key) impl_->unbuild_instance(inst);
  impl_->destroy_mesh(it->second);
  impl_->meshes.erase(it);
}

// Creates the instance on first use, then either edits its renderable in place or rebuilds it.
// Rebuilding is needed when the mesh or bone count changes, when nothing is built yet, or when the
// new material does not exist.
void RenderBackend::set_instance(RenderKey key, const InstanceDesc& desc) {
  Impl& d = *impl_;
  auto [it, fresh] = d.instances.try_emplace(key);
  Impl::Instance& inst = it->second;
  if (fresh) {
    inst.entity = utils::EntityManager::get().create();
    inst.key = key;
    // Map nodes stay where they are, so the pointer lasts until the instance is removed.
    const std::size_t slot = static_cast<std::uint32_t>(key);
    // The low 32 bits of the key index a table of direct pointers, which grows on demand: slot 7
    // makes it eight entries long. Keys beyond kInstanceSlots stay out of it and live only in the
    // map.
    if (slot < Impl::kInstanceSlots) {
      if (slot >= d.instance_at.size()) d.instance_at.resize(slot + 1, nullptr);
      d.instance_at[slot] = &inst;
    }
  }
  const std::size_t nb = std::min(desc.joint_matrices.size(), kMaxBones);
  const bool material_there = d.materials.count(desc.material) != 0;
  // The same mesh with as many bones keeps its renderable: a new material or shadow setting
  // changes it in place, which makes no new driver objects.
  const bool keep = inst.built && inst.desc.mesh == desc.mesh && inst.bones.size() == nb &&
                    (inst.desc.material == desc.material || material_there);
  // Must come after keep is decided, which compares the old bone count with the new one.
  copy_bones(inst.bones, desc.joint_matrices);
  if (!keep) {
    inst.desc = desc;
    // The matrices are kept in inst.bones, so the stored description does not hold on to the
    // caller's.
    inst.desc.joint_matrices = {};
    d.rebuild_instance(inst);
    return;
  }
  auto& rm = d.engine->getRenderableManager();
  const auto ri = rm.getInstance(inst.entity);
  if (inst.desc.material != desc.material) {
    // The lookup cannot miss: keep requires the new material to be present when the key differs.
    rm.setMaterialInstanceAt(ri, 0, d.materials.at(desc.material).mi);
    d.issue(1);
  }
  if (inst.desc.cast_shadows != desc.cast_shadows) rm.setCastShadows(ri, desc.cast_shadows);
  if (inst.desc.receive_shadows != desc.receive_shadows)
    rm.setReceiveShadows(ri, desc.receive_shadows);
  inst.desc = desc;
  inst.desc.joint_matrices = {};
  // New bones go to the engine when the frame is drawn, if it is in view and the frame can
  // carry them.
  if (inst.skinned) inst.bones_due = true;
  auto& tm = d.engine->getTransformManager();
  tm.setTransform(tm.getInstance(inst.entity), to_mat4f(desc.world));
}

// The matrix is stored even when nothing is built, so a later rebuild places the instance where it
// was last moved.
void RenderBackend::set_instance_transform(RenderKey key, const glm::mat4& world) {
  Impl::Instance* inst = impl_->find_instance(key);
  if (inst == nullptr) return;
  inst->desc.world = world;
  if (!inst->built) return;
  auto& tm = impl_->engine->getTransformManager();
  tm.setTransform(tm.getInstance(inst->entity), to_mat4f(world));
}

// Returns false only when the pose was dropped because the part is out of view, and the caller
// should then send a newer one later. An unknown key returns true, as sending again would not
// help.
bool RenderBackend::set_instance_joints(RenderKey key, std::span<const glm::mat4> joints) {
  Impl::Instance* found = impl_->find_instance(key);
  if (found == nullptr) return true;
  Impl::Instance& inst = *found;
  // Out of view it keeps its pose; the newest one comes again once it may be seen (the view is
  // widened by the shadow margin, so it is posed before it shows).
  if (inst.built && inst.skinned && inst.posed && !inst.in_view) return false;
  copy_bones(inst.bones, joints);
  if (inst.skinned) inst.bones_due = true;
  return true;
}

void RenderBackend::remove_instance(RenderKey key) {
  auto it = impl_->instances.find(key);
  if (it == impl_->instances.end()) return;
  impl_->unbuild_instance(it->second);
  // Removes the components still on the entity, such as its transform, before the entity itself is
  // given back.
  impl_->engine->destroy(it->second.entity);
  utils::EntityManager::get().destroy(it->second.entity);
  const std::size_t slot = static_cast<std::uint32_t>(key);
  // Keys with equal low 32 bits share a slot, so it is cleared only if it points at this instance.
  // This has to happen before the erase, which would leave the pointer dangling.
  if (slot < impl_->instance_at.size() && impl_->instance_at[slot] == &it->second)
    impl_->instance_at[slot] = nullptr;
  impl_->instances.erase(it);
}

// Includes instances that are not built, such as those waiting for a mesh, a material or room.
std::size_t RenderBackend::instance_count() const {
  return impl_->instances.size();
}

}  // namespace engine
