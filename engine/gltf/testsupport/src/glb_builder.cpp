/*
 * Builds a glTF model in memory and serialises it as a binary GLB. The add functions append to one
 * tinygltf model and return the index of the new element, and later calls take those indices to
 * link nodes, meshes, skins and clips, so a thing must be added before it is referred to. Numeric
 * data and images are packed into a single shared buffer through add_view, with add_accessor
 * describing the typed arrays in it. On top of the builder, the free functions supply a ready
 * two-bone model and matching animation channels.
 */
#include "engine/gltf/testsupport/glb_builder.hpp"

#include <cstring>
#include <fstream>
#include <sstream>

#include <tiny_gltf.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/asset/png.hpp"

namespace engine::testsupport {

// Keeps the tinygltf types out of the public header.
struct GlbBuilder::Impl {
  tinygltf::Model model;

  // Appends raw bytes to the shared buffer and returns the index of a view on them. Zeros are
  // added first until the size is a multiple of 4, as glTF wants accessor data aligned to its
  // component size: after 6 bytes, two zeros follow and the view starts at 8. The offset must
  // therefore be read after the padding and before the insert. A target of 0 leaves the view
  // without a GPU buffer kind.
  int add_view(const void* data, std::size_t bytes, int target = 0) {
    auto& buf = model.buffers[0].data;
    while (buf.size() % 4) buf.push_back(0);
    tinygltf::BufferView bv;
    bv.buffer = 0;
    bv.byteOffset = buf.size();
    bv.byteLength = bytes;
    bv.target = target;
    const auto* p = static_cast<const std::uint8_t*>(data);
    buf.insert(buf.end(), p, p + bytes);
    model.bufferViews.push_back(bv);
    return int(model.bufferViews.size() - 1);
  }

  // Stores a tightly packed array in a view of its own. The byte length is count * components *
  // comp_bytes, so three float VEC3 take 3 * 3 * 4 = 36 bytes, and comp_bytes has to agree with
  // comp. Set minmax3 just for float VEC3 data, as the bounds loop reads three floats per element.
  int add_accessor(const void* data, std::size_t count, int type, int comp, std::size_t comp_bytes,
                   int target = 0, bool minmax3 = false) {
    int comps = tinygltf::GetNumComponentsInType(std::uint32_t(type));
    tinygltf::Accessor acc;
    acc.bufferView = add_view(data, count * comps * comp_bytes, target);
    acc.byteOffset = 0;
    acc.componentType = comp;
    acc.count = count;
    acc.type = type;
    if (minmax3 && count > 0) {
      const float* f = static_cast<const float*>(data);
      // The bounds start from the first element rather than from zero, so data lying wholly on one
      // side of the origin still gets tight limits.
      acc.minValues = {f[0], f[1], f[2]};
      acc.maxValues = {f[0], f[1], f[2]};
      for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) {
          acc.minValues[c] = std::min<double>(acc.minValues[c], f[i * 3 + c]);
          acc.maxValues[c] = std::max<double>(acc.maxValues[c], f[i * 3 + c]);
        }
    }
    model.accessors.push_back(acc);
    return int(model.accessors.size() - 1);
  }
};

GlbBuilder::GlbBuilder() : impl_(std::make_unique<Impl>()) {
  // add_view writes to buffers[0] without checking, so the buffer has to exist from the start.
  impl_->model.buffers.emplace_back();
  impl_->model.asset.version = "2.0";
  impl_->model.asset.generator = "quorvel tests";
}
// Defined here and not in the header, because unique_ptr needs the complete Impl to destroy it. A
// moved-from builder holds no Impl and must not be used until it is assigned again.
GlbBuilder::~GlbBuilder() = default;
GlbBuilder::GlbBuilder(GlbBuilder&&) noexcept = default;
GlbBuilder& GlbBuilder::operator=(GlbBuilder&&) noexcept = default;

int GlbBuilder::add_node(const std::string& name, glm::vec3 t, glm::quat r, glm::vec3 s) {
  tinygltf::Node n;
  n.name = name;
  // Parts equal to the glTF default are left out, and a reader fills them in. The rotation is
  // written as x, y, z, w, whereas the glm constructor takes w first.
  if (t != glm::vec3(0.0f)) n.translation = {t.x, t.y, t.z};
  if (r != glm::quat(1, 0, 0, 0)) n.rotation = {r.x, r.y, r.z, r.w};
  if (s != glm::vec3(1.0f)) n.scale = {s.x, s.y, s.z};
  impl_->model.nodes.push_back(n);
  return int(impl_->model.nodes.size() - 1);
}

// Both arguments are indices returned by add_node; they are not range-checked.
void GlbBuilder::add_child(int parent, int child) {
  impl_->model.nodes[parent].children.push_back(child);
}

int GlbBuilder::add_material(const std::string& name, glm::vec4 c, int texture) {
  tinygltf::Material m;
  m.name = name;
  m.pbrMetallicRoughness.baseColorFactor = {c.r, c.g, c.b, c.a};
  // An index of -1 means no texture, which is also the default argument.
  m.pbrMetallicRoughness.baseColorTexture.index = texture;
  impl_->model.materials.push_back(m);
  return int(impl_->model.materials.size() - 1);
}

// The PNG bytes go into the shared buffer as a plain view with no accessor. The texture then
// refers to the image, and the image to the view.
int GlbBuilder::add_texture(const Image& rgba) {
  auto png = encode_png(rgba);
  tinygltf::Image img;
  img.mimeType = "image/png";
  img.bufferView = impl_->add_view(png.data(), png.size());
  impl_->model.images.push_back(img);
  tinygltf::Texture tex;
  tex.source = int(impl_->model.images.size() - 1);
  impl_->model.textures.push_back(tex);
  return int(impl_->model.textures.size() - 1);
}

// Makes a mesh with a single triangle primitive. Positions are written unconditionally, while
// empty arrays leave their attribute out. Those present need one entry per position, as glTF
// requires equal counts within a primitive.
int GlbBuilder::add_mesh(const std::string& name, const MeshData& d, int material) {
  tinygltf::Primitive prim;
  prim.mode = TINYGLTF_MODE_TRIANGLES;
  prim.material = material;
  auto& I = *impl_;
  // Positions alone ask for min and max, which glTF requires for this attribute.
  prim.attributes["POSITION"] =
      I.add_accessor(d.positions.data(), d.positions.size(), TINYGLTF_TYPE_VEC3,
                     TINYGLTF_COMPONENT_TYPE_FLOAT, 4, TINYGLTF_TARGET_ARRAY_BUFFER, true);
  if (!d.normals.empty())
    prim.attributes["NORMAL"] =
        I.add_accessor(d.normals.data(), d.normals.size(), TINYGLTF_TYPE_VEC3,
                       TINYGLTF_COMPONENT_TYPE_FLOAT, 4, TINYGLTF_TARGET_ARRAY_BUFFER);
  if (!d.uvs.empty())
    prim.attributes["TEXCOORD_0"] =
        I.add_accessor(d.uvs.data(), d.uvs.size(), TINYGLTF_TYPE_VEC2,
                       TINYGLTF_COMPONENT_TYPE_FLOAT, 4, TINYGLTF_TARGET_ARRAY_BUFFER);
  if (!d.joints.empty())
    prim.attributes["JOINTS_0"] =
        I.add_accessor(d.joints.data(), d.joints.size(), TINYGLTF_TYPE_VEC4,
                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, 2, TINYGLTF_TARGET_ARRAY_BUFFER);
  if (!d.weights.empty())
    prim.attributes["WEIGHTS_0"] =
        I.add_accessor(d.weights.data(), d.weights.size(), TINYGLTF_TYPE_VEC4,
                       TINYGLTF_COMPONENT_TYPE_FLOAT, 4, TINYGLTF_TARGET_ARRAY_BUFFER);
  // Without indices the primitive has no index accessor, and its vertices are read as triangles in
  // order.
  if (!d.indices.empty())
    prim.indices = I.add_accessor(d.indices.data(), d.indices.size(), TINYGLTF_TYPE_SCALAR,
                                  TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, 4,
                                  TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
  tinygltf::Mesh mesh;
  mesh.name = name;
  mesh.primitives.push_back(prim);
  I.model.meshes.push_back(mesh);
  return int(I.model.meshes.size() - 1);
}

// Needs one inverse bind matrix per joint, in the same order. glm::mat4 is sixteen floats in
// column-major order, just the layout glTF uses, so the matrices are copied as they are.
int GlbBuilder::add_skin(const std::vector<int>& joints, const std::vector<glm::mat4>& ibms) {
  tinygltf::Skin skin;
  skin.joints = joints;
  skin.inverseBindMatrices = impl_->add_accessor(ibms.data(), ibms.size(), TINYGLTF_TYPE_MAT4,
                                                 TINYGLTF_COMPONENT_TYPE_FLOAT, 4);
  impl_->model.skins.push_back(skin);
  return int(impl_->model.skins.size() - 1);
}

// A skin of -1 leaves the mesh unskinned.
void GlbBuilder::set_mesh(int node, int mesh, int skin) {
  impl_->model.nodes[node].mesh = mesh;
  impl_->model.nodes[node].skin = skin;
}

int GlbBuilder::add_scene(const std::vector<int>& roots) {
  tinygltf::Scene s;
  s.nodes = roots;
  impl_->model.scenes.push_back(s);
  // tinygltf starts with a default scene of -1, so the first scene added becomes the default and
  // later ones do not change that.
  if (impl_->model.defaultScene < 0) impl_->model.defaultScene = 0;
  return int(impl_->model.scenes.size() - 1);
}

// Writes one sampler per channel, with its own time and value accessors, so channels may have
// different key times.
int GlbBuilder::add_animation(const std::string& name, const std::vector<ChannelData>& channels) {
  tinygltf::Animation anim;
  anim.name = name;
  for (const auto& ch : channels) {
    tinygltf::AnimationSampler smp;
    smp.input = impl_->add_accessor(ch.times.data(), ch.times.size(), TINYGLTF_TYPE_SCALAR,
                                    TINYGLTF_COMPONENT_TYPE_FLOAT, 4);
    // This reference is valid only until the output accessor is added below, since that push_back
    // may move the vector. The time bounds are therefore filled in first.
    auto& acc_in = impl_->model.accessors[smp.input];
    if (!ch.times.empty()) {
      // First and last key serve as the minimum and maximum that glTF requires here, so the times
      // must be in ascending order.
      acc_in.minValues = {ch.times.front()};
      acc_in.maxValues = {ch.times.back()};
    }
    const bool rot = ch.path == "rotation";
    // Values arrive as four floats but translation and scale are stored as three, so w is dropped
    // for them. Two translation keys become 6 floats, two rotation keys 8.
    std::vector<float> flat;
    for (const auto& v : ch.values) {
      flat.insert(flat.end(), {v.x, v.y, v.z});
      if (rot) flat.push_back(v.w);
    }
    smp.output = impl_->add_accessor(flat.data(), ch.values.size(),
                                     rot ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3,
                                     TINYGLTF_COMPONENT_TYPE_FLOAT, 4);
    smp.interpolation = ch.interpolation;
    anim.samplers.push_back(smp);
    tinygltf::AnimationChannel c;
    // Sampler indices count within this animation, not across the model.
    c.sampler = int(anim.samplers.size() - 1);
    c.target_node = ch.node;
    c.target_path = ch.path;
    anim.channels.push_back(c);
  }
  impl_->model.animations.push_back(anim);
  return int(impl_->model.animations.size() - 1);
}

std::vector<std::uint8_t> GlbBuilder::glb() const {
  tinygltf::TinyGLTF writer;
  std::ostringstream os;
  // The last two arguments turn off pretty printing and select the binary container.
  writer.WriteGltfSceneToStream(&impl_->model, os, false, true);
  auto s = os.str();
  return {s.begin(), s.end()};
}

void GlbBuilder::write(const std::filesystem::path& path) const {
  std::filesystem::create_directories(path.parent_path());
  auto bytes = glb();
  // The temporary stream closes at the end of the statement, so the file can be read as soon as
  // this returns.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Builds an open column standing on y = 0, without top or bottom faces. Its half width is a tenth
// of the height. For a height of 2 split at 1 the rings lie at y = 0, 1 and 2, with faces 0.2 from
// the axis. Faces do not share vertices, so each keeps a flat normal: 4 * 3 * 2 = 24 vertices and
// 48 indices.
MeshData skinned_column(float height, float split) {
  MeshData d;
  const float w = height * 0.1f;
  const float ys[3] = {0.0f, split, height};
  // Four vertical faces, each two quads high, so the middle ring can follow either joint.
  const glm::vec3 dirs[4] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
  for (int f = 0; f < 4; ++f) {
    glm::vec3 n = dirs[f];
    // Up cross normal points to the right when the face is seen from outside; for the normal +z it
    // is +x. Column 0 is thus the left edge and column 1 the right.
    glm::vec3 side = glm::cross(glm::vec3(0, 1, 0), n);
    auto base = std::uint32_t(d.positions.size());
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 2; ++col) {
        float s = col == 0 ? -1.0f : 1.0f;
        d.positions.push_back(n * w + side * (w * s) + glm::vec3(0, ys[row], 0));
        d.normals.push_back(n);
        d.uvs.push_back({float(col), 1.0f - ys[row] / height});
        // The bottom ring and the middle ring follow the first joint, the top ring the second.
        std::uint16_t joint = ys[row] <= split ? 0 : 1;
        d.joints.push_back({joint, 0, 0, 0});
        // The whole weight rests on one joint, so the bend comes from the quads stretched between
        // the middle and top rings.
        d.weights.push_back({1, 0, 0, 0});
      }
    }
    for (int row = 0; row < 2; ++row) {
      // With two vertices per row, the upper quad has its corners at base + 2, 3, 5 and 4. Taken
      // in this order, both triangles run counter-clockwise seen from outside, the front side in
      // glTF.
      std::uint32_t a = base + row * 2, b = a + 1, c = a + 3, e = a + 2;
      d.indices.insert(d.indices.end(), {a, b, c, a, c, e});
    }
  }
  return d;
}

// Node indices come out as Armature 0, first bone 1, second bone 2 and Body 3. Body is a sibling
// of the bones, so posing them does not move the mesh node itself.
GlbBuilder skinned_two_bone_model(const std::string& bone_a, const std::string& bone_b,
                                  float height, const std::string& material_name) {
  GlbBuilder b;
  int armature = b.add_node("Armature");
  int a = b.add_node(bone_a);
  int c = b.add_node(bone_b, {0, height / 2, 0});
  int body = b.add_node("Body");
  b.add_child(armature, a);
  b.add_child(a, c);
  b.add_child(armature, body);
  int mat = b.add_material(material_name, {0.8f, 0.3f, 0.2f, 1.0f});
  int mesh = b.add_mesh("BodyMesh", skinned_column(height, height / 2), mat);
  // Bind pose: bone_a at the origin, bone_b at half height.
  int skin =
      b.add_skin({a, c}, {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), {0, -height / 2, 0})});
  // The second inverse bind undoes that bone's rest position. With a height of 2, a top vertex at
  // y = 2 becomes 1 in bone space, and the resting bone puts it back at 2.
  b.set_mesh(body, mesh, skin);
  // Naming the root is enough, as the other nodes are reached through its children.
  b.add_scene({armature});
  return b;
}

// Gives both channels two keys, at 0 and at length, with the default linear interpolation. For
// angle 1, length 2 and lift 0.5, the pose at one second is half a radian and 0.25 in z. A
// positive angle tips the upper half towards -x.
std::vector<ChannelData> bend_channels(int bone_a_node, int bone_b_node, float angle, float length,
                                       float lift) {
  ChannelData rot;
  rot.node = bone_b_node;
  rot.path = "rotation";
  glm::quat q0(1, 0, 0, 0), q1 = glm::angleAxis(angle, glm::vec3(0, 0, 1));
  rot.times = {0.0f, length};
  // The components are spelled out one by one because the channel stores x, y, z, w.
  rot.values = {{q0.x, q0.y, q0.z, q0.w}, {q1.x, q1.y, q1.z, q1.w}};
  ChannelData move;
  move.node = bone_a_node;
  move.path = "translation";
  move.times = {0.0f, length};
  // The fourth component is padding that add_animation leaves out for translations.
  move.values = {{0, 0, 0, 0}, {0, 0, lift, 0}};
  return {rot, move};
}

}  // namespace engine::testsupport
