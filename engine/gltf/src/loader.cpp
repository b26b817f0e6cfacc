/*
 * Turns a glTF document held in memory into labeled assets, with flattened scenes that are ready
 * to spawn. load_gltf drives it: the bytes are parsed into a tinygltf model, the node graph is
 * checked, and then images, materials, meshes, skins, nodes, animations and scenes are converted
 * in that order. The order matters, because later steps index the handle lists that earlier ones
 * put into the shared Gltf document. Accessor data is read through view_accessor, which checks
 * bounds before a byte is touched. A fault that makes the document contradict itself fails the
 * load, while a primitive, channel or image that merely cannot be used is left out with a warning
 * or an empty handle.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <tiny_gltf.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "engine/asset/png.hpp"
#include "engine/asset/server.hpp"
#include "engine/gltf/gltf.hpp"

namespace engine {

// The product applies scale first, then rotation, then translation to a point, which is the order
// glTF prescribes for node properties.
glm::mat4 NodeTransform::matrix() const {
  return glm::translate(glm::mat4(1.0f), translation) * glm::mat4_cast(rotation) *
         glm::scale(glm::mat4(1.0f), scale);
}

// Scale comes from the column lengths, and rotation from the columns after that scale is divided
// out. NodeTransform has no place for shear, so a sheared matrix does not come back unchanged from
// matrix().
NodeTransform NodeTransform::from_matrix(const glm::mat4& m) {
  NodeTransform t;
  t.translation = glm::vec3(m[3]);
  glm::vec3 c0(m[0]), c1(m[1]), c2(m[2]);
  float sx = glm::length(c0), sy = glm::length(c1), sz = glm::length(c2);
  // Lengths are never negative, so a mirrored matrix would leave a reflection in the columns,
  // which no quaternion can hold. Flipping one axis cures that whichever axis was mirrored: a
  // scale of (2, -3, 4) becomes (-2, 3, 4) with a half turn about z, which is the same matrix.
  if (glm::determinant(glm::mat3(m)) < 0.0f) sx = -sx;
  t.scale = {sx, sy, sz};
  // A zero scale would mean dividing by zero below, so the rotation stays at identity while
  // translation and scale are kept.
  if (sx == 0.0f || sy == 0.0f || sz == 0.0f) return t;
  glm::mat3 r(c0 / sx, c1 / sy, c2 / sz);
  t.rotation = glm::normalize(glm::quat_cast(r));
  return t;
}

// load_animations and flatten_scene both build their target ids from this name, and a curve finds
// its node only while the two agree. Nodes that share a name therefore share a target, while a
// nameless node 7 gets "node#7".
std::string animation_target_name(const std::string& node_name, std::size_t node_index) {
  return node_name.empty() ? "node#" + std::to_string(node_index) : node_name;
}

std::string gltf_scene_label(std::size_t i) {
  return "Scene" + std::to_string(i);
}
std::string gltf_animation_label(std::size_t i) {
  return "Animation" + std::to_string(i);
}

namespace {

// A checked window onto an accessor's bytes.
struct AccessorView {
  // Points into the model's own buffer data, so a view must not outlive the model or a change to
  // its buffers.
  const std::uint8_t* base = nullptr;
  std::size_t count = 0;
  // Bytes from one element to the next; at least the size of an element, and larger when
  // attributes are interleaved.
  std::size_t stride = 0;
  int component_type = 0;
  int components = 0;
  bool normalized = false;
};

// Follows the accessor to its buffer view and on to its buffer, checking each index before using
// it. On failure it returns nothing and puts the reason in `why`; on success `why` is left as it
// was.
std::optional<AccessorView> view_accessor(const tinygltf::Model& m, int index, std::string& why) {
  if (index < 0 || static_cast<std::size_t>(index) >= m.accessors.size()) {
    why = "accessor out of range";
    return std::nullopt;
  }
  const auto& acc = m.accessors[index];
  if (acc.sparse.isSparse) {
    why = "sparse accessors are not supported";
    return std::nullopt;
  }
  if (acc.bufferView < 0 || static_cast<std::size_t>(acc.bufferView) >= m.bufferViews.size()) {
    why = "accessor without a valid buffer view";
    return std::nullopt;
  }
  const auto& bv = m.bufferViews[acc.bufferView];
  if (bv.buffer < 0 || static_cast<std::size_t>(bv.buffer) >= m.buffers.size()) {
    why = "buffer view without a valid buffer";
    return std::nullopt;
  }
  const auto& buf = m.buffers[bv.buffer].data;
  int comp_size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(acc.componentType));
  int comps = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(acc.type));
  if (comp_size <= 0 || comps <= 0) {
    why = "accessor of unknown type";
    return std::nullopt;
  }
  const std::uint64_t elem = static_cast<std::uint64_t>(comp_size) * comps;
  // A byteStride of zero means tightly packed elements, so the stride falls back to the element
  // size, for example 12 bytes for a vec3 of floats.
  const std::uint64_t stride = bv.byteStride ? bv.byteStride : elem;
  const std::uint64_t view_end = static_cast<std::uint64_t>(bv.byteOffset) + bv.byteLength;
  if (stride < elem || view_end > buf.size() || bv.byteOffset > buf.size()) {
    why = "buffer view outside its buffer";
    return std::nullopt;
  }
  const std::uint64_t start = static_cast<std::uint64_t>(bv.byteOffset) + acc.byteOffset;
  AccessorView v;
  v.count = acc.count;
  if (acc.count > 0) {
    // Keeps the product in the next step from wrapping around 64 bits, since a wrapped end could
    // be small enough to pass the bounds check.
    if (acc.count > (std::numeric_limits<std::uint64_t>::max() / 2) / stride) {
      why = "accessor too large";
      return std::nullopt;
    }
    // The last element needs only its own bytes, not a full stride. With start 0, stride 16,
    // 12-byte elements and a count of 3, the end is 16 * 2 + 12 = 44 rather than 48. The
    // subtraction needs a count above zero, hence the enclosing test.
    const std::uint64_t end = start + stride * (acc.count - 1) + elem;
    if (end > view_end) {
      why = "accessor reads past its buffer view";
      return std::nullopt;
    }
  }
  v.base = buf.data() + start;
  v.stride = stride;
  v.component_type = acc.componentType;
  v.components = comps;
  v.normalized = acc.normalized;
  return v;
}

// Values of more than one byte are copied with memcpy because an offset into a byte buffer need
// not be aligned for the type. Normalized integers map to 0..1 or -1..1; 32-bit integers ignore
// the flag, and a float cannot hold all of them exactly above 2^24. An unknown type reads as 0.
float read_component(const std::uint8_t* p, int type, bool normalized) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return normalized ? p[0] / 255.0f : p[0];
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      auto v = static_cast<std::int8_t>(p[0]);
      // The signed range has one more negative step than positive: -128 / 127 is about -1.008, so
      // it is clamped to -1. The 16-bit case below does the same for -32768.
      return normalized ? std::max(v / 127.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? v / 65535.0f : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      std::int16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? std::max(v / 32767.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return static_cast<float>(v);
    }
    default:
      return 0.0f;
  }
}

// Only unsigned types are read. Any other type yields the largest 32-bit value as a marker, which
// read_uints tells apart from a genuine value by looking at the component type.
std::uint32_t read_uint(const std::uint8_t* p, int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return p[0];
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default:
      return std::numeric_limits<std::uint32_t>::max();
  }
}

// Reads N floats per element (missing components padded with `pad`), when the accessor has between
// min_comps and N components.
template <int N>
std::optional<std::vector<glm::vec<N, float>>> read_floats(const tinygltf::Model& m, int index,
                                                           int min_comps, std::string& why,
                                                           float pad = 0.0f) {
  auto v = view_accessor(m, index, why);
  if (!v) return std::nullopt;
  if (v->components < min_comps || v->components > N) {
    why = "attribute has the wrong number of components";
    return std::nullopt;
  }
  int comp_size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(v->component_type));
  // Every component starts as `pad`, and the loop overwrites only those the accessor has. A
  // three-component colour read with N = 4 and pad 1 thus gets an alpha of 1.
  std::vector<glm::vec<N, float>> out(v->count, glm::vec<N, float>(pad));
  for (std::size_t i = 0; i < v->count; ++i) {
    const std::uint8_t* p = v->base + i * v->stride;
    for (int c = 0; c < v->components; ++c)
      out[i][c] = read_component(p + c * comp_size, v->component_type, v->normalized);
  }
  return out;
}

// Returns one flat list, `comps` values per element: component c of element k is at k * comps + c.
// The component count must match exactly, unlike in read_floats, since nothing is padded here.
std::optional<std::vector<std::uint32_t>> read_uints(const tinygltf::Model& m, int index, int comps,
                                                     std::string& why) {
  auto v = view_accessor(m, index, why);
  if (!v) return std::nullopt;
  if (v->components != comps || v->component_type == TINYGLTF_COMPONENT_TYPE_FLOAT) {
    why = "integer attribute of the wrong type";
    return std::nullopt;
  }
  int comp_size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(v->component_type));
  std::vector<std::uint32_t> out;
  out.reserve(v->count * comps);
  for (std::size_t i = 0; i < v->count; ++i) {
    const std::uint8_t* p = v->base + i * v->stride;
    for (int c = 0; c < comps; ++c) {
      auto x = read_uint(p + c * comp_size, v->component_type);
      // The marker from read_uint is an error only for types that cannot hold that value. In an
      // UNSIGNED_INT accessor it is ordinary data and passes through; build_mesh range-checks
      // indices and joints afterwards.
      if (x == std::numeric_limits<std::uint32_t>::max() &&
          v->component_type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
        why = "integer attribute of the wrong type";
        return std::nullopt;
      }
      out.push_back(x);
    }
  }
  return out;
}

// `broken` is set when the primitive contradicts itself (an attribute of another vertex count, an
// index past the last vertex): such a document is refused whole rather than drawn in part.
std::optional<Mesh> build_mesh(const tinygltf::Model& m, const tinygltf::Primitive& prim,
                               std::string& why, bool& broken) {
  // tinygltf uses -1 for a mode that was not given, and the glTF default is triangles.
  if (prim.mode != -1 && prim.mode != TINYGLTF_MODE_TRIANGLES) {
    why = "only triangle lists are drawn";
    return std::nullopt;
  }
  auto attr = [&](const char* name) -> int {
    auto it = prim.attributes.find(name);
    return it == prim.attributes.end() ? -1 : it->second;
  };
  int pos_i = attr("POSITION");
  if (pos_i < 0) {
    why = "primitive without positions";
    return std::nullopt;
  }
  auto positions = read_floats<3>(m, pos_i, 3, why);
  if (!positions) return std::nullopt;
  const std::size_t n = positions->size();
  // Covers every attribute whose accessor exists, including those this loader does not otherwise
  // read. An accessor index out of range is passed over here, and for an optional attribute the
  // later read then fails and the attribute is dropped.
  for (const auto& [name, index] : prim.attributes) {
    if (index >= 0 && static_cast<std::size_t>(index) < m.accessors.size() &&
        m.accessors[static_cast<std::size_t>(index)].count != n) {
      why = "attribute " + name + " has " +
            std::to_string(m.accessors[static_cast<std::size_t>(index)].count) + " values for " +
            std::to_string(n) + " vertices";
      broken = true;
      return std::nullopt;
    }
  }
  Mesh mesh;
  // Takes the reasons for optional attributes that cannot be read. The mesh is still built without
  // them, so they must not end up in `why`, which explains a refused primitive.
  std::string ignored;
  if (int i = attr("NORMAL"); i >= 0) {
    if (auto v = read_floats<3>(m, i, 3, ignored); v && v->size() == n)
      mesh.set_normals(std::move(*v));
  }
  if (int i = attr("TEXCOORD_0"); i >= 0) {
    if (auto v = read_floats<2>(m, i, 2, ignored); v && v->size() == n) mesh.set_uv0(std::move(*v));
  }
  if (int i = attr("COLOR_0"); i >= 0) {
    if (auto v = read_floats<4>(m, i, 3, ignored, 1.0f); v && v->size() == n)
      mesh.set_colors(std::move(*v));
  }
  // Joints and weights mean something only together, so the mesh gets both or neither.
  int ji = attr("JOINTS_0"), wi = attr("WEIGHTS_0");
  if (ji >= 0 && wi >= 0) {
    auto joints = read_uints(m, ji, 4, ignored);
    auto weights = read_floats<4>(m, wi, 4, ignored);
    if (joints && weights && joints->size() == n * 4 && weights->size() == n) {
      std::vector<glm::u16vec4> idx(n);
      bool ok = true;
      for (std::size_t k = 0; k < n && ok; ++k) {
        for (int c = 0; c < 4; ++c) {
          auto j = (*joints)[k * 4 + c];
          // Joint numbers are stored in 16 bits. One that does not fit, such as 65536, would be
          // cut to 0 and bind the vertex to the wrong joint, so the mesh goes without skinning
          // data instead.
          if (j > 0xffff) ok = false;
          idx[k][c] = static_cast<std::uint16_t>(j);
        }
      }
      if (ok) mesh.set_joints(std::move(idx), std::move(*weights));
    }
  }
  if (prim.indices >= 0) {
    auto idx = read_uints(m, prim.indices, 1, why);
    if (!idx) return std::nullopt;
    if (idx->size() % 3 != 0) {
      why = "index count is not a multiple of three";
      return std::nullopt;
    }
    // Valid indices run from 0 to n - 1. An index past that would make a consumer of the mesh read
    // beyond its vertices, so it sets `broken` and load_meshes then fails the document.
    for (auto i : *idx) {
      if (i >= n) {
        why = "index " + std::to_string(i) + " past the last vertex (" + std::to_string(n) +
              " vertices)";
        broken = true;
        return std::nullopt;
      }
    }
    mesh.set_indices(std::move(*idx));
  } else if (n % 3 != 0) {
    why = "vertex count is not a multiple of three";
    return std::nullopt;
  }
  mesh.set_positions(std::move(*positions));
  return mesh;
}

// Starts from a linear sampler and changes only what the file states, so an unset or unknown
// filter keeps the linear setting. A missing sampler yields a default ImageSampler.
ImageSampler convert_sampler(const tinygltf::Model& m, int sampler_index) {
  if (sampler_index < 0 || static_cast<std::size_t>(sampler_index) >= m.samplers.size()) return {};
  const auto& s = m.samplers[sampler_index];
  auto wrap = [](int w) {
    switch (w) {
      case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE:
        return AddressMode::ClampToEdge;
      case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT:
        return AddressMode::MirrorRepeat;
      default:
        return AddressMode::Repeat;
    }
  };
  ImageSamplerDescriptor d = ImageSamplerDescriptor::linear();
  d.address_mode_u = wrap(s.wrapS);
  d.address_mode_v = wrap(s.wrapT);
  if (s.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST) d.mag_filter = FilterMode::Nearest;
  switch (s.minFilter) {
    case TINYGLTF_TEXTURE_FILTER_NEAREST:
    case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
      d.min_filter = FilterMode::Nearest;
      d.mipmap_filter = FilterMode::Nearest;
      break;
    // The first part of these constants is the filter within a level and the second the filter
    // between levels. Only the nearest half is written here and in the next case; the other half
    // keeps the value from linear().
    case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR:
      d.min_filter = FilterMode::Nearest;
      break;
    case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
      d.mipmap_filter = FilterMode::Nearest;
      break;
    default:
      break;
  }
  return ImageSampler::custom(d);
}

// Covers factor arrays that are absent or too short. Base colour falls back to 1 per channel,
// which leaves a texture unchanged, and emissive to 0, which means no glow.
double factor(const std::vector<double>& v, std::size_t i, double fallback) {
  return i < v.size() ? v[i] : fallback;
}

// `texture` maps a glTF texture index to an image handle. It is called even when the material has
// no texture: the index is then -1 and the handle comes back invalid.
StandardMaterial convert_material(const tinygltf::Material& mat,
                                  const std::function<Handle<Image>(int)>& texture) {
  StandardMaterial out;
  const auto& pbr = mat.pbrMetallicRoughness;
  // glTF factors are linear; our base colour is kept in sRGB.
  out.base_color = Color::linear(
      float(factor(pbr.baseColorFactor, 0, 1)), float(factor(pbr.baseColorFactor, 1, 1)),
      float(factor(pbr.baseColorFactor, 2, 1)), float(factor(pbr.baseColorFactor, 3, 1)));
  out.base_color_texture = texture(pbr.baseColorTexture.index);
  out.metallic = float(pbr.metallicFactor);
  out.perceptual_roughness = float(pbr.roughnessFactor);
  out.emissive = {float(factor(mat.emissiveFactor, 0, 0)), float(factor(mat.emissiveFactor, 1, 0)),
                  float(factor(mat.emissiveFactor, 2, 0)), 1.0f};
  // OPAQUE and unknown modes match neither branch and keep the default alpha mode of
  // StandardMaterial.
  if (mat.alphaMode == "MASK") {
    out.alpha_mode = AlphaMode::mask(float(mat.alphaCutoff));
  } else if (mat.alphaMode == "BLEND") {
    out.alpha_mode = AlphaMode::blend();
  }
  out.cull_mode = mat.doubleSided ? CullMode::None : CullMode::Back;
  out.unlit = mat.extensions.count("KHR_materials_unlit") != 0;
  return out;
}

// Decodes embedded images ourselves: PNG only, always RGBA8. An image that does not decode is left
// empty (its material draws without texture) instead of failing the whole document.
bool load_image_data(tinygltf::Image* image, const int, std::string*, std::string* warn, int, int,
                     const unsigned char* bytes, int size, void*) {
  std::string why;
  auto img =
      decode_png(std::span<const std::uint8_t>(bytes, size > 0 ? std::size_t(size) : 0), &why);
  if (!img) {
    if (warn) *warn += "image '" + image->name + "' not decoded: " + why + "\n";
    // Returning true tells tinygltf to carry on. The pixel vector stays empty, and that is how
    // load_images later recognises an image it must skip.
    return true;
  }
  image->width = int(img->width);
  image->height = int(img->height);
  // Four components of 8 bits describe the RGBA8 output of decode_png; load_images relies on the
  // same four bytes per pixel when it checks the size.
  image->component = 4;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  image->image = std::move(img->pixels);
  return true;
}

// Together with refuse_exists this gives tinygltf a file system in which nothing can be found or
// read, which keeps loading confined to the bytes passed in.
bool refuse_read(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
  if (err) *err += "external file '" + path + "' is not read\n";
  return false;
}
bool refuse_exists(const std::string&, void*) {
  return false;
}
std::string keep_path(const std::string& p, void*) {
  return p;
}
bool refuse_write(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
  return false;
}

// The sign test comes first because glTF indices are ints with -1 for "none", and casting that to
// size_t would give a huge number.
bool in_range(int i, std::size_t n) {
  return i >= 0 && static_cast<std::size_t>(i) < n;
}

// A full matrix takes precedence over separate properties. A property whose array does not have
// the expected length keeps its identity default.
NodeTransform node_transform(const tinygltf::Node& n) {
  if (n.matrix.size() == 16) {
    glm::mat4 mat;
    // glTF and glm both store matrices column by column, so the 16 values are copied in order
    // without a transpose.
    for (int k = 0; k < 16; ++k) glm::value_ptr(mat)[k] = float(n.matrix[k]);
    return NodeTransform::from_matrix(mat);
  }
  NodeTransform t;
  if (n.translation.size() == 3)
    t.translation = {float(n.translation[0]), float(n.translation[1]), float(n.translation[2])};
  // glTF stores a quaternion as x, y, z, w while this glm constructor takes w first. The file's
  // [0, 0, 0, 1] therefore becomes quat(1, 0, 0, 0), the identity.
  if (n.rotation.size() == 4)
    t.rotation = glm::normalize(glm::quat(float(n.rotation[3]), float(n.rotation[0]),
                                          float(n.rotation[1]), float(n.rotation[2])));
  if (n.scale.size() == 3) t.scale = {float(n.scale[0]), float(n.scale[1]), float(n.scale[2])};
  return t;
}

// Reads a binary or text document; external files are never opened.
bool parse_document(LoadContext& ctx, std::span<const std::uint8_t> bytes, tinygltf::Model& m,
                    std::string& error) {
  tinygltf::TinyGLTF reader;
  reader.SetImageLoader(&load_image_data, nullptr);
  reader.SetFsCallbacks(
      tinygltf::FsCallbacks{&refuse_exists, &keep_path, &refuse_read, &refuse_write, nullptr});
  std::string err, warn;
  bool ok;
  // tinygltf takes the length as an unsigned int, so a larger size would be cut short by the casts
  // below.
  if (bytes.size() > std::numeric_limits<unsigned int>::max()) {
    error = "file too large";
    return false;
  }
  // The content decides between binary and text, not the file extension. The length test must come
  // first so that memcmp does not read past a very short file.
  const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
  if (binary) {
    ok = reader.LoadBinaryFromMemory(&m, &err, &warn, bytes.data(),
                                     static_cast<unsigned int>(bytes.size()), "");
  } else {
    std::string text(bytes.begin(), bytes.end());
    ok = reader.LoadASCIIFromString(&m, &err, &warn, text.data(),
                                    static_cast<unsigned int>(text.size()), "");
  }
  if (!ok) {
    error = "broken glTF: " + (err.empty() ? std::string("unreadable") : err);
    while (!error.empty() && error.back() == '\n') error.pop_back();
    return false;
  }
  if (!warn.empty()) {
    while (!warn.empty() && warn.back() == '\n') warn.pop_back();
    ctx.warn(warn);
  }
  return true;
}

// Images, with the sampler of the first texture that uses each; an unusable image has no handle.
std::vector<Handle<Image>> load_images(LoadContext& ctx, tinygltf::Model& m, Gltf& doc) {
  // Runs parallel to m.images, with an invalid handle for an unusable image, because
  // load_materials looks images up by glTF index. doc.images receives only the usable ones, so its
  // positions can differ.
  std::vector<Handle<Image>> image_handles(m.images.size());
  std::vector<int> image_sampler(m.images.size(), -1);
  for (const auto& tex : m.textures) {
    // The sampler is part of the image asset here, so textures that share an image share one
    // sampler. The slot counts as open while it is negative, so a texture without a sampler leaves
    // the choice to a later one.
    if (in_range(tex.source, m.images.size()) && image_sampler[tex.source] < 0)
      image_sampler[tex.source] = tex.sampler;
  }
  for (std::size_t i = 0; i < m.images.size(); ++i) {
    auto& src = m.images[i];
    if (src.image.empty() || src.width <= 0 || src.height <= 0 ||
        src.image.size() != std::size_t(src.width) * std::size_t(src.height) * 4) {
      continue;
    }
    Image img;
    img.width = std::uint32_t(src.width);
    img.height = std::uint32_t(src.height);
    // Moves the pixels out of the model to avoid a copy, which is why the model is not const here.
    // After this the model's image is empty.
    img.pixels = std::move(src.image);
    img.sampler = convert_sampler(m, image_sampler[i]);
    image_handles[i] = ctx.add_labeled("Image" + std::to_string(i), std::move(img));
    doc.images.push_back(image_handles[i]);
  }
  return image_handles;
}

void load_materials(LoadContext& ctx, const tinygltf::Model& m,
                    const std::vector<Handle<Image>>& image_handles, Gltf& doc) {
  auto texture = [&](int tex_index) -> Handle<Image> {
    // Material slots without a texture arrive as -1 and get an invalid handle, as do textures
    // whose source is missing or whose image could not be used.
    if (!in_range(tex_index, m.textures.size())) return {};
    int src = m.textures[tex_index].source;
    return in_range(src, image_handles.size()) ? image_handles[src] : Handle<Image>{};
  };
  for (std::size_t i = 0; i < m.materials.size(); ++i) {
    auto h =
        ctx.add_labeled("Material" + std::to_string(i), convert_material(m.materials[i], texture));
    // One handle is added per glTF material without gaps, so doc.materials can be indexed by glTF
    // material number, as load_meshes and attach_primitives do.
    doc.materials.push_back(h);
    // emplace keeps the existing entry, so when names repeat the first material holds the name and
    // the others are reached by index. The other named maps work the same way.
    if (!m.materials[i].name.empty()) doc.named_materials.emplace(m.materials[i].name, h);
  }
}

// Per mesh, per primitive: its mesh asset, or nothing when the primitive was left out.
using PrimitiveHandles = std::vector<std::vector<std::optional<Handle<Mesh>>>>;

// None, with `error` set, when a primitive breaks the document.
std::optional<PrimitiveHandles> load_meshes(LoadContext& ctx, const tinygltf::Model& m, Gltf& doc,
                                            std::string& error) {
  PrimitiveHandles prim_handles(m.meshes.size());
  for (std::size_t i = 0; i < m.meshes.size(); ++i) {
    // Sized for all primitives up front, so that one left out is an empty slot and
    // attach_primitives can still index by glTF primitive number.
    prim_handles[i].resize(m.meshes[i].primitives.size());
    GltfMesh gm;
    gm.index = i;
    gm.name = m.meshes[i].name;
    for (std::size_t j = 0; j < m.meshes[i].primitives.size(); ++j) {
      const auto& prim = m.meshes[i].primitives[j];
      std::string why;
      bool broken = false;
      auto mesh = build_mesh(m, prim, why, broken);
      if (broken) {
        error = "mesh " + std::to_string(i) + " primitive " + std::to_string(j) + ": " + why;
        return std::nullopt;
      }
      if (!mesh) {
        ctx.warn("mesh " + std::to_string(i) + " primitive " + std::to_string(j) +
                 " left out: " + why);
        continue;
      }
      GltfPrimitive gp;
      // Keeps the glTF number, which can differ from the position in gm.primitives. If primitive 1
      // of three is left out, the list has two entries with indices 0 and 2, matching the labels
      // Primitive0 and Primitive2.
      gp.index = j;
      gp.mesh = ctx.add_labeled("Mesh" + std::to_string(i) + "/Primitive" + std::to_string(j),
                                std::move(*mesh));
      prim_handles[i][j] = gp.mesh;
      if (in_range(prim.material, m.materials.size())) {
        gp.material = doc.materials[prim.material];
        gp.material_name = m.materials[prim.material].name;
      }
      gm.primitives.push_back(std::move(gp));
    }
    // The mesh is added even when all its primitives were left out, so that doc.meshes stays
    // aligned with glTF mesh numbers for load_nodes.
    auto h = ctx.add_labeled("Mesh" + std::to_string(i), std::move(gm));
    doc.meshes.push_back(h);
    if (!m.meshes[i].name.empty()) doc.named_meshes.emplace(m.meshes[i].name, h);
  }
  return prim_handles;
}

// Skins; returns each skin's inverse bind matrices, identity when absent or short.
std::vector<std::vector<glm::mat4>> load_skins(LoadContext& ctx, const tinygltf::Model& m,
                                               Gltf& doc) {
  std::vector<std::vector<glm::mat4>> skin_ibms(m.skins.size());
  for (std::size_t s = 0; s < m.skins.size(); ++s) {
    const auto& sk = m.skins[s];
    // Starts with identity for every joint; the loop below overwrites as many as the accessor
    // holds, so a short accessor leaves the remaining joints at identity.
    skin_ibms[s].assign(sk.joints.size(), glm::mat4(1.0f));
    if (sk.inverseBindMatrices >= 0) {
      std::string why;
      auto v = view_accessor(m, sk.inverseBindMatrices, why);
      if (v && v->components == 16 && v->component_type == TINYGLTF_COMPONENT_TYPE_FLOAT) {
        for (std::size_t j = 0; j < sk.joints.size() && j < v->count; ++j) {
          // 64 bytes are 16 floats, one column-major matrix in the layout glm uses. The check for
          // 16 float components above is what makes the raw copy valid.
          std::memcpy(glm::value_ptr(skin_ibms[s][j]), v->base + j * v->stride, 64);
        }
      } else {
        ctx.warn("skin " + std::to_string(s) + ": inverse bind matrices unreadable" +
                 (why.empty() ? "" : ": " + why));
      }
    }
    GltfSkin gs;
    gs.index = s;
    gs.name = sk.name;
    for (int j : sk.joints) {
      // Nodes are converted after skins, since they refer to skins by handle, so the node asset
      // does not exist yet. The id is obtained from its label, which must match the one load_nodes
      // uses.
      if (in_range(j, m.nodes.size()))
        gs.joints.push_back(ctx.labeled_handle<GltfNode>("Node" + std::to_string(j)).id());
    }
    gs.inverse_bind_matrices = skin_ibms[s];
    doc.skins.push_back(ctx.add_labeled("Skin" + std::to_string(s), std::move(gs)));
  }
  return skin_ibms;
}

// Needs doc.meshes and doc.skins already filled, because nodes pick their handles from them by
// index. Children are referred to by label, since a child may have a higher number than its parent
// and not be added yet.
void load_nodes(LoadContext& ctx, const tinygltf::Model& m, Gltf& doc) {
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    const auto& n = m.nodes[i];
    GltfNode gn;
    gn.index = i;
    gn.name = n.name;
    gn.transform = node_transform(n);
    for (int c : n.children) {
      if (in_range(c, m.nodes.size()))
        gn.children.push_back(ctx.labeled_handle<GltfNode>("Node" + std::to_string(c)));
    }
    if (in_range(n.mesh, doc.meshes.size())) gn.mesh = doc.meshes[n.mesh];
    if (in_range(n.skin, doc.skins.size())) gn.skin = doc.skins[n.skin];
    auto h = ctx.add_labeled("Node" + std::to_string(i), std::move(gn));
    doc.nodes.push_back(h);
    if (!n.name.empty()) doc.named_nodes.emplace(n.name, h);
  }
}

struct ChannelTarget {
  AnimatedProperty property;
  int components;
};

// What a channel moves; nothing for morph weights, which are not animated.
std::optional<ChannelTarget> channel_target(const std::string& path) {
  if (path == "translation") return ChannelTarget{AnimatedProperty::Translation, 3};
  if (path == "rotation") return ChannelTarget{AnimatedProperty::Rotation, 4};
  if (path == "scale") return ChannelTarget{AnimatedProperty::Scale, 3};
  return std::nullopt;
}

// One channel's keys as a curve; nothing, with the reason in `why`, when they cannot be read.
std::optional<VariableCurve> read_channel(const tinygltf::Model& m,
                                          const tinygltf::AnimationSampler& smp,
                                          ChannelTarget target, std::string& why) {
  VariableCurve curve;
  curve.property = target.property;
  // LINEAR is the glTF default, so a missing or unknown interpolation ends up there.
  curve.interpolation = smp.interpolation == "STEP"          ? Interpolation::Step
                        : smp.interpolation == "CUBICSPLINE" ? Interpolation::CubicSpline
                                                             : Interpolation::Linear;
  auto times = read_floats<1>(m, smp.input, 1, why);
  // Values are held as four floats whatever the property; for translation and scale the fourth is
  // padding. Normalized integer outputs are turned into floats by read_component on the way.
  auto values = read_floats<4>(m, smp.output, target.components, why, 0.0f);
  if (!times || !values) return std::nullopt;
  for (const auto& t : *times) curve.times.push_back(t.x);
  curve.values = std::move(*values);
  return curve;
}

// Animation clips; returns the nodes that some clip moves.
std::unordered_set<int> load_animations(LoadContext& ctx, const tinygltf::Model& m, Gltf& doc) {
  std::unordered_set<int> animated_nodes;
  for (std::size_t a = 0; a < m.animations.size(); ++a) {
    const auto& anim = m.animations[a];
    AnimationClip clip;
    for (const auto& ch : anim.channels) {
      // A channel without a usable node or sampler is passed over without a warning, as is one
      // whose path is not translated by channel_target.
      if (!in_range(ch.target_node, m.nodes.size()) || !in_range(ch.sampler, anim.samplers.size()))
        continue;
      const auto target = channel_target(ch.target_path);
      if (!target) continue;
      std::string why;
      auto curve = read_channel(m, anim.samplers[ch.sampler], *target, why);
      if (!curve) {
        ctx.warn("animation " + std::to_string(a) + ": channel left out: " + why);
        continue;
      }
      const auto& node = m.nodes[ch.target_node];
      if (!clip.add_curve_to_target(
              AnimationTargetId::from_name(animation_target_name(node.name, ch.target_node)),
              std::move(*curve))) {
        ctx.warn("animation " + std::to_string(a) + ": channel with mismatched keys left out");
        continue;
      }
      // Reached only once the clip has accepted the curve, so a node whose channels were all
      // dropped does not count as animated when attach_skins chooses the player node.
      animated_nodes.insert(ch.target_node);
    }
    auto h = ctx.add_labeled(gltf_animation_label(a), std::move(clip));
    doc.animations.push_back(h);
    if (!anim.name.empty()) doc.named_animations.emplace(anim.name, h);
  }
  return animated_nodes;
}

// A scene's node trees flattened for spawning, each node at most once even in a malformed file.
struct FlatScene {
  Scene scene;
  std::unordered_map<int, std::uint32_t> local;  // glTF node -> scene node
  std::vector<int> gltf_of;                      // scene node -> glTF node
  std::vector<std::uint32_t> root_of;            // scene node -> its root's scene node
};

// Walks each root depth first with an explicit stack, giving nodes scene indices in the order they
// are visited. A node is stored before its children are pushed, so a parent's index is always
// lower than its children's.
FlatScene flatten_scene(const tinygltf::Model& m, const tinygltf::Scene& src) {
  FlatScene flat;
  Scene& scene = flat.scene;
  for (int root : src.nodes) {
    // A root may be listed twice or already lie below an earlier root; either way it has been
    // placed and is skipped. If a child is listed as a root before its parent, it stays a root and
    // the parent does not get it as a child.
    if (!in_range(root, m.nodes.size()) || flat.local.count(root)) continue;
    std::vector<std::pair<int, std::optional<std::uint32_t>>> stack{{root, std::nullopt}};
    const auto root_local = static_cast<std::uint32_t>(scene.nodes.size());
    scene.roots.push_back(root_local);
    while (!stack.empty()) {
      auto [gi, parent] = stack.back();
      stack.pop_back();
      if (flat.local.count(gi)) continue;
      const auto& n = m.nodes[gi];
      const auto li = static_cast<std::uint32_t>(scene.nodes.size());
      flat.local[gi] = li;
      flat.gltf_of.push_back(gi);
      flat.root_of.push_back(root_local);
      SceneNode sn;
      sn.name = n.name;
      sn.target = AnimationTargetId::from_name(animation_target_name(n.name, gi));
      sn.transform = node_transform(n);
      sn.parent = parent;
      scene.nodes.push_back(std::move(sn));
      // The parent is reached by index rather than by a kept reference, because the push_back
      // above may have moved the whole vector.
      if (parent) scene.nodes[*parent].children.push_back(li);
      // The stack returns the last entry first, so children are pushed in reverse to be visited in
      // file order. With node 0 having children 1 and 2, and node 1 having child 3, the order is
      // 0, 1, 3, 2.
      for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
        if (in_range(*it, m.nodes.size()) && !flat.local.count(*it)) stack.push_back({*it, li});
      }
    }
  }
  return flat;
}

// Skins of the skinned mesh nodes, and the node the animation player goes on: the root holding the
// skeleton, else the root holding an animated node, else the first root.
void attach_skins(const tinygltf::Model& m, const std::vector<std::vector<glm::mat4>>& skin_ibms,
                  const std::unordered_set<int>& joint_nodes,
                  const std::unordered_set<int>& animated_nodes, FlatScene& flat) {
  Scene& scene = flat.scene;
  std::unordered_map<int, std::uint32_t> skin_local;
  std::optional<std::uint32_t> skeleton_root, animated_root;
  for (std::size_t li = 0; li < scene.nodes.size(); ++li) {
    int gi = flat.gltf_of[li];
    // joint_nodes covers the skins of the whole document, not only those used in this scene. Nodes
    // are scanned in scene order, so the first root with a joint below it wins.
    if (!skeleton_root && joint_nodes.count(gi)) skeleton_root = flat.root_of[li];
    if (!animated_root && animated_nodes.count(gi)) animated_root = flat.root_of[li];
    const auto& n = m.nodes[gi];
    if (in_range(n.skin, m.skins.size()) && in_range(n.mesh, m.meshes.size())) {
      // Each glTF skin is converted once per scene and shared by the nodes that use it. If two
      // nodes use skin 5 and it is the first skin met, both get scene skin 0.
      auto [it, fresh] = skin_local.emplace(n.skin, std::uint32_t(scene.skins.size()));
      if (fresh) {
        SceneSkin sk;
        for (int j : m.skins[n.skin].joints) {
          auto f = flat.local.find(j);
          // A joint outside this scene still takes up its place as an empty entry. Dropping it
          // would shift the later joints against their inverse bind matrices and against the joint
          // numbers stored in the vertices.
          sk.joints.push_back(f == flat.local.end() ? std::nullopt
                                                    : std::optional<std::uint32_t>(f->second));
        }
        sk.inverse_bind_matrices = skin_ibms[n.skin];
        scene.skins.push_back(std::move(sk));
      }
      scene.nodes[li].skin = it->second;
    }
  }
  // A scene without nodes has no roots, and player_node then stays empty.
  if (!scene.roots.empty())
    scene.player_node = skeleton_root   ? skeleton_root
                        : animated_root ? animated_root
                                        : scene.roots[0];
}

// Primitives that were left out have no mesh asset and are not spawned.
void attach_primitives(const tinygltf::Model& m, const PrimitiveHandles& prim_handles,
                       const Gltf& doc, FlatScene& flat) {
  // Nodes that use the same glTF mesh receive the same mesh handles, so instances share one asset.
  for (std::size_t li = 0; li < flat.scene.nodes.size(); ++li) {
    const auto& n = m.nodes[flat.gltf_of[li]];
    if (!in_range(n.mesh, m.meshes.size())) continue;
    const auto& src_mesh = m.meshes[n.mesh];
    for (std::size_t j = 0; j < src_mesh.primitives.size(); ++j) {
      if (!prim_handles[n.mesh][j]) continue;
      SceneNode::Primitive p;
      p.mesh = *prim_handles[n.mesh][j];
      int mat = src_mesh.primitives[j].material;
      if (in_range(mat, doc.materials.size())) {
        p.material = doc.materials[mat];
        p.material_name = m.materials[mat].name;
      }
      flat.scene.nodes[li].primitives.push_back(std::move(p));
    }
  }
}

// The node graph must be a forest: every child link in range, no node below two parents (or twice
// below one), no cycle. Walkers of the node tree (scenes, prop baking) rely on it to end.
bool check_node_forest(const tinygltf::Model& m, std::string& error) {
  const std::size_t n = m.nodes.size();
  // Set to 1 when a node is first named as a child. A second mention returns an error at once, so
  // the count cannot wrap.
  std::vector<std::uint8_t> has_parent(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    for (int c : m.nodes[i].children) {
      if (!in_range(c, n)) {
        error = "node " + std::to_string(i) + " has a child " + std::to_string(c) + " out of range";
        return false;
      }
      if (has_parent[static_cast<std::size_t>(c)]++ != 0) {
        error = "node " + std::to_string(c) + " has more than one parent";
        return false;
      }
    }
  }
  // With one parent at most, a node that no root reaches lies on a cycle.
  std::vector<std::size_t> stack;
  // The walk starts from the nodes without a parent, whether or not a scene lists them.
  for (std::size_t i = 0; i < n; ++i)
    if (!has_parent[i]) stack.push_back(i);
  std::size_t reached = 0;
  while (!stack.empty()) {
    const std::size_t i = stack.back();
    stack.pop_back();
    ++reached;
    for (int c : m.nodes[i].children) stack.push_back(static_cast<std::size_t>(c));
  }
  // No node has two parents, so the walk counts each node at most once and must end. With three
  // nodes where 1 and 2 are each other's child, only node 0 is a root, so 1 of 3 is reached and
  // the document is refused.
  if (reached != n) {
    error = "node links form a cycle";
    return false;
  }
  return true;
}

// Returns false with `error` set when the document cannot be parsed, its nodes do not form a
// forest, or a primitive contradicts itself. Other problems only reduce what is loaded.
bool load_gltf(LoadContext& ctx, std::span<const std::uint8_t> bytes, std::string& error) {
  tinygltf::Model m;
  if (!parse_document(ctx, bytes, m, error)) return false;
  // Comes before any conversion, so a malformed node graph is refused before assets are added.
  if (!check_node_forest(m, error)) return false;

  Gltf doc;
  const std::vector<Handle<Image>> image_handles = load_images(ctx, m, doc);
  load_materials(ctx, m, image_handles, doc);
  const std::optional<PrimitiveHandles> loaded_meshes = load_meshes(ctx, m, doc, error);
  if (!loaded_meshes) return false;
  const PrimitiveHandles& prim_handles = *loaded_meshes;
  const auto skin_ibms = load_skins(ctx, m, doc);
  load_nodes(ctx, m, doc);
  const std::unordered_set<int> animated_nodes = load_animations(ctx, m, doc);

  // Gathered once for all scenes. Numbers that match no node do no harm here, because the set is
  // only ever asked about nodes that are in a scene.
  std::unordered_set<int> joint_nodes;
  for (const auto& sk : m.skins)
    for (int j : sk.joints) joint_nodes.insert(j);
  for (std::size_t s = 0; s < m.scenes.size(); ++s) {
    FlatScene flat = flatten_scene(m, m.scenes[s]);
    attach_skins(m, skin_ibms, joint_nodes, animated_nodes, flat);
    attach_primitives(m, prim_handles, doc, flat);
    doc.scenes.push_back(ctx.add_labeled(gltf_scene_label(s), std::move(flat.scene)));
    if (!m.scenes[s].name.empty()) doc.named_scenes.emplace(m.scenes[s].name, doc.scenes.back());
  }
  // A file that names no default scene has -1 here, and default_scene then stays empty.
  if (in_range(m.defaultScene, doc.scenes.size())) doc.default_scene = doc.scenes[m.defaultScene];
  // Comes last because it moves the document away; the lists in it are used by the steps above
  // until then.
  ctx.set_root(std::move(doc));
  return true;
}

}  // namespace

// Both extensions share one loader, since parse_document tells the binary form from the text form
// by the first four bytes.
void register_gltf_loader(AssetServer& server) {
  server.register_loader({"glb", "gltf"}, &load_gltf);
}

}  // namespace engine
