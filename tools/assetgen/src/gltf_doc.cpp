/*
 * Builds a glTF document step by step and serialises it as GLB. Raw data goes through add_view
 * into one growing byte buffer, add_accessor describes how to read it, and meshes, skins and
 * animations refer to accessors by index. The add functions for materials, meshes, nodes and skins
 * return indices that later calls take, so parts are added before whatever refers to them.
 * set_scene names the root nodes, and to_glb joins the model with the buffer at the end.
 */
#include "gltf_doc.hpp"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace assetgen {

namespace {
// Widens float bounds to the doubles that tinygltf stores for accessor limits.
std::vector<double> vec(std::initializer_list<float> v) {
  return std::vector<double>(v.begin(), v.end());
}
}  // namespace

// The document owns this raw pointer, which is why the class forbids copying: two copies would
// delete the same model.
GltfDoc::GltfDoc() : model_(new tinygltf::Model()) {
  model_->asset.version = "2.0";
  model_->asset.generator = "quorvel assetgen";
}

// Defined here because delete needs the complete tinygltf::Model, which the header only
// forward-declares.
GltfDoc::~GltfDoc() {
  delete model_;
}

// Pads the buffer to a multiple of four before appending, since glTF wants accessor data aligned
// to its component size and the widest component used here is four bytes. After 6 bytes of data,
// two zeros are added and the next view starts at offset 8.
int GltfDoc::add_view(const void* data, size_t bytes, int target) {
  while (bin_.size() % 4 != 0) bin_.push_back(0);
  tinygltf::BufferView v;
  v.buffer = 0;
  // Read after the padding and before the insert, so it points at the first byte of the new data.
  v.byteOffset = bin_.size();
  v.byteLength = bytes;
  v.target = target;
  const auto* p = static_cast<const uint8_t*>(data);
  bin_.insert(bin_.end(), p, p + bytes);
  model_->bufferViews.push_back(v);
  return static_cast<int>(model_->bufferViews.size() - 1);
}

// Each accessor covers its view from the start. Empty min and max mean no bounds; glTF requires
// them for vertex positions and animation key times, so those callers pass them.
int GltfDoc::add_accessor(int view, int component, int type, size_t count,
                          const std::vector<double>& min, const std::vector<double>& max) {
  tinygltf::Accessor a;
  a.bufferView = view;
  a.byteOffset = 0;
  a.componentType = component;
  a.type = type;
  a.count = count;
  a.minValues = min;
  a.maxValues = max;
  model_->accessors.push_back(a);
  return static_cast<int>(model_->accessors.size() - 1);
}

int GltfDoc::add_material(const MaterialDesc& d) {
  tinygltf::Material m;
  m.name = d.name;
  m.pbrMetallicRoughness.baseColorFactor = {d.color.r, d.color.g, d.color.b, d.color.a};
  // glTF colour factors are linear; the descriptions are written in sRGB.
  for (int i = 0; i < 3; ++i) {
    double c = m.pbrMetallicRoughness.baseColorFactor[static_cast<size_t>(i)];
    // The sRGB decoding curve, a straight line near black and a power above it: 0.5 becomes about
    // 0.214, while 0 and 1 stay as they are. The loop stops before alpha, which is not
    // gamma-encoded.
    c = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    m.pbrMetallicRoughness.baseColorFactor[static_cast<size_t>(i)] = static_cast<float>(c);
  }
  m.pbrMetallicRoughness.roughnessFactor = d.roughness;
  m.pbrMetallicRoughness.metallicFactor = d.metallic;
  m.emissiveFactor = {d.emissive.r, d.emissive.g, d.emissive.b};
  m.alphaMode = d.blend ? "BLEND" : "OPAQUE";
  m.doubleSided = d.double_sided;
  model_->materials.push_back(m);
  return static_cast<int>(model_->materials.size() - 1);
}

int GltfDoc::add_mesh(const std::string& name,
                      const std::vector<std::pair<const MeshData*, int>>& prims) {
  tinygltf::Mesh mesh;
  mesh.name = name;
  for (const auto& [data, material] : prims) {
    // Skipped entries add neither views nor a primitive, so primitive positions can differ from
    // positions in prims.
    if (data == nullptr || data->empty()) continue;
    const MeshData& d = *data;
    tinygltf::Primitive p;
    p.mode = TINYGLTF_MODE_TRIANGLES;
    p.material = material;
    // The bounds start inside out, so the first vertex replaces both corners.
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (const auto& v : d.positions) {
      lo = glm::min(lo, v);
      hi = glm::max(hi, v);
    }
    int pv = add_view(d.positions.data(), d.positions.size() * sizeof(glm::vec3),
                      TINYGLTF_TARGET_ARRAY_BUFFER);
    p.attributes["POSITION"] =
        add_accessor(pv, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, d.positions.size(),
                     vec({lo.x, lo.y, lo.z}), vec({hi.x, hi.y, hi.z}));
    int nv = add_view(d.normals.data(), d.normals.size() * sizeof(glm::vec3),
                      TINYGLTF_TARGET_ARRAY_BUFFER);
    p.attributes["NORMAL"] =
        add_accessor(nv, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, d.normals.size());
    int uv = add_view(d.uvs.data(), d.uvs.size() * sizeof(glm::vec2), TINYGLTF_TARGET_ARRAY_BUFFER);
    p.attributes["TEXCOORD_0"] =
        add_accessor(uv, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, d.uvs.size());
    // Joints and weights are written together or not at all, as glTF skinning needs both. Joint
    // values index the skin's joint list, not the document's nodes.
    if (d.skinned()) {
      int jv = add_view(d.joints.data(), d.joints.size() * sizeof(glm::u16vec4),
                        TINYGLTF_TARGET_ARRAY_BUFFER);
      p.attributes["JOINTS_0"] = add_accessor(jv, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                              TINYGLTF_TYPE_VEC4, d.joints.size());
      int wv = add_view(d.weights.data(), d.weights.size() * sizeof(glm::vec4),
                        TINYGLTF_TARGET_ARRAY_BUFFER);
      p.attributes["WEIGHTS_0"] =
          add_accessor(wv, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, d.weights.size());
    }
    int iv = add_view(d.indices.data(), d.indices.size() * sizeof(uint32_t),
                      TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    p.indices = add_accessor(iv, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR,
                             d.indices.size());
    mesh.primitives.push_back(p);
  }
  model_->meshes.push_back(mesh);
  return static_cast<int>(model_->meshes.size() - 1);
}

// Transform parts equal to the glTF defaults are left out of the node. A mesh or skin of -1 means
// the node has none.
int GltfDoc::add_node(const NodeDesc& d) {
  tinygltf::Node n;
  n.name = d.name;
  if (d.translation != glm::vec3(0))
    n.translation = {d.translation.x, d.translation.y, d.translation.z};
  // glm's constructor takes w first, so this is the identity, while glTF stores w last.
  if (d.rotation != glm::quat(1, 0, 0, 0))
    n.rotation = {d.rotation.x, d.rotation.y, d.rotation.z, d.rotation.w};
  if (d.scale != glm::vec3(1)) n.scale = {d.scale.x, d.scale.y, d.scale.z};
  n.mesh = d.mesh;
  n.skin = d.skin;
  model_->nodes.push_back(n);
  return static_cast<int>(model_->nodes.size() - 1);
}

// Both arguments are indices returned by add_node; the parent must already exist because its child
// list is changed at once.
void GltfDoc::add_child(int parent, int child) {
  model_->nodes[static_cast<size_t>(parent)].children.push_back(child);
}

int GltfDoc::node_count() const {
  return static_cast<int>(model_->nodes.size());
}

// Matrix i belongs to joint i, so both lists must have the same order and length.
int GltfDoc::add_skin(const std::string& name, const std::vector<int>& joints,
                      const std::vector<glm::mat4>& inverse_binds, int skeleton_root) {
  tinygltf::Skin s;
  s.name = name;
  s.joints = joints;
  s.skeleton = skeleton_root;
  // glm and glTF both store matrices column by column, so the bytes are copied unchanged. Target 0
  // marks data that is neither vertices nor indices.
  int v = add_view(inverse_binds.data(), inverse_binds.size() * sizeof(glm::mat4), 0);
  s.inverseBindMatrices =
      add_accessor(v, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, inverse_binds.size());
  model_->skins.push_back(s);
  return static_cast<int>(model_->skins.size() - 1);
}

int GltfDoc::add_animation(const std::string& name, const std::vector<Track>& tracks) {
  tinygltf::Animation a;
  a.name = name;
  for (const auto& t : tracks) {
    // The first and last keys serve as the minimum and maximum, which holds only if the times are
    // in ascending order.
    float t0 = t.times.empty() ? 0.0f : t.times.front();
    float t1 = t.times.empty() ? 0.0f : t.times.back();
    int tv = add_view(t.times.data(), t.times.size() * sizeof(float), 0);
    int in = add_accessor(tv, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, t.times.size(),
                          vec({t0}), vec({t1}));
    int out = -1;
    tinygltf::AnimationChannel c;
    c.target_node = t.node;
    if (t.path == Track::Path::Rotation) {
      // glTF wants x, y, z, w whatever glm's own storage order is.
      std::vector<glm::vec4> xyzw;
      for (const auto& q : t.quats) xyzw.emplace_back(q.x, q.y, q.z, q.w);
      int ov = add_view(xyzw.data(), xyzw.size() * sizeof(glm::vec4), 0);
      out = add_accessor(ov, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, xyzw.size());
      c.target_path = "rotation";
    } else {
      int ov = add_view(t.vec3s.data(), t.vec3s.size() * sizeof(glm::vec3), 0);
      out = add_accessor(ov, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, t.vec3s.size());
      // Translation and scale share vec3s, so a track fills either that list or quats, with one
      // value per key time.
      c.target_path = t.path == Track::Path::Translation ? "translation" : "scale";
    }
    tinygltf::AnimationSampler s;
    s.input = in;
    s.output = out;
    s.interpolation = "LINEAR";
    a.samplers.push_back(s);
    // Channels refer to samplers within their own animation, so the index restarts at 0 for each
    // clip.
    c.sampler = static_cast<int>(a.samplers.size() - 1);
    a.channels.push_back(c);
  }
  model_->animations.push_back(a);
  return static_cast<int>(model_->animations.size() - 1);
}

void GltfDoc::set_scene(const std::vector<int>& roots) {
  tinygltf::Scene s;
  s.name = "Scene";
  s.nodes = roots;
  // Assignment replaces the scene of an earlier call instead of adding a second one.
  model_->scenes = {s};
  model_->defaultScene = 0;
}

std::vector<uint8_t> GltfDoc::to_glb() const {
  // Working on a copy leaves the builder unchanged, so more can be added and to_glb called again.
  tinygltf::Model m = *model_;
  tinygltf::Buffer b;
  b.data = bin_;
  while (b.data.size() % 4 != 0) b.data.push_back(0);
  m.buffers = {b};
  std::ostringstream out;
  tinygltf::TinyGLTF writer;
  // The flags turn off pretty printing and select the binary container, which carries the buffer
  // in its own chunk.
  writer.WriteGltfSceneToStream(&m, out, false, true);
  const std::string s = out.str();
  return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace assetgen
