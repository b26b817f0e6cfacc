// Meshes and the instances that draw them.
#include "backend_impl.hpp"

namespace engine {

using namespace backend_detail;

void RenderBackend::Impl::unbuild_instance(Instance& inst) {
  if (!inst.built) return;
  remove_from_scenes(inst.entity);
  engine->getRenderableManager().destroy(inst.entity);
  inst.built = false;
}

void RenderBackend::Impl::rebuild_instance(Instance& inst) {
  unbuild_instance(inst);
  auto mesh_it = meshes.find(inst.desc.mesh);
  auto mat_it = materials.find(inst.desc.material);
  if (mesh_it == meshes.end() || mat_it == materials.end()) return;
  const Mesh& mesh = mesh_it->second;
  // Skin only when every joint index of the mesh has a matrix; a shorter list would read garbage.
  const bool skin = mesh.skinned && !inst.bones.empty() && mesh.max_joint < inst.bones.size();
  RenderableManager::Builder b(1);
  b.boundingBox(mesh.aabb)
      .material(0, mat_it->second.mi)
      .geometry(0, RenderableManager::PrimitiveType::TRIANGLES, mesh.vb, mesh.ib, 0,
                mesh.index_count)
      .castShadows(inst.desc.cast_shadows)
      .receiveShadows(inst.desc.receive_shadows)
      .culling(!skin);
  if (skin) b.skinning(inst.bones.size());
  b.build(*engine, inst.entity);
  auto& rm = engine->getRenderableManager();
  if (skin) rm.setBones(rm.getInstance(inst.entity), inst.bones.data(), inst.bones.size());
  auto& tm = engine->getTransformManager();
  if (!tm.hasComponent(inst.entity)) tm.create(inst.entity);
  tm.setTransform(tm.getInstance(inst.entity), to_mat4f(inst.desc.world));
  add_to_scenes(inst.entity);
  inst.built = true;
}

void RenderBackend::Impl::rebuild_instances_using_mesh(RenderKey key) {
  for (auto& [k, inst] : instances)
    if (inst.desc.mesh == key) rebuild_instance(inst);
}

void RenderBackend::Impl::destroy_mesh(Mesh& m) {
  if (m.vb) engine->destroy(m.vb);
  if (m.ib) engine->destroy(m.ib);
  m.vb = nullptr;
  m.ib = nullptr;
}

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
  if (m.indices.empty() || m.indices.size() % 3 != 0)
    return std::string("index count is not a whole number of triangles");
  for (std::uint32_t i : m.indices)
    if (i >= n) return std::string("index out of range");
  for (const auto& j : m.joints)
    if (std::max({j.x, j.y, j.z, j.w}) >= kMaxBones)
      return std::string("joint index beyond the bone limit");
  return std::nullopt;
}

std::optional<std::string> RenderBackend::set_mesh(RenderKey key, const MeshData& m) {
  if (auto err = validate_mesh(m)) return err;
  Engine& engine = *impl_->engine;
  const std::size_t n = m.positions.size();

  // Tangent frames from normals (and uvs when present) for lighting.
  std::vector<glm::vec3> flat;
  const glm::vec3* normals = m.normals.data();
  if (m.normals.empty()) {
    flat.assign(n, glm::vec3(0.0f, 1.0f, 0.0f));
    normals = flat.data();
  }
  std::vector<filament::math::short4> quats(n);
  {
    auto* so = geometry::SurfaceOrientation::Builder()
                   .vertexCount(n)
                   .normals(reinterpret_cast<const float3*>(normals))
                   .build();
    so->getQuats(quats.data(), n);
    delete so;
  }
  std::vector<glm::vec2> uv(m.uv0.begin(), m.uv0.end());
  if (uv.empty()) uv.assign(n, glm::vec2(0.0f));
  std::vector<glm::vec4> col(m.colors.begin(), m.colors.end());
  if (col.empty()) col.assign(n, glm::vec4(1.0f));
  const bool skinned = !m.joints.empty();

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
  VertexBuffer* vb = vbb.build(engine);
  if (vb == nullptr) return std::string("vertex buffer rejected");
  vb->setBufferAt(engine, 0, copy_buffer(m.positions.data(), n));
  vb->setBufferAt(engine, 1, copy_buffer(quats.data(), n));
  vb->setBufferAt(engine, 2, copy_buffer(uv.data(), n));
  vb->setBufferAt(engine, 3, copy_buffer(col.data(), n));
  std::uint32_t max_joint = 0;
  if (skinned) {
    vb->setBufferAt(engine, 4, copy_buffer(m.joints.data(), n));
    vb->setBufferAt(engine, 5, copy_buffer(m.weights.data(), n));
    for (std::size_t i = 0; i < n; ++i) {
      const auto& j = m.joints[i];
      const auto& w = m.weights[i];
      // Joints with no weight never read their matrix.
      if (w.x > 0) max_joint = std::max<std::uint32_t>(max_joint, j.x);
      if (w.y > 0) max_joint = std::max<std::uint32_t>(max_joint, j.y);
      if (w.z > 0) max_joint = std::max<std::uint32_t>(max_joint, j.z);
      if (w.w > 0) max_joint = std::max<std::uint32_t>(max_joint, j.w);
    }
  }
  IndexBuffer* ib = IndexBuffer::Builder()
                        .indexCount(m.indices.size())
                        .bufferType(IndexBuffer::IndexType::UINT)
                        .build(engine);
  ib->setBuffer(engine, copy_buffer(m.indices.data(), m.indices.size()));

  glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (const auto& p : m.positions) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  Impl::Mesh mesh;
  mesh.vb = vb;
  mesh.ib = ib;
  mesh.index_count = static_cast<std::uint32_t>(m.indices.size());
  mesh.aabb = Box().set(float3{lo.x, lo.y, lo.z}, float3{hi.x, hi.y, hi.z});
  mesh.skinned = skinned;
  mesh.max_joint = max_joint;

  auto it = impl_->meshes.find(key);
  if (it != impl_->meshes.end()) {
    // Instances must let go of the old buffers before they are destroyed.
    for (auto& [k, inst] : impl_->instances)
      if (inst.desc.mesh == key) impl_->unbuild_instance(inst);
    impl_->destroy_mesh(it->second);
    it->second = mesh;
  } else {
    impl_->meshes.emplace(key, mesh);
  }
  impl_->rebuild_instances_using_mesh(key);
  return std::nullopt;
}

void RenderBackend::remove_mesh(RenderKey key) {
  auto it = impl_->meshes.find(key);
  if (it == impl_->meshes.end()) return;
  for (auto& [k, inst] : impl_->instances)
    if (inst.desc.mesh == key) impl_->unbuild_instance(inst);
  impl_->destroy_mesh(it->second);
  impl_->meshes.erase(it);
}

void RenderBackend::set_instance(RenderKey key, const InstanceDesc& desc) {
  auto [it, fresh] = impl_->instances.try_emplace(key);
  Impl::Instance& inst = it->second;
  if (fresh) inst.entity = utils::EntityManager::get().create();
  std::vector<mat4f> bones;
  const std::size_t nb = std::min(desc.joint_matrices.size(), kMaxBones);
  bones.reserve(nb);
  for (std::size_t i = 0; i < nb; ++i) bones.push_back(to_mat4f(desc.joint_matrices[i]));
  const bool same_shape =
      inst.built && inst.desc.mesh == desc.mesh && inst.desc.material == desc.material &&
      inst.desc.cast_shadows == desc.cast_shadows &&
      inst.desc.receive_shadows == desc.receive_shadows && inst.bones.size() == bones.size();
  inst.desc = desc;
  inst.desc.joint_matrices = {};
  inst.bones = std::move(bones);
  if (!same_shape) {
    impl_->rebuild_instance(inst);
    return;
  }
  auto& tm = impl_->engine->getTransformManager();
  auto& rm = impl_->engine->getRenderableManager();
  const auto ri = rm.getInstance(inst.entity);
  const bool skinned = !inst.bones.empty() && impl_->meshes[inst.desc.mesh].skinned &&
                       impl_->meshes[inst.desc.mesh].max_joint < inst.bones.size();
  if (skinned) rm.setBones(ri, inst.bones.data(), inst.bones.size());
  tm.setTransform(tm.getInstance(inst.entity), to_mat4f(desc.world));
}

void RenderBackend::set_instance_transform(RenderKey key, const glm::mat4& world) {
  auto it = impl_->instances.find(key);
  if (it == impl_->instances.end()) return;
  it->second.desc.world = world;
  if (!it->second.built) return;
  auto& tm = impl_->engine->getTransformManager();
  tm.setTransform(tm.getInstance(it->second.entity), to_mat4f(world));
}

void RenderBackend::remove_instance(RenderKey key) {
  auto it = impl_->instances.find(key);
  if (it == impl_->instances.end()) return;
  impl_->unbuild_instance(it->second);
  impl_->engine->destroy(it->second.entity);
  utils::EntityManager::get().destroy(it->second.entity);
  impl_->instances.erase(it);
}

std::size_t RenderBackend::instance_count() const {
  return impl_->instances.size();
}

}  // namespace engine
