/*
 * Keeps keyed meshes, images, materials, instances, lights and cameras as Filament objects and
 * draws them, the debug lines and the ImGui overlay into a window or into images. Callers push
 * descriptions under a key. Each setter stores the description, then updates the engine object in
 * place or rebuilds it, so an instance may name a mesh or material that arrives later. All state
 * sits in one Impl, whose maps own the raw engine pointers, so users of an object must let go
 * before it is destroyed. render_frame uploads lines and UI first, draws image cameras before
 * window cameras, then queues pixel reads that finish through driver callbacks.
 */
#include "engine/render/render_backend.hpp"

#include "material_source.hpp"
#include "swap_interval.hpp"

#include <filament/Camera.h>
#include <filament/ColorGrading.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/IndirectLight.h>
#include <filament/LightManager.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderTarget.h>
#include <filament/RenderableManager.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/Skybox.h>
#include <filament/SwapChain.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <geometry/SurfaceOrientation.h>
#include <imgui.h>
#include <utils/EntityManager.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>

namespace engine {

using namespace filament;
using filament::math::float3;
using filament::math::float4;
using filament::math::mat4f;

namespace {

// Joint indices must stay below this, so 254 is the highest accepted, and set_instance cuts longer
// matrix lists to this length.
constexpr std::size_t kMaxBones = 255;

// Both libraries index as [column][row], so elements are copied straight across without a
// transpose.
mat4f to_mat4f(const glm::mat4& m) {
  mat4f r;
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) r[c][k] = m[c][k];
  return r;
}

// A malloc'd copy that the driver frees when it has consumed it.
template <typename T>
backend::PixelBufferDescriptor copy_pixels(const T* data, std::size_t count) {
  // The count is in elements of T, not pixels: one RGBA pixel held as bytes is passed as 4.
  const std::size_t bytes = sizeof(T) * count;
  // malloc(0) may return null, so an empty upload still gets a one-byte block that the callback
  // can free.
  void* mem = std::malloc(bytes == 0 ? 1 : bytes);
  if (bytes) std::memcpy(mem, data, bytes);
  return backend::PixelBufferDescriptor(mem, bytes, backend::PixelDataFormat::RGBA,
                                        backend::PixelDataType::UBYTE,
                                        [](void* p, size_t, void*) { std::free(p); });
}

// The untyped counterpart of copy_pixels for vertex and index data. Because the bytes are copied
// at once, callers may pass local vectors that die right after the call, while the driver reads
// the copy later.
template <typename T>
backend::BufferDescriptor copy_buffer(const T* data, std::size_t count) {
  const std::size_t bytes = sizeof(T) * count;
  void* mem = std::malloc(bytes == 0 ? 1 : bytes);
  if (bytes) std::memcpy(mem, data, bytes);
  return backend::BufferDescriptor(mem, bytes, [](void* p, size_t, void*) { std::free(p); });
}

// Clamping sits behind the switch rather than inside it, so a value outside the listed cases also
// clamps and the function always returns.
TextureSampler::WrapMode wrap(AddressMode m) {
  switch (m) {
    case AddressMode::Repeat:
      return TextureSampler::WrapMode::REPEAT;
    case AddressMode::MirrorRepeat:
      return TextureSampler::WrapMode::MIRRORED_REPEAT;
    case AddressMode::ClampToEdge:
      break;
  }
  return TextureSampler::WrapMode::CLAMP_TO_EDGE;
}

// Translates filter and wrap settings. With mipmaps on, the minifying filter reads between levels,
// which suits only a texture that has them; set_image replaces that filter when it built a single
// level.
TextureSampler make_sampler(const SamplerDesc& s) {
  TextureSampler ts;
  ts.setMagFilter(s.mag == FilterMode::Linear ? TextureSampler::MagFilter::LINEAR
                                              : TextureSampler::MagFilter::NEAREST);
  if (s.mipmaps) {
    ts.setMinFilter(s.min == FilterMode::Linear
                        ? TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR
                        : TextureSampler::MinFilter::NEAREST_MIPMAP_NEAREST);
  } else {
    ts.setMinFilter(s.min == FilterMode::Linear ? TextureSampler::MinFilter::LINEAR
                                                : TextureSampler::MinFilter::NEAREST);
  }
  ts.setWrapModeS(wrap(s.address_u));
  ts.setWrapModeT(wrap(s.address_v));
  return ts;
}

// Names the side that is discarded, not the one that is shown. Back-face culling is the fallback
// for values not listed.
MaterialInstance::CullingMode cull_mode(CullMode c) {
  switch (c) {
    case CullMode::Front:
      return MaterialInstance::CullingMode::FRONT;
    case CullMode::None:
      return MaterialInstance::CullingMode::NONE;
    case CullMode::Back:
      break;
  }
  return MaterialInstance::CullingMode::BACK;
}

// Converts the three channels one by one. The inner calls are qualified because the plain name
// would find this vec3 overload first and hide the scalar function.
glm::vec3 srgb_to_linear(glm::vec3 c) {
  return {engine::srgb_to_linear(c.x), engine::srgb_to_linear(c.y), engine::srgb_to_linear(c.z)};
}

// Same conversion, but handed back in Filament's vector type for its builders and setters.
float3 linear(glm::vec3 srgb) {
  const glm::vec3 l = srgb_to_linear(srgb);
  return {l.x, l.y, l.z};
}

// Length of a full mip chain down to 1x1. Or-ing the sides keeps the highest bit of the larger
// one, so counting bits gives the levels: 5x3 gives 7, three bits, hence 3 levels of width 5, 2
// and 1.
std::uint32_t mip_levels(std::uint32_t w, std::uint32_t h) {
  std::uint32_t levels = 1;
  while ((w | h) >> levels) ++levels;
  return levels;
}

}  // namespace

// Returns the reason rendering cannot start, or nothing. init asks this before it creates the
// engine, so a missing display becomes an error text for the caller.
std::optional<std::string> render_environment_problem(GraphicsBackend backend) {
  // Both backends start through X on Linux; without a display the engine exits the process.
  (void)backend;
  // Looks only at whether the variable has text; it does not try to connect to the display.
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0')
    return std::string("no X display (DISPLAY is not set)");
  return std::nullopt;
}

// Holds everything the backend owns. The maps hold plain pointers to engine objects, so copying a
// Mesh, Image or Mat copies handles and not resources; release goes through the destroy helpers,
// the remove functions or the destructor.
struct RenderBackend::Impl {
  // GPU side of one mesh. max_joint is the highest joint that carries weight, and an instance is
  // skinned only if its matrix list reaches past it.
  struct Mesh {
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    std::uint32_t index_count = 0;
    Box aabb;
    bool skinned = false;
    std::uint32_t max_joint = 0;
  };
  // A sampled image, a cube map or a render target. A non-null target marks the last kind, which
  // also owns a depth texture; cube maps are kept out of 2D material slots.
  struct Image {
    Texture* texture = nullptr;
    // Colour (sRGB) 2D images also keep their bytes as plain RGBA8: the UI overlay blends in
    // display space and must read those bytes as they are, while `texture` decodes them to linear
    // on sampling.
    Texture* ui_texture = nullptr;
    Texture* depth = nullptr;
    RenderTarget* target = nullptr;
    TextureSampler sampler;
    bool cube = false;
    std::uint32_t width = 0, height = 0;
  };
  // One material instance with the description it was filled from, so it can be filled again when
  // an image changes. A variant of 0 or more means desc applies; -1 means params and compiled
  // apply. The compiled pointer leads into the compiled map, whose nodes do not move and are not
  // erased before shutdown.
  struct Mat {
    MaterialInstance* mi = nullptr;
    int variant = -1;  // standard variant; -1 for custom materials
    StandardMaterialDesc desc;
    // Custom materials only.
    const void* compiled = nullptr;
    CustomMaterialParams params;
  };
  // Result of building one custom source, shared by the materials that use it. A failed build
  // stays here too, as a null material with its error text.
  struct Compiled {
    Material* material = nullptr;
    std::vector<detail::DeclaredParam> params;
    bool states_culling = false;
    std::string error;
  };
  // The entity lives as long as the key, while the renderable on it comes and goes. built is true
  // exactly while that renderable exists and has been added to the cameras' scenes.
  struct Instance {
    utils::Entity entity;
    InstanceDesc desc;  // joint span cleared; bones kept below
    std::vector<mat4f> bones;
    bool built = false;
  };
  // directional selects which of the two descriptions counts. A directional light that was not
  // picked as the sun stays in the map with created false and feeds the ambient term.
  struct Light {
    utils::Entity entity;
    bool directional = false;
    bool created = false;  // has a light component
    DirectionalLightDesc dir;
    PointLightDesc point;
  };
  // Each camera has a scene of its own, so sky and ambient light can differ per camera. The price
  // is that instances and lights must be added to every scene.
  struct Cam {
    View* view = nullptr;
    Scene* scene = nullptr;
    Camera* camera = nullptr;
    utils::Entity entity;
    Skybox* skybox = nullptr;
    IndirectLight* ambient = nullptr;
    CameraDesc desc;
  };
  // Target of a window read still in flight. It is allocated on the heap because the driver writes
  // into pixels after render_frame has moved on; the read's callback deletes it.
  struct PendingShot {
    Impl* impl = nullptr;
    std::string path;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
  };
  // out and done belong to the caller and are written from a driver callback, so both must outlive
  // the read.
  struct PendingRead {
    RenderKey image = 0;
    std::vector<std::uint8_t>* out = nullptr;
    bool* done = nullptr;
  };

  RenderSettings settings;
  Engine* engine = nullptr;
  SwapChain* swap_chain = nullptr;
  Renderer* renderer = nullptr;
  // Standard materials, indexed by the alpha kind plus 3 when unlit. A slot stays null until a
  // material first needs it.
  Material* variants[6] = {};
  Material* line_material = nullptr;
  Texture* white = nullptr;
  AmbientDesc ambient{};
  // Linear sum of the ambient light and the directional lights not drawn as the sun. It is kept so
  // that a camera added later gets its ambient without going through the lights again.
  glm::vec3 ambient_radiance{0.0f};
  ColorGrading* grading = nullptr;

  std::unordered_map<RenderKey, Mesh> meshes;
  std::unordered_map<RenderKey, Image> images;
  std::unordered_map<RenderKey, Mat> materials;
  std::map<std::string, Compiled> compiled;  // by source text and fallbacks
  std::unordered_map<RenderKey, Instance> instances;
  std::map<RenderKey, Light> lights;  // ordered: the first shadow caster (or first) is the sun
  std::unordered_map<RenderKey, Cam> cameras;
  // Has meaning only while has_sun is true, since 0 could also be a real key.
  RenderKey sun_key = 0;
  bool has_sun = false;

  // Debug lines of the coming frame.
  std::vector<float> line_vertices;  // x y z r g b a
  utils::Entity line_entity;
  VertexBuffer* line_vb = nullptr;
  IndexBuffer* line_ib = nullptr;
  MaterialInstance* line_mi = nullptr;
  // Counted in vertices, two for each line.
  std::size_t line_capacity = 0;
  // Says whether the line entity currently sits in camera scenes, so frames without lines need to
  // remove it just once.
  bool line_in_scenes = false;

  // UI overlay: ImGui draw lists as one renderable in a view of its own over the window. Each
  // draw command is one primitive. The renderable is kept from frame to frame and only rebuilt
  // when the UI needs more primitives than it has: a primitive is a driver handle, freed only
  // once the driver gets to it, and frames that are skipped still hand the UI over.
  struct UiBuffers {
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    std::size_t vertices = 0, indices = 0;  // capacities
  };
  // Mirrors what was last sent to the engine for a primitive, so draw_ui can skip calls that would
  // change nothing.
  struct UiPrimitive {
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    std::size_t offset = 0, count = 0;
  };
  View* ui_view = nullptr;
  Scene* ui_scene = nullptr;
  Camera* ui_camera = nullptr;
  utils::Entity ui_camera_entity;
  Material* ui_material = nullptr;
  utils::Entity ui_entity;
  std::vector<MaterialInstance*> ui_mis;  // one per primitive
  // Texture last bound to the material instance at the same index. These pointers do not own
  // anything.
  std::vector<const Texture*> ui_mi_textures;
  std::vector<UiPrimitive> ui_prims;  // what each primitive is set to now
  std::vector<UiBuffers> ui_buffers;  // one pair per draw list
  Texture* ui_atlas = nullptr;
  const ImFontAtlas* ui_atlas_source = nullptr;
  int ui_atlas_w = 0, ui_atlas_h = 0;
  Texture* transparent = nullptr;
  // Borrowed from the caller, as are the fonts below; draw_ui reads both during render_frame.
  ImDrawData* ui_data = nullptr;
  glm::vec2 ui_size{0.0f};
  ImFontAtlas* ui_fonts = nullptr;
  // Set when the UI material cannot be loaded, so that later frames do not search for it again.
  bool ui_failed = false;

  std::vector<std::string> shot_requests;
  // Filled by read callbacks and emptied by take_screenshot_results.
  std::vector<ScreenshotResult> shot_results;
  std::vector<PendingRead> reads;
  std::vector<std::uint8_t> window_pixels;
  bool window_read_done = false;
  RenderTimings timings;

  ~Impl();
  // The X window presented into on the OpenGL backend, 0 otherwise.
  unsigned long window_drawable() const {
    // A null native window gives 0 here as well, which is why init, set_vsync and the destructor
    // test for non-zero before they ask for a swap interval.
    return settings.backend == GraphicsBackend::OpenGL
               ? reinterpret_cast<std::uintptr_t>(settings.native_window)
               : 0;
  }
  // Starts the engine and creates the shared objects; a returned text means failure. create then
  // drops this Impl, and the destructor releases whatever had been made.
  std::optional<std::string> init();
  Material* variant(bool unlit, AlphaMode::Kind alpha, std::string& error);
  void apply_standard(Mat& m);
  void apply_custom(Mat& m);
  void apply_material(Mat& m) {
    if (m.variant >= 0)
      apply_standard(m);
    else
      apply_custom(m);
  }
  // Tells whether a change to an image has to be pushed into this material. An unset base colour
  // texture compares unequal to any key, and custom materials may name the key in any of their
  // texture slots.
  static bool uses_image(const Mat& m, RenderKey key) {
    if (m.variant >= 0) return m.desc.base_color_texture == key;
    return std::find(m.params.textures.begin(), m.params.textures.end(), key) !=
           m.params.textures.end();
  }
  Texture* texture_of(std::optional<RenderKey> key, TextureSampler& sampler);
  void rebuild_instance(Instance& inst);
  void unbuild_instance(Instance& inst);
  void rebuild_instances_using_mesh(RenderKey key);
  void rebuild_instances_using_material(RenderKey key);
  // Puts a new instance under `key` (replacing and freeing an old one) and points its meshes at it.
  void install_material(RenderKey key, const Mat& m);
  void for_each_scene(auto&& fn) {
    for (auto& [k, c] : cameras) fn(c.scene);
  }
  // A renderable or light shows up in a camera only if that camera's scene holds its entity, so
  // building one ends here.
  void add_to_scenes(utils::Entity e) {
    for_each_scene([&](Scene* s) { s->addEntity(e); });
  }
  void remove_from_scenes(utils::Entity e) {
    for_each_scene([&](Scene* s) { s->remove(e); });
  }
  void refresh_lights();
  void rebuild_ambient();
  void apply_camera(Cam& c);
  void apply_skybox(Cam& c);
  void apply_ambient(Cam& c);
  void destroy_mesh(Mesh& m);
  void destroy_image(Image& img);
  void upload_lines();
  void draw_ui();
};

// Tears down users before the things they use: instances before materials and meshes, material
// instances before their materials, cameras before the images they show or draw into, and the
// engine last. Filament refuses to destroy a material that still has instances, so that order is
// not a matter of taste.
RenderBackend::Impl::~Impl() {
  // Null when init stopped before the engine started; nothing else was created in that case.
  if (engine == nullptr) return;
  // Lets the driver finish first. Pending screenshot callbacks write into this object, so they
  // must run while its members still exist.
  engine->flushAndWait();
  if (window_drawable() != 0) detail::want_swap_interval(0, true);
  if (ui_entity) {
    engine->destroy(ui_entity);
    utils::EntityManager::get().destroy(ui_entity);
  }
  for (MaterialInstance* mi : ui_mis) engine->destroy(mi);
  if (ui_material) engine->destroy(ui_material);
  for (UiBuffers& b : ui_buffers) {
    if (b.vb) engine->destroy(b.vb);
    if (b.ib) engine->destroy(b.ib);
  }
  if (ui_view) engine->destroy(ui_view);
  if (ui_scene) engine->destroy(ui_scene);
  if (ui_camera_entity) {
    engine->destroyCameraComponent(ui_camera_entity);
    utils::EntityManager::get().destroy(ui_camera_entity);
  }
  if (ui_atlas) engine->destroy(ui_atlas);
  if (transparent) engine->destroy(transparent);
  // Renderables go first because they point at the material instances and vertex buffers destroyed
  // further down.
  for (auto& [k, inst] : instances) {
    engine->destroy(inst.entity);
    utils::EntityManager::get().destroy(inst.entity);
  }
  for (auto& [k, l] : lights) {
    engine->destroy(l.entity);
    utils::EntityManager::get().destroy(l.entity);
  }
  // Covers standard and custom instances alike, ahead of both the compiled materials and the
  // standard variants they were created from.
  for (auto& [k, m] : materials) engine->destroy(m.mi);
  for (auto& [k, c] : compiled)
    if (c.material) engine->destroy(c.material);
  for (auto& [k, m] : meshes) destroy_mesh(m);
  // The sky box and ambient light are freed after the scene that refers to them. Images come later
  // still, since a sky box samples one and a view may be drawing into one.
  for (auto& [k, c] : cameras) {
    engine->destroy(c.view);
    engine->destroy(c.scene);
    if (c.skybox) engine->destroy(c.skybox);
    if (c.ambient) engine->destroy(c.ambient);
    engine->destroyCameraComponent(c.entity);
    utils::EntityManager::get().destroy(c.entity);
  }
  for (auto& [k, img] : images) destroy_image(img);
  if (line_entity) {
    engine->destroy(line_entity);
    utils::EntityManager::get().destroy(line_entity);
  }
  // The line entity was destroyed just above, so nothing refers to its buffers and material
  // instance any more.
  if (line_vb) engine->destroy(line_vb);
  if (line_ib) engine->destroy(line_ib);
  if (line_mi) engine->destroy(line_mi);
  if (line_material) engine->destroy(line_material);
  for (Material* m : variants)
    if (m) engine->destroy(m);
  if (white) engine->destroy(white);
  if (grading) engine->destroy(grading);
  if (renderer) engine->destroy(renderer);
  if (swap_chain) engine->destroy(swap_chain);
  // Takes the address because the call also clears the pointer. Every object created through the
  // engine has to be released by now.
  Engine::destroy(&engine);
}

// The order matters: environment check, driver settings, engine, swap chain, renderer, then the
// shared textures and colour grading that cameras and materials rely on. Each failure returns at
// once and leaves later members null, which the destructor tolerates.
std::optional<std::string> RenderBackend::Impl::init() {
  if (auto problem = render_environment_problem(settings.backend)) return problem;
  // Mesa's software GL advertises framebuffer fetch, which breaks post-processing; hide it unless
  // the user chose otherwise.
  setenv("MESA_EXTENSION_OVERRIDE",
         "-GL_EXT_shader_framebuffer_fetch -GL_EXT_shader_framebuffer_fetch_non_coherent", 0);
  // Installed before the engine exists and only for OpenGL. The wanted interval itself follows
  // once there is a swap chain to apply it to.
  if (settings.backend == GraphicsBackend::OpenGL) detail::install_swap_interval_hook();
  engine = Engine::create(settings.backend == GraphicsBackend::Vulkan ? Engine::Backend::VULKAN
                                                                      : Engine::Backend::OPENGL);
  if (engine == nullptr) return std::string("the render engine could not start");
  // Without a native window the swap chain is headless and takes its size from the settings. Both
  // kinds are created readable, because screenshots and read_window_pixels copy from the swap
  // chain.
  if (settings.native_window != nullptr) {
    swap_chain = engine->createSwapChain(settings.native_window, SwapChain::CONFIG_READABLE);
  } else {
    swap_chain =
        engine->createSwapChain(settings.width, settings.height, SwapChain::CONFIG_READABLE);
  }
  if (swap_chain == nullptr) return std::string("no swap chain for the window");
  if (window_drawable() != 0) detail::want_swap_interval(window_drawable(), settings.vsync);
  renderer = engine->createRenderer();
  renderer->setClearOptions(
      {.clearColor = {0.0f, 0.0f, 0.0f, 1.0f}, .clear = true, .discard = true});

  // Stands in wherever a material names no image, or one that is missing. Sampling it yields 1 in
  // each channel, so multiplying by it changes nothing.
  white = Texture::Builder()
              .width(1)
              .height(1)
              .levels(1)
              .format(Texture::InternalFormat::RGBA8)
              .build(*engine);
  static const std::uint8_t kWhite[4] = {255, 255, 255, 255};
  white->setImage(*engine, 0, copy_pixels(kWhite, 4));
  // Luminance-based tone mapping keeps hues (a pure green stays green) while rolling off
  // highlights.
  grading = ColorGrading::Builder().toneMapping(ColorGrading::ToneMapping::REINHARD).build(*engine);
  // No camera exists yet, so this only computes ambient_radiance, ready for the first camera to
  // pick up.
  rebuild_ambient();
  return std::nullopt;
}

// Returns the standard material for a lighting and alpha combination, building it on first use. On
// failure it fills error and returns null; the slot stays empty, so a later request builds again.
Material* RenderBackend::Impl::variant(bool unlit, AlphaMode::Kind alpha, std::string& error) {
  // Three alpha kinds for lit materials, then three for unlit ones: unlit with kind 1 gives 3 + 1
  // = 4. set_standard_material computes the same number, and the two must stay in step.
  const int index = (unlit ? 3 : 0) + static_cast<int>(alpha);
  if (variants[index] == nullptr) {
    auto pkg = detail::build_standard_material(engine->getJobSystem(), unlit, alpha,
                                               settings.backend == GraphicsBackend::OpenGL);
    if (!pkg.error.empty()) {
      error = pkg.error;
      return nullptr;
    }
    variants[index] =
        Material::Builder().package(pkg.bytes.data(), pkg.bytes.size()).build(*engine);
    if (variants[index] == nullptr) error = "material package rejected";
  }
  return variants[index];
}

// Looks up an image for a 2D material slot and always sets sampler as well. No key, an unknown key
// and a cube map all lead to the white texture, so a material is drawable before its image arrives
// and after it is removed.
Texture* RenderBackend::Impl::texture_of(std::optional<RenderKey> key, TextureSampler& sampler) {
  if (key) {
    auto it = images.find(*key);
    if (it != images.end() && !it->second.cube) {
      sampler = it->second.sampler;
      return it->second.texture;
    }
  }
  sampler = TextureSampler();
  return white;
}

// Writes the whole description into the material instance, including values that did not change,
// because the instance may still hold those of an earlier description or of an image that is gone.
void RenderBackend::Impl::apply_standard(Mat& m) {
  const StandardMaterialDesc& d = m.desc;
  const float3 base = linear(glm::vec3(d.base_color_srgb));
  // Only the colour channels are converted from sRGB; alpha is a coverage value and passes through
  // as it is.
  m.mi->setParameter("baseColor", float4{base, d.base_color_srgb.a});
  m.mi->setParameter("roughness", std::clamp(d.perceptual_roughness, 0.0f, 1.0f));
  m.mi->setParameter("metallic", std::clamp(d.metallic, 0.0f, 1.0f));
  m.mi->setParameter("reflectance", std::clamp(d.reflectance, 0.0f, 1.0f));
  m.mi->setParameter("emissive",
                     float3{d.emissive_linear.x, d.emissive_linear.y, d.emissive_linear.z});
  TextureSampler sampler;
  // Bound even when the description names no texture, since the material's sampler needs something
  // to read.
  Texture* tex = texture_of(d.base_color_texture, sampler);
  m.mi->setParameter("baseColorMap", tex, sampler);
  m.mi->setCullingMode(cull_mode(d.cull));
  // The cutoff has meaning only for the masked variant, so the others leave the threshold alone.
  if (d.alpha_mode.kind == AlphaMode::Kind::Mask) m.mi->setMaskThreshold(d.alpha_mode.cutoff);
}

// Hands values to parameters by position, in the order the source declares them, with separate
// counters for textures and numbers. For a float, a sampler and a float3, the float takes
// uniforms[0].x, the sampler textures[0] and the float3 uniforms[1].xyz.
void RenderBackend::Impl::apply_custom(Mat& m) {
  const auto* c = static_cast<const Compiled*>(m.compiled);
  std::size_t next_uniform = 0, next_texture = 0;
  for (const auto& p : c->params) {
    using K = detail::DeclaredParam::Kind;
    if (p.kind == K::Sampler2d) {
      std::optional<RenderKey> key;
      // A list shorter than the declarations leaves key empty, which ends in the white texture.
      // The counter still advances, so later samplers keep their positions.
      if (next_texture < m.params.textures.size()) key = m.params.textures[next_texture];
      ++next_texture;
      TextureSampler sampler;
      Texture* tex = texture_of(key, sampler);
      m.mi->setParameter(p.name.c_str(), tex, sampler);
      continue;
    }
    // Each number parameter uses up a whole vec4, even a single float; a parameter past the end of
    // the list is set to zero.
    const glm::vec4 v =
        next_uniform < m.params.uniforms.size() ? m.params.uniforms[next_uniform] : glm::vec4(0.0f);
    ++next_uniform;
    switch (p.kind) {
      case K::Float:
        m.mi->setParameter(p.name.c_str(), v.x);
        break;
      case K::Float2:
        m.mi->setParameter(p.name.c_str(), filament::math::float2{v.x, v.y});
        break;
      case K::Float3:
        m.mi->setParameter(p.name.c_str(), float3{v.x, v.y, v.z});
        break;
      // Whatever is not a sampler or a narrower float takes all four components.
      default:
        m.mi->setParameter(p.name.c_str(), float4{v.x, v.y, v.z, v.w});
        break;
    }
  }
  // A source that states its own culling keeps it; otherwise the caller's choice applies.
  if (!c->states_culling) m.mi->setCullingMode(cull_mode(m.params.cull));
}

// Takes an instance off the screen but keeps its entity, its transform component and its
// description, so rebuild_instance can bring it back. Calling it on an unbuilt instance does
// nothing.
void RenderBackend::Impl::unbuild_instance(Instance& inst) {
  if (!inst.built) return;
  remove_from_scenes(inst.entity);
  engine->getRenderableManager().destroy(inst.entity);
  inst.built = false;
}

// Builds the renderable anew from the stored description. If the mesh or material is not there,
// the instance simply stays unbuilt, and set_mesh or install_material calls this again when the
// missing part arrives.
void RenderBackend::Impl::rebuild_instance(Instance& inst) {
  unbuild_instance(inst);
  auto mesh_it = meshes.find(inst.desc.mesh);
  auto mat_it = materials.find(inst.desc.material);
  if (mesh_it == meshes.end() || mat_it == materials.end()) return;
  const Mesh& mesh = mesh_it->second;
  // Skin only when every joint index of the mesh has a matrix; a shorter list would read garbage.
  const bool skin = mesh.skinned && !inst.bones.empty() && mesh.max_joint < inst.bones.size();
  RenderableManager::Builder b(1);
  // The box comes from the unskinned vertices, and bones can carry the mesh out of it. Skinned
  // instances therefore opt out of frustum culling, or they could vanish while still in view.
  b.boundingBox(mesh.aabb)
      .material(0, mat_it->second.mi)
      .geometry(0, RenderableManager::PrimitiveType::TRIANGLES, mesh.vb, mesh.ib, 0,
                mesh.index_count)
      .castShadows(inst.desc.cast_shadows)
      .receiveShadows(inst.desc.receive_shadows)
      .culling(!skin);
  // Room for the bones is reserved while building; matrices can be uploaded only once the
  // renderable exists. The bone count is fixed from here on, which is why set_instance rebuilds
  // when it changes.
  if (skin) b.skinning(inst.bones.size());
  b.build(*engine, inst.entity);
  auto& rm = engine->getRenderableManager();
  if (skin) rm.setBones(rm.getInstance(inst.entity), inst.bones.data(), inst.bones.size());
  auto& tm = engine->getTransformManager();
  // The transform component survives unbuild_instance, so it is created only on the first build.
  if (!tm.hasComponent(inst.entity)) tm.create(inst.entity);
  tm.setTransform(tm.getInstance(inst.entity), to_mat4f(inst.desc.world));
  add_to_scenes(inst.entity);
  inst.built = true;
}

// Also reaches instances that are not built, so those that were waiting for this mesh appear now.
// The same holds for the material version below.
void RenderBackend::Impl::rebuild_instances_using_mesh(RenderKey key) {
  for (auto& [k, inst] : instances)
    if (inst.desc.mesh == key) rebuild_instance(inst);
}

void RenderBackend::Impl::install_material(RenderKey key, const Mat& m) {
  auto it = materials.find(key);
  if (it == materials.end()) {
    materials.emplace(key, m);
    rebuild_instances_using_material(key);
    return;
  }
  // The old instance has to outlive the rebuild: until then renderables still point at it.
  MaterialInstance* old = it->second.mi;
  it->second = m;
  rebuild_instances_using_material(key);
  engine->destroy(old);
}

void RenderBackend::Impl::rebuild_instances_using_material(RenderKey key) {
  for (auto& [k, inst] : instances)
    if (inst.desc.material == key) rebuild_instance(inst);
}

// Clears the pointers, so a second call finds nothing to free. The caller must have unbuilt the
// instances that use these buffers.
void RenderBackend::Impl::destroy_mesh(Mesh& m) {
  if (m.vb) engine->destroy(m.vb);
  if (m.ib) engine->destroy(m.ib);
  m.vb = nullptr;
  m.ib = nullptr;
}

// The render target goes before the textures attached to it. The reset at the end leaves an empty
// image behind.
void RenderBackend::Impl::destroy_image(Image& img) {
  if (img.target) engine->destroy(img.target);
  if (img.depth) engine->destroy(img.depth);
  if (img.texture) engine->destroy(img.texture);
  if (img.ui_texture) engine->destroy(img.ui_texture);
  img = Image{};
}

// Relies on has_sun and sun_key being current, so refresh_lights calls it last. It also runs alone
// when only the ambient light changes.
void RenderBackend::Impl::rebuild_ambient() {
  // Directional lights beyond the one drawn as such brighten the ambient term instead: roughly
  // their illuminance spread over the hemisphere they face.
  glm::vec3 radiance = srgb_to_linear(ambient.color_srgb) * ambient.brightness;
  for (auto& [k, l] : lights) {
    if (!l.directional || (has_sun && k == sun_key)) continue;
    // Dividing by 2 pi spreads the light over a hemisphere: 1000 lux of white adds about 159 to
    // each channel.
    radiance += srgb_to_linear(l.dir.color_srgb) * (l.dir.illuminance / (2.0f * 3.14159265f));
  }
  ambient_radiance = radiance;
  for (auto& [k, c] : cameras) apply_ambient(c);
}

// Replaces a camera's ambient light. Intensity multiplies the radiance back up, so the lighting
// itself is unchanged: radiance 600 with sky brightness 300 is stored as 2 at intensity 300. The
// small floor keeps a sky of brightness 0 from causing a division by zero.
void RenderBackend::Impl::apply_ambient(Cam& c) {
  // The sky box takes its brightness from the scene's ambient light, so the ambient carries the
  // sky's brightness as its intensity and the radiance divided by it.
  const float intensity = c.desc.skybox ? std::max(c.desc.skybox->brightness, 1e-3f) : 1.0f;
  const glm::vec3 r = ambient_radiance / intensity;
  // A single coefficient is the constant term, so ambient light arrives equally from all
  // directions.
  const float3 sh[1] = {{r.x, r.y, r.z}};
  IndirectLight* next =
      IndirectLight::Builder().irradiance(1, sh).intensity(intensity).build(*engine);
  // The scene switches to the new light before the old one is destroyed, so it never holds a dead
  // pointer.
  c.scene->setIndirectLight(next);
  if (c.ambient) engine->destroy(c.ambient);
  c.ambient = next;
}

// Chooses the sun, then recreates the component of every light that is drawn and refreshes the
// ambient term. It runs whenever a change could alter that choice or something fixed at build
// time; plain value changes of point lights bypass it.
void RenderBackend::Impl::refresh_lights() {
  // The sun: the first shadow-casting directional light by key, else the first one.
  bool found = false;
  RenderKey chosen = 0;
  // The map is ordered by key, so the lowest matching key wins and the choice does not depend on
  // the order in which lights were added.
  for (auto& [k, l] : lights)
    if (l.directional && l.dir.shadows) {
      chosen = k;
      found = true;
      break;
    }
  if (!found)
    for (auto& [k, l] : lights)
      if (l.directional) {
        chosen = k;
        found = true;
        break;
      }
  // Stored before rebuild_ambient runs, which uses both to leave the sun out of its sum.
  has_sun = found;
  sun_key = chosen;
  auto& lm = engine->getLightManager();
  for (auto& [k, l] : lights) {
    // Filament draws one directional light per scene, so the rest are skipped here; point lights
    // are always drawn.
    const bool drawn = !l.directional || (found && k == chosen);
    if (l.created) {
      remove_from_scenes(l.entity);
      lm.destroy(l.entity);
      l.created = false;
    }
    // The light stays uncreated but remains in the map, where rebuild_ambient counts it.
    if (!drawn) continue;
    if (l.directional) {
      const DirectionalLightDesc& d = l.dir;
      LightManager::ShadowOptions so;
      // Clamped to 1 to 4, the range Filament accepts; a single cascade covers the whole distance
      // and needs no split positions.
      so.shadowCascades = static_cast<uint8_t>(std::clamp(d.cascades.count, 1, 4));
      if (so.shadowCascades > 1) {
        // The last argument blends evenly between uniform and logarithmic splits, giving near
        // cascades finer detail without starving the far ones.
        LightManager::ShadowCascades::computePracticalSplits(
            so.cascadeSplitPositions, so.shadowCascades, d.cascades.min_distance,
            d.cascades.max_distance, 0.5f);
      }
      // A non-zero shadowFar switches shadows off altogether in this engine version; the hints
      // still place the cascades.
      so.shadowNearHint = d.cascades.min_distance;
      so.shadowFarHint = d.cascades.max_distance;
      // Bias values arrive in the units whose defaults are 0.02 and 1.8; ours are 0.001 and 1.
      so.constantBias = d.shadow_depth_bias * 0.05f;
      // At the defaults named above, 0.02 * 0.05 gives 0.001 and 1.8 / 1.8 gives 1.
      so.normalBias = d.shadow_normal_bias / 1.8f;
      so.mapSize = 2048;
      glm::vec3 dir = d.direction;
      // Normalising a zero vector would give NaN, so a direction without length falls back to
      // straight down.
      if (glm::length(dir) < 1e-6f) dir = {0.0f, -1.0f, 0.0f};
      dir = glm::normalize(dir);
      LightManager::Builder(LightManager::Type::SUN)
          .color(linear(d.color_srgb))
          .intensity(d.illuminance)
          .direction({dir.x, dir.y, dir.z})
          .castShadows(d.shadows)
          .shadowOptions(so)
          .sunAngularRadius(0.545f)
          .build(*engine, l.entity);
    } else {
      // The falloff radius is kept above zero here and in the in-place update of set_point_light,
      // so both paths treat a range of 0 alike.
      const PointLightDesc& p = l.point;
      LightManager::Builder(LightManager::Type::POINT)
          .color(linear(p.color_srgb))
          .intensity(p.intensity)
          .falloff(std::max(p.range, 0.01f))
          .position({p.position.x, p.position.y, p.position.z})
          .castShadows(p.shadows)
          .build(*engine, l.entity);
    }
    l.created = true;
    add_to_scenes(l.entity);
  }
  rebuild_ambient();
}

// Picks one of three backgrounds: the cube image, a plain clear colour, or none when the camera
// does not clear. A sky whose image is missing or is not a cube falls to the clear colour for now;
// set_image calls this again once the image is there.
void RenderBackend::Impl::apply_skybox(Cam& c) {
  Skybox* next = nullptr;
  if (c.desc.skybox) {
    auto it = images.find(c.desc.skybox->cube_image);
    if (it != images.end() && it->second.cube)
      next = Skybox::Builder()
                 .environment(it->second.texture)
                 .intensity(c.desc.skybox->brightness)
                 .build(*engine);
  }
  if (next == nullptr && c.desc.clear) {
    // Without a sky the background is the camera's clear colour.
    const float3 lc = linear(glm::vec3(c.desc.clear_color_srgb));
    next = Skybox::Builder().color({lc, c.desc.clear_color_srgb.a}).build(*engine);
  }
  // A null sky box is passed on too and removes the previous background. The old one is destroyed
  // only after the scene has let go of it.
  c.scene->setSkybox(next);
  if (c.skybox) engine->destroy(c.skybox);
  c.skybox = next;
}

// Applies the complete description to view, camera and scene. It depends on the window size and on
// the target image, so resize, set_render_target and remove_image call it again when those change.
void RenderBackend::Impl::apply_camera(Cam& c) {
  const CameraDesc& d = c.desc;
  std::uint32_t w = settings.width, h = settings.height;
  RenderTarget* rt = nullptr;
  // If the image is not a render target, view and size stay those of the window; render_frame
  // leaves such a camera out until its target exists.
  if (d.target_image) {
    auto it = images.find(*d.target_image);
    if (it != images.end() && it->second.target) {
      rt = it->second.target;
      w = it->second.width;
      h = it->second.height;
    }
  }
  c.view->setRenderTarget(rt);
  c.view->setViewport({0, 0, w, h});
  // A window of zero height would divide by zero, so it is treated as square.
  const double aspect = h > 0 ? double(w) / double(h) : 1.0;
  // The field of view is stored in radians and Filament wants degrees: 1.0472 becomes about 60.
  c.camera->setProjection(double(d.projection.fov_y) * 180.0 / 3.14159265358979, aspect,
                          d.projection.near, d.projection.far, Camera::Fov::VERTICAL);
  c.camera->setModelMatrix(to_mat4f(d.world));
  // Starts out disabled, so a camera whose fog was taken away has it switched off here.
  View::FogOptions fog;
  if (d.fog) {
    fog.enabled = true;
    fog.distance = std::max(0.0f, d.fog->start);
    // The floor keeps equal start and end distances from dividing by zero. With start 10 and end
    // 40 the span is 30 and the density 0.1; over those 30 units the exponent reaches 3, and 1 -
    // e^-3 is about 0.95.
    const float span = std::max(0.01f, d.fog->end - d.fog->start);
    fog.density = 3.0f / span;  // about 95 % opaque at the end distance
    fog.heightFalloff = 0.001f;
    fog.maximumOpacity = 1.0f;
    fog.color = linear(d.fog->color_srgb);
  }
  c.view->setFogOptions(fog);
  apply_skybox(c);
  apply_ambient(c);
}

// Turns the ImGui draw lists into primitives of one renderable. It creates the view on first use,
// refreshes the font atlas, copies the geometry, grows the renderable if needed, then points each
// primitive at its draw command. Old buffers are freed last. It must run before beginFrame.
void RenderBackend::Impl::draw_ui() {
  // All three are normal states: no overlay this frame, no fonts yet, or a UI material that failed
  // to load earlier.
  if (ui_data == nullptr || ui_fonts == nullptr || ui_failed) return;
  if (ui_view == nullptr) {
    // The blending material comes compiled inside filagui (linked for ImGui). The library exports
    // it as untyped symbols, which a direct reference would copy into the executable.
    const auto* package =
        static_cast<const std::uint8_t*>(dlsym(RTLD_DEFAULT, "FILAGUI_RESOURCES_PACKAGE"));
    const auto* offset =
        static_cast<const int*>(dlsym(RTLD_DEFAULT, "FILAGUI_RESOURCES_UIBLIT_OFFSET"));
    const auto* size =
        static_cast<const int*>(dlsym(RTLD_DEFAULT, "FILAGUI_RESOURCES_UIBLIT_SIZE"));
    if (package != nullptr && offset != nullptr && size != nullptr && *size > 0)
      ui_material =
          Material::Builder().package(package + *offset, std::size_t(*size)).build(*engine);
    // The symbols were missing or the package was rejected. Giving up for good keeps the rest of
    // the frame working without a UI.
    if (ui_material == nullptr) {
      ui_failed = true;
      return;
    }
    ui_camera_entity = utils::EntityManager::get().create();
    ui_camera = engine->createCamera(ui_camera_entity);
    ui_scene = engine->createScene();
    ui_entity = utils::EntityManager::get().create();
    // The entity may join the scene before it has a renderable; that is attached below once there
    // is geometry.
    ui_scene->addEntity(ui_entity);
    ui_view = engine->createView();
    ui_view->setCamera(ui_camera);
    ui_view->setScene(ui_scene);
    // UI colours are already display values, and tone mapping would shift them.
    ui_view->setPostProcessingEnabled(false);
    // Blends over what the cameras left in the window instead of replacing it.
    ui_view->setBlendMode(View::BlendMode::TRANSLUCENT);
    ui_view->setShadowingEnabled(false);
    transparent = Texture::Builder()
                      .width(1)
                      .height(1)
                      .levels(1)
                      .format(Texture::InternalFormat::RGBA8)
                      .build(*engine);
    static const std::uint8_t kClear[4] = {0, 0, 0, 0};
    transparent->setImage(*engine, 0, copy_pixels(kClear, 4));
  }
  // The UI's font atlas (glyphs and the white pixel that plain boxes use), uploaded when it
  // changes.
  unsigned char* px = nullptr;
  int aw = 0, ah = 0;
  // ImGui builds the atlas on this call if it has to and keeps ownership of the pixels, hence the
  // copy on upload.
  ui_fonts->GetTexDataAsRGBA32(&px, &aw, &ah);
  if (px == nullptr || aw <= 0 || ah <= 0) return;
  // Change is detected by the atlas object and its size, not by comparing pixels.
  if (ui_atlas == nullptr || ui_atlas_source != ui_fonts || aw != ui_atlas_w || ah != ui_atlas_h) {
    if (ui_atlas) engine->destroy(ui_atlas);
    ui_atlas = Texture::Builder()
                   .width(aw)
                   .height(ah)
                   .levels(1)
                   .format(Texture::InternalFormat::RGBA8)
                   .build(*engine);
    ui_atlas->setImage(*engine, 0, copy_pixels(px, std::size_t(aw) * ah * 4));
    ui_atlas_source = ui_fonts;
    ui_atlas_w = aw;
    ui_atlas_h = ah;
  }

  // Laid out in logical pixels; clip rectangles are scaled to the window's pixels.
  const int lw = int(ui_size.x), lh = int(ui_size.y);
  // Window pixels per logical pixel: a 960-wide UI in a 1920-wide window gives 2. An empty UI size
  // falls back to 1 and is turned away below.
  const float sx = ui_size.x > 0 ? float(settings.width) / ui_size.x : 1.0f;
  const float sy = ui_size.y > 0 ? float(settings.height) / ui_size.y : 1.0f;
  const float fb_h = float(int(float(lh) * sy));
  if (int(float(lw) * sx) <= 0 || fb_h <= 0.0f) return;
  // Bottom is the height and top is 0, so y grows downward as it does in ImGui, and vertices can
  // be used without conversion.
  ui_camera->setProjection(Camera::Projection::ORTHO, 0.0, double(lw), double(lh), 0.0, 0.0, 1.0);
  ui_view->setViewport({0, 0, settings.width, settings.height});

  const ImDrawData& data = *ui_data;
  const int lists = std::max(0, data.CmdListsCount);
  // Counts exactly the commands the fill loop below will draw; callbacks and empty commands take
  // no primitive in either place.
  std::size_t needed = 0;
  for (int i = 0; i < lists; ++i)
    for (const ImDrawCmd& cmd : data.CmdLists[i]->CmdBuffer)
      if (cmd.UserCallback == nullptr && cmd.ElemCount > 0) ++needed;

  // Each list's geometry goes into buffers of its own that only ever grow. A replaced buffer is
  // destroyed once no primitive points at it any more.
  std::vector<UiBuffers> retired;
  // Never shrinks. Buffers of lists that are gone wait for the next frame that has as many.
  if (ui_buffers.size() < std::size_t(lists)) ui_buffers.resize(std::size_t(lists));
  for (int i = 0; i < lists; ++i) {
    const ImDrawList& list = *data.CmdLists[i];
    UiBuffers& b = ui_buffers[std::size_t(i)];
    const std::size_t nv = std::size_t(std::max(0, list.VtxBuffer.Size));
    const std::size_t ni = std::size_t(std::max(0, list.IdxBuffer.Size));
    // Grows to one and a half times the need, with 256 as the least: 400 vertices reserve 600, 100
    // reserve 256. The old buffer is set aside because primitives still refer to it until the end
    // of this function.
    if (b.vb == nullptr || nv > b.vertices) {
      if (b.vb) retired.push_back({b.vb, nullptr, 0, 0});
      b.vertices = std::max<std::size_t>({256, nv + nv / 2, b.vertices});
      b.vb = VertexBuffer::Builder()
                 .vertexCount(std::uint32_t(b.vertices))
                 .bufferCount(1)
                 .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT2,
                            offsetof(ImDrawVert, pos), sizeof(ImDrawVert))
                 .attribute(VertexAttribute::UV0, 0, VertexBuffer::AttributeType::FLOAT2,
                            offsetof(ImDrawVert, uv), sizeof(ImDrawVert))
                 .attribute(VertexAttribute::COLOR, 0, VertexBuffer::AttributeType::UBYTE4,
                            offsetof(ImDrawVert, col), sizeof(ImDrawVert))
                 .normalized(VertexAttribute::COLOR)
                 .build(*engine);
    }
    if (b.ib == nullptr || ni > b.indices) {
      if (b.ib) retired.push_back({nullptr, b.ib, 0, 0});
      b.indices = std::max<std::size_t>({256, ni + ni / 2, b.indices});
      static_assert(sizeof(ImDrawIdx) == 2, "the UI's indices are 16 bits");
      b.ib = IndexBuffer::Builder()
                 .indexCount(std::uint32_t(b.indices))
                 .bufferType(IndexBuffer::IndexType::USHORT)
                 .build(*engine);
    }
    // Uploaded every time, as ImGui produces new geometry each frame; empty lists keep their
    // buffers untouched.
    if (nv > 0) b.vb->setBufferAt(*engine, 0, copy_buffer(list.VtxBuffer.Data, nv));
    if (ni > 0) b.ib->setBuffer(*engine, copy_buffer(list.IdxBuffer.Data, ni));
  }

  auto& rm = engine->getRenderableManager();
  // Spare primitives point at the first list's buffers and draw nothing.
  const UiBuffers spare = ui_buffers.empty() ? UiBuffers{} : ui_buffers[0];
  // Without any draw list there are no buffers to give the spare primitives, so nothing is built
  // yet.
  if (needed > ui_prims.size() && spare.vb != nullptr) {
    // Grows by half again, so a UI that keeps growing rebuilds only now and then.
    const std::size_t capacity = std::max<std::size_t>(64, needed + needed / 2);
    // Material instances are kept when the renderable is rebuilt, and ui_mi_textures grows with
    // them so the two stay the same length.
    while (ui_mis.size() < capacity) {
      ui_mis.push_back(ui_material->createInstance());
      ui_mi_textures.push_back(nullptr);
    }
    // The entity is reused, so its old renderable has to go before a new one is built on it.
    if (rm.hasComponent(ui_entity)) rm.destroy(ui_entity);
    RenderableManager::Builder builder(capacity);
    builder.boundingBox({{0, 0, 0}, {10000, 10000, 10000}}).culling(false);
    // Blend order follows the primitive index. ImGui paints back to front, and without this order
    // translucent pieces could be sorted differently and windows would overlap wrongly.
    for (std::size_t p = 0; p < capacity; ++p) {
      builder.geometry(p, RenderableManager::PrimitiveType::TRIANGLES, spare.vb, spare.ib, 0, 0)
          .blendOrder(p, std::uint16_t(p))
          .material(p, ui_mis[p]);
    }
    builder.build(*engine, ui_entity);
    // Matches what the builder was just given, so the comparison in set_geometry starts from the
    // true state.
    ui_prims.assign(capacity, UiPrimitive{spare.vb, spare.ib, 0, 0});
  }
  // No renderable was ever built, so nothing can refer to the retired buffers and they can go at
  // once.
  if (ui_prims.empty()) {
    for (UiBuffers& r : retired) {
      if (r.vb) engine->destroy(r.vb);
      if (r.ib) engine->destroy(r.ib);
    }
    return;
  }
  const auto instance = rm.getInstance(ui_entity);
  // Changes a primitive only when its buffers or index range differ from the last call, so a UI at
  // rest costs few engine calls.
  auto set_geometry = [&](std::size_t p, VertexBuffer* vb, IndexBuffer* ib, std::size_t offset,
                          std::size_t count) {
    UiPrimitive& now = ui_prims[p];
    if (now.vb == vb && now.ib == ib && now.offset == offset && now.count == count) return;
    rm.setGeometryAt(instance, p, RenderableManager::PrimitiveType::TRIANGLES, vb, ib, offset,
                     count);
    now.vb = vb;
    now.ib = ib;
    now.offset = offset;
    now.count = count;
  };
  const TextureSampler sampler(TextureSampler::MinFilter::LINEAR,
                               TextureSampler::MagFilter::LINEAR);
  std::size_t p = 0;
  // Also stops at the number of primitives that exist, which bounds the indexing into ui_mis and
  // ui_prims.
  for (int i = 0; i < lists && p < ui_prims.size(); ++i) {
    const ImDrawList& list = *data.CmdLists[i];
    const UiBuffers& b = ui_buffers[std::size_t(i)];
    std::size_t offset = 0;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      // The commands of a list use consecutive stretches of its index buffer. The offset therefore
      // advances before the skip below, or each command after a skipped one would draw the wrong
      // triangles.
      const std::size_t first = offset;
      offset += cmd.ElemCount;
      if (cmd.UserCallback != nullptr || cmd.ElemCount == 0 || p >= ui_prims.size()) continue;
      // ImGui's texture id carries an image key. Both 0 and the all-ones key stand for the font
      // atlas.
      const auto key = static_cast<RenderKey>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
      const Texture* tex = transparent;  // an image that is not uploaded yet shows nothing
      if (key == 0 || key == ~RenderKey{0}) {
        tex = ui_atlas;
      } else if (auto it = images.find(key); it != images.end() && !it->second.cube) {
        // Prefers the plain copy, whose bytes are read undecoded; render targets and linear images
        // have none and use their main texture.
        tex = it->second.ui_texture != nullptr ? it->second.ui_texture : it->second.texture;
      }
      MaterialInstance* mi = ui_mis[p];
      // Binding is skipped when the slot showed the same texture last time.
      if (ui_mi_textures[p] != tex) {
        mi->setParameter("albedo", tex, sampler);
        ui_mi_textures[p] = tex;
      }
      // Scissor boxes count from the bottom left corner of the window.
      auto px_of = [](float v) { return std::uint32_t(std::clamp(v, 0.0f, 65535.0f)); };
      const float x0 = cmd.ClipRect.x * sx, y0 = cmd.ClipRect.y * sy;
      const float x1 = cmd.ClipRect.z * sx, y1 = cmd.ClipRect.w * sy;
      // ImGui measures from the top, so the box starts at the height minus its lower edge: in a
      // 1080-high window a clip from 100 to 300 gives bottom 780 and height 200. Negative values
      // clamp to 0 before the unsigned conversion.
      mi->setScissor(px_of(x0), px_of(fb_h - y1), px_of(x1 - x0), px_of(y1 - y0));
      set_geometry(p, b.vb, b.ib, first, cmd.ElemCount);
      ++p;
    }
  }
  // The renderable persists between frames, so unused primitives must be emptied, or old UI would
  // stay on screen. It also removes the last references to retired buffers.
  for (; p < ui_prims.size(); ++p) set_geometry(p, spare.vb, spare.ib, 0, 0);
  // Only now does no primitive point at the replaced buffers.
  for (UiBuffers& r : retired) {
    if (r.vb) engine->destroy(r.vb);
    if (r.ib) engine->destroy(r.ib);
  }
}

// Sends the lines gathered since the last frame to the GPU. Material, entity and buffers are made
// on first use and kept; a frame without lines only takes the entity out of the scenes.
void RenderBackend::Impl::upload_lines() {
  // Seven floats make a vertex, so three lines, which are 42 floats, give 6 vertices.
  const std::size_t count = line_vertices.size() / 7;
  if (count == 0) {
    if (line_in_scenes) {
      remove_from_scenes(line_entity);
      line_in_scenes = false;
    }
    return;
  }
  if (line_material == nullptr) {
    auto pkg = detail::build_line_material(engine->getJobSystem(),
                                           settings.backend == GraphicsBackend::OpenGL);
    // Without a material the lines are dropped, so they do not pile up; the next frame with lines
    // tries again.
    if (!pkg.error.empty()) {
      line_vertices.clear();
      return;
    }
    line_material = Material::Builder().package(pkg.bytes.data(), pkg.bytes.size()).build(*engine);
    line_mi = line_material->createInstance();
    line_entity = utils::EntityManager::get().create();
  }
  // Capacity doubles from at least 1024: 3000 vertices lead to 4096. Rare growth matters because
  // it replaces both buffers and the renderable.
  if (count > line_capacity) {
    std::size_t cap = std::max<std::size_t>(1024, line_capacity);
    while (cap < count) cap *= 2;
    auto& rm = engine->getRenderableManager();
    // The renderable points at the old buffers, so it is removed before they are destroyed. On the
    // first pass it does not exist yet.
    if (rm.hasComponent(line_entity)) {
      if (line_in_scenes) remove_from_scenes(line_entity);
      line_in_scenes = false;
      rm.destroy(line_entity);
    }
    if (line_vb) engine->destroy(line_vb);
    if (line_ib) engine->destroy(line_ib);
    // One interleaved buffer: position at byte 0, colour at byte 12, and 7 floats of 4 bytes make
    // the stride of 28.
    line_vb =
        VertexBuffer::Builder()
            .vertexCount(cap)
            .bufferCount(1)
            .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT3, 0, 28)
            .attribute(VertexAttribute::COLOR, 0, VertexBuffer::AttributeType::FLOAT4, 12, 28)
            .build(*engine);
    line_ib = IndexBuffer::Builder()
                  .indexCount(cap)
                  .bufferType(IndexBuffer::IndexType::UINT)
                  .build(*engine);
    // Indices simply count up, since no vertex is shared; each pair of them is one line. They are
    // filled for the full capacity, so later frames need not touch them.
    std::vector<std::uint32_t> idx(cap);
    for (std::size_t i = 0; i < cap; ++i) idx[i] = static_cast<std::uint32_t>(i);
    line_ib->setBuffer(*engine, copy_buffer(idx.data(), idx.size()));
    line_capacity = cap;
    // With culling off the box does not decide visibility, so a nominal one will do wherever the
    // lines lie.
    RenderableManager::Builder(1)
        .boundingBox({{0, 0, 0}, {1, 1, 1}})
        .culling(false)
        .castShadows(false)
        .receiveShadows(false)
        .material(0, line_mi)
        .geometry(0, RenderableManager::PrimitiveType::LINES, line_vb, line_ib, 0, count)
        .build(*engine, line_entity);
  }
  // The size is passed in floats, not vertices, because copy_buffer counts elements. Only the used
  // front part of the buffer is overwritten.
  line_vb->setBufferAt(*engine, 0, copy_buffer(line_vertices.data(), line_vertices.size()));
  auto& rm = engine->getRenderableManager();
  // The buffers may hold more than this frame needs, so the drawn range is set every time;
  // otherwise leftovers of a longer frame would show.
  rm.setGeometryAt(rm.getInstance(line_entity), 0, RenderableManager::PrimitiveType::LINES, line_vb,
                   line_ib, 0, count);
  // Lines belong to the window's cameras only.
  for (auto& [k, c] : cameras) {
    if (c.desc.target_image) continue;
    // Checked per camera on every frame, so a camera created since the last one gets the lines as
    // well.
    if (!c.scene->hasEntity(line_entity)) c.scene->addEntity(line_entity);
  }
  line_in_scenes = true;
}

// ---------------------------------------------------------------------------------------------

RenderBackend::RenderBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is a complete type, because the unique_ptr has to be able to delete
// it.
RenderBackend::~RenderBackend() = default;

// Returns null and fills error if any step of init fails; the partly started Impl is cleaned up by
// its destructor on the way out.
std::unique_ptr<RenderBackend> RenderBackend::create(const RenderSettings& settings,
                                                     std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  if (auto problem = impl->init()) {
    error = *problem;
    return nullptr;
  }
  return std::unique_ptr<RenderBackend>(new RenderBackend(std::move(impl)));
}

// Window cameras take viewport and aspect ratio from these settings, so they are applied again.
// Cameras that draw into an image keep that image's size.
void RenderBackend::resize(std::uint32_t width, std::uint32_t height) {
  if (width == impl_->settings.width && height == impl_->settings.height) return;
  impl_->settings.width = width;
  impl_->settings.height = height;
  for (auto& [k, c] : impl_->cameras)
    if (!c.desc.target_image) impl_->apply_camera(c);
}

std::uint32_t RenderBackend::width() const {
  return impl_->settings.width;
}
std::uint32_t RenderBackend::height() const {
  return impl_->settings.height;
}

// The choice is stored in any case but reaches the driver only when an OpenGL window is being
// presented to.
void RenderBackend::set_vsync(bool on) {
  if (on == impl_->settings.vsync) return;
  impl_->settings.vsync = on;
  if (impl_->window_drawable() != 0) detail::want_swap_interval(impl_->window_drawable(), on);
}

VsyncStatus RenderBackend::vsync_status() const {
  return detail::swap_interval_status(impl_->window_drawable());
}

// Returns the first broken rule, or nothing. set_mesh relies on it to index attributes by vertex
// without further checks, and the optional attributes must be either empty or as long as the
// positions.
std::optional<std::string> validate_mesh(const MeshData& m) {
  const std::size_t n = m.positions.size();
  if (n == 0) return std::string("mesh has no vertices");
  // Indices and GPU vertex counts are 32 bits wide.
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
  // An index past the last vertex would make the GPU read outside the buffer.
  for (std::uint32_t i : m.indices)
    if (i >= n) return std::string("index out of range");
  // Tests all four joints of a vertex, even those without weight. This keeps indices below the
  // number of matrices set_instance can pass on.
  for (const auto& j : m.joints)
    if (std::max({j.x, j.y, j.z, j.w}) >= kMaxBones)
      return std::string("joint index beyond the bone limit");
  return std::nullopt;
}

// Accepts one layer for a flat image or six square ones for a cube, each as tightly packed RGBA
// bytes.
std::optional<std::string> validate_image(const ImageData& img) {
  if (img.width == 0 || img.height == 0) return std::string("image is empty");
  if (img.layers != 1 && img.layers != 6) return std::string("image layer count must be 1 or 6");
  if (img.layers == 6 && img.width != img.height) return std::string("cube faces must be square");
  // Computed in 64 bits because 32 would wrap: 32768 * 32768 * 4 is exactly 2^32, which would come
  // out as 0.
  const std::uint64_t need = std::uint64_t(img.width) * img.height * img.layers * 4;
  if (img.rgba8.size() != need) return std::string("pixel data size does not match the image size");
  return std::nullopt;
}

// Uploads a mesh and puts it under the key. The new buffers are complete before the old mesh is
// touched, so a rejected mesh leaves the previous one on screen.
std::optional<std::string> RenderBackend::set_mesh(RenderKey key, const MeshData& m) {
  if (auto err = validate_mesh(m)) return err;
  Engine& engine = *impl_->engine;
  const std::size_t n = m.positions.size();

  // Tangent frames from normals (and uvs when present) for lighting.
  std::vector<glm::vec3> flat;
  const glm::vec3* normals = m.normals.data();
  // Without normals each vertex gets one pointing up, so the mesh is still lit, only uniformly.
  if (m.normals.empty()) {
    flat.assign(n, glm::vec3(0.0f, 1.0f, 0.0f));
    normals = flat.data();
  }
  std::vector<filament::math::short4> quats(n);
  {
    // The cast works because both vector types are three packed floats. The helper derives a
    // tangent frame per vertex, stored as a quaternion in four shorts.
    auto* so = geometry::SurfaceOrientation::Builder()
                   .vertexCount(n)
                   .normals(reinterpret_cast<const float3*>(normals))
                   .build();
    so->getQuats(quats.data(), n);
    delete so;
  }
  // Missing uvs become 0 and missing colours white, so every mesh offers the same first four
  // attributes to whichever material it is drawn with.
  std::vector<glm::vec2> uv(m.uv0.begin(), m.uv0.end());
  if (uv.empty()) uv.assign(n, glm::vec2(0.0f));
  std::vector<glm::vec4> col(m.colors.begin(), m.colors.end());
  if (col.empty()) col.assign(n, glm::vec4(1.0f));
  const bool skinned = !m.joints.empty();

  VertexBuffer::Builder vbb;
  // One buffer per attribute: 0 to 3 are always present, 4 and 5 only for skinned meshes. The
  // setBufferAt calls below depend on these numbers.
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
  // The largest joint that matters, compared later with the number of matrices. A vertex naming
  // joint 40 with weight 0 does not raise it.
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

  // Starts inside out so that the first vertex sets both corners; validation guarantees at least
  // one.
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
  // Needed for a new key as well: instances that named this mesh before it existed are built now.
  impl_->rebuild_instances_using_mesh(key);
  return std::nullopt;
}

// Instances that use the mesh disappear but stay registered, and a later set_mesh under the same
// key brings them back.
void RenderBackend::remove_mesh(RenderKey key) {
  auto it = impl_->meshes.find(key);
  if (it == impl_->meshes.end()) return;
  for (auto& [k, inst] : impl_->instances)
    if (inst.desc.mesh == key) impl_->unbuild_instance(inst);
  impl_->destroy_mesh(it->second);
  impl_->meshes.erase(it);
}

// Uploads an image and swaps it in under the key, then refreshes the materials and sky boxes that
// name it. Errors return before the swap, so the earlier image stays in use.
std::optional<std::string> RenderBackend::set_image(RenderKey key, const ImageData& img) {
  if (auto err = validate_image(img)) return err;
  Engine& engine = *impl_->engine;
  const bool cube = img.layers == 6;
  // Cube maps get a single level even if mipmaps were asked for; the sampler is corrected further
  // down to match.
  const std::uint32_t levels = img.sampler.mipmaps && !cube ? mip_levels(img.width, img.height) : 1;
  Texture* tex =
      Texture::Builder()
          .width(img.width)
          .height(img.height)
          .levels(levels)
          .sampler(cube ? Texture::Sampler::SAMPLER_CUBEMAP : Texture::Sampler::SAMPLER_2D)
          .format(img.srgb ? Texture::InternalFormat::SRGB8_A8 : Texture::InternalFormat::RGBA8)
          .build(engine);
  if (tex == nullptr) return std::string("texture rejected");
  if (cube) {
    // The faces lie one after another in a single upload: for 2x2 faces each takes 16 bytes, so
    // face 3 starts at 48.
    const std::size_t face = std::size_t(img.width) * img.height * 4;
    Texture::FaceOffsets offsets;
    for (int f = 0; f < 6; ++f) offsets[f] = face * f;
    // The sampler's cube faces are laid out for a left-handed frame; in our right-handed one each
    // face would show mirrored, so its rows go up reversed.
    std::vector<std::uint8_t> mirrored(img.rgba8.size());
    // Treats the six faces as one strip of height * 6 rows. In each row pixel x comes from width -
    // 1 - x, so at width 4 the first pixel takes the fourth.
    const std::size_t row = std::size_t(img.width) * 4;
    for (std::size_t r = 0; r < std::size_t(img.height) * 6; ++r)
      for (std::size_t x = 0; x < img.width; ++x)
        std::memcpy(&mirrored[r * row + x * 4], &img.rgba8[r * row + (img.width - 1 - x) * 4], 4);
    tex->setImage(engine, 0, copy_pixels(mirrored.data(), mirrored.size()), offsets);
  } else {
    tex->setImage(engine, 0, copy_pixels(img.rgba8.data(), img.rgba8.size()));
    // Only the top level was uploaded; the smaller ones are computed from it, and sampling them
    // before this would read undefined data.
    if (levels > 1) tex->generateMipmaps(engine);
  }
  Impl::Image image;
  image.texture = tex;
  if (img.srgb && !cube) {
    image.ui_texture = Texture::Builder()
                           .width(img.width)
                           .height(img.height)
                           .levels(1)
                           .format(Texture::InternalFormat::RGBA8)
                           .build(engine);
    // The main texture is not in the map yet, so nobody else would free it.
    if (image.ui_texture == nullptr) {
      engine.destroy(tex);
      return std::string("texture rejected");
    }
    image.ui_texture->setImage(
        engine, 0, copy_pixels(img.rgba8.data(), std::size_t(img.width) * img.height * 4));
  }
  image.sampler = make_sampler(img.sampler);
  // Happens for cube maps and 1x1 images. A filter that expects several levels does not fit a
  // texture that has one.
  if (levels == 1 && img.sampler.mipmaps) {
    image.sampler.setMinFilter(img.sampler.min == FilterMode::Linear
                                   ? TextureSampler::MinFilter::LINEAR
                                   : TextureSampler::MinFilter::NEAREST);
  }
  image.cube = cube;
  image.width = img.width;
  image.height = img.height;
  // Removed first because emplace keeps an existing entry. For a moment users fall back to white
  // or the clear colour; the loops below then hand them the new texture, with no frame drawn in
  // between.
  remove_image(key);
  impl_->images.emplace(key, image);
  for (auto& [k, m] : impl_->materials)
    if (Impl::uses_image(m, key)) impl_->apply_material(m);
  // Covers cameras that were waiting for this sky as well as those that showed the previous image.
  for (auto& [k, c] : impl_->cameras)
    if (c.desc.skybox && c.desc.skybox->cube_image == key) impl_->apply_skybox(c);
  return std::nullopt;
}

// Creates an image that cameras can draw into and materials or the UI can show, in place of
// whatever the key held before.
std::optional<std::string> RenderBackend::set_render_target(RenderKey key, std::uint32_t width,
                                                            std::uint32_t height) {
  if (width == 0 || height == 0 || width > 8192 || height > 8192)
    return std::string("render target size out of range");
  Engine& engine = *impl_->engine;
  Impl::Image image;
  // Needs both usages: it is the colour output of a camera and then an input to other views in the
  // same frame.
  image.texture = Texture::Builder()
                      .width(width)
                      .height(height)
                      .levels(1)
                      .usage(Texture::Usage::COLOR_ATTACHMENT | Texture::Usage::SAMPLEABLE)
                      .format(Texture::InternalFormat::RGBA8)
                      .build(engine);
  // Serves depth testing only and is never sampled, so that is its sole usage.
  image.depth = Texture::Builder()
                    .width(width)
                    .height(height)
                    .levels(1)
                    .usage(Texture::Usage::DEPTH_ATTACHMENT)
                    .format(Texture::InternalFormat::DEPTH24)
                    .build(engine);
  image.target = RenderTarget::Builder()
                     .texture(RenderTarget::AttachmentPoint::COLOR, image.texture)
                     .texture(RenderTarget::AttachmentPoint::DEPTH, image.depth)
                     .build(engine);
  // One level only, so the filters do not involve mipmaps.
  image.sampler =
      TextureSampler(TextureSampler::MinFilter::LINEAR, TextureSampler::MagFilter::LINEAR);
  image.width = width;
  image.height = height;
  remove_image(key);
  impl_->images.emplace(key, image);
  for (auto& [k, m] : impl_->materials)
    if (Impl::uses_image(m, key)) impl_->apply_material(m);
  // remove_image sent cameras of the old target back to window settings, and others may have been
  // waiting; both get the new target and its aspect ratio here.
  for (auto& [k, c] : impl_->cameras)
    if (c.desc.target_image == key) impl_->apply_camera(c);
  return std::nullopt;
}

// Takes the image out of the map first, so that applying its users again no longer finds it and
// they switch to their fallbacks. Only then are the textures destroyed.
void RenderBackend::remove_image(RenderKey key) {
  auto it = impl_->images.find(key);
  if (it == impl_->images.end()) return;
  // Keeps the handles, since erasing the entry would lose them before they are freed.
  Impl::Image old = it->second;
  impl_->images.erase(it);
  // Let go of every use before the texture goes.
  for (auto& [k, m] : impl_->materials)
    if (Impl::uses_image(m, key)) impl_->apply_material(m);
  for (auto& [k, c] : impl_->cameras) {
    // apply_camera renews the sky as well, so the second branch is needed only for cameras that
    // draw elsewhere.
    if (c.desc.target_image == key)
      impl_->apply_camera(c);
    else if (c.desc.skybox && c.desc.skybox->cube_image == key)
      impl_->apply_skybox(c);
  }
  impl_->destroy_image(old);
}

bool RenderBackend::has_image(RenderKey key) const {
  return impl_->images.count(key) != 0;
}

// Compiles a source at most once per set of fallbacks and shares the result between keys. A source
// that fails returns its error and leaves the material already under the key untouched.
std::optional<std::string> RenderBackend::set_custom_material(RenderKey key,
                                                              const std::string& source,
                                                              const CustomMaterialParams& params) {
  const bool opengl = impl_->settings.backend == GraphicsBackend::OpenGL;
  // Lighting and alpha kind are part of the key because they change what is compiled: a lit
  // material of kind 2 is stored as "02" followed by its source.
  const std::string cache_key =
      std::to_string(params.unlit) + std::to_string(int(params.alpha_mode.kind)) + source;
  // fresh is true only for a key seen for the first time, so a cached failure is told apart from a
  // source not yet tried.
  auto [cit, fresh] = impl_->compiled.try_emplace(cache_key);
  Impl::Compiled& c = cit->second;
  if (fresh) {
    auto build = detail::build_custom_material(impl_->engine->getJobSystem(), source, opengl,
                                               params.unlit, params.alpha_mode.kind);
    if (!build.package.error.empty()) {
      c.error = build.package.error;
    } else {
      c.material = Material::Builder()
                       .package(build.package.bytes.data(), build.package.bytes.size())
                       .build(*impl_->engine);
      if (c.material == nullptr) c.error = "material package rejected";
      // The declared order is kept, since apply_custom matches values to parameters by position.
      c.params = std::move(build.params);
      c.states_culling = build.states_culling;
    }
  }
  if (c.material == nullptr) return c.error;  // a failed source is not compiled again
  auto it = impl_->materials.find(key);
  // Same compiled source, so new values go into the existing material instance and no renderable
  // has to be rebuilt.
  if (it != impl_->materials.end() && it->second.compiled == &c) {
    it->second.params = params;
    impl_->apply_custom(it->second);
    return std::nullopt;
  }
  Impl::Mat m;
  m.mi = c.material->createInstance();
  m.compiled = &c;
  m.params = params;
  // Filled before it is installed, so renderables never switch to an instance without values.
  impl_->apply_custom(m);
  impl_->install_material(key, m);
  return std::nullopt;
}

// Updates in place while lighting and alpha kind stay the same; otherwise it makes an instance of
// the other variant and moves the renderables over to it.
std::optional<std::string> RenderBackend::set_standard_material(RenderKey key,
                                                                const StandardMaterialDesc& desc) {
  std::string error;
  Material* mat = impl_->variant(desc.unlit, desc.alpha_mode.kind, error);
  if (mat == nullptr) return error;
  // Must match the index used in variant(), since it decides whether an existing instance can be
  // kept. Custom materials carry -1 and so are always replaced.
  const int variant = (desc.unlit ? 3 : 0) + static_cast<int>(desc.alpha_mode.kind);
  auto it = impl_->materials.find(key);
  if (it != impl_->materials.end() && it->second.variant == variant) {
    it->second.desc = desc;
    impl_->apply_standard(it->second);
    return std::nullopt;
  }
  Impl::Mat m;
  m.mi = mat->createInstance();
  m.variant = variant;
  m.desc = desc;
  impl_->apply_standard(m);
  impl_->install_material(key, m);
  return std::nullopt;
}

// Like remove_mesh, it leaves the instances registered but unbuilt. They have to go first, as
// their renderables point at the material instance.
void RenderBackend::remove_material(RenderKey key) {
  auto it = impl_->materials.find(key);
  if (it == impl_->materials.end()) return;
  for (auto& [k, inst] : impl_->instances)
    if (inst.desc.material == key) impl_->unbuild_instance(inst);
  impl_->engine->destroy(it->second.mi);
  impl_->materials.erase(it);
}

// Adds or updates an instance. Movement and new bone matrices take a short path; anything fixed
// when the renderable was built causes a rebuild.
void RenderBackend::set_instance(RenderKey key, const InstanceDesc& desc) {
  auto [it, fresh] = impl_->instances.try_emplace(key);
  Impl::Instance& inst = it->second;
  if (fresh) inst.entity = utils::EntityManager::get().create();
  std::vector<mat4f> bones;
  // Matrices past the limit are dropped; validate_mesh admits no joint that would need them.
  const std::size_t nb = std::min(desc.joint_matrices.size(), kMaxBones);
  bones.reserve(nb);
  for (std::size_t i = 0; i < nb; ++i) bones.push_back(to_mat4f(desc.joint_matrices[i]));
  // Lists what is fixed at build time, the bone count included. An instance that is not built
  // never counts as the same, so each call tries once more to build it.
  const bool same_shape =
      inst.built && inst.desc.mesh == desc.mesh && inst.desc.material == desc.material &&
      inst.desc.cast_shadows == desc.cast_shadows &&
      inst.desc.receive_shadows == desc.receive_shadows && inst.bones.size() == bones.size();
  inst.desc = desc;
  // The span points into the caller's memory, which may be gone after this call; the matrices live
  // on in bones.
  inst.desc.joint_matrices = {};
  inst.bones = std::move(bones);
  if (!same_shape) {
    impl_->rebuild_instance(inst);
    return;
  }
  auto& tm = impl_->engine->getTransformManager();
  auto& rm = impl_->engine->getRenderableManager();
  const auto ri = rm.getInstance(inst.entity);
  // The same test as in rebuild_instance, because bones may be set only on a renderable built with
  // room for them. The lookups insert nothing: a built instance always has its mesh in the map.
  const bool skinned = !inst.bones.empty() && impl_->meshes[inst.desc.mesh].skinned &&
                       impl_->meshes[inst.desc.mesh].max_joint < inst.bones.size();
  if (skinned) rm.setBones(ri, inst.bones.data(), inst.bones.size());
  tm.setTransform(tm.getInstance(inst.entity), to_mat4f(desc.world));
}

// For pure movement. It leaves bones, mesh and material alone and ignores unknown keys.
void RenderBackend::set_instance_transform(RenderKey key, const glm::mat4& world) {
  auto it = impl_->instances.find(key);
  if (it == impl_->instances.end()) return;
  it->second.desc.world = world;
  // The matrix is already stored, so rebuild_instance will use it once the instance can be built.
  if (!it->second.built) return;
  auto& tm = impl_->engine->getTransformManager();
  tm.setTransform(tm.getInstance(it->second.entity), to_mat4f(world));
}

// Removes the renderable from the scenes first, then the remaining components such as the
// transform, and gives the entity id back last.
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

// Always refreshes all lights, since each value of a directional light can affect either the
// choice of the sun or the ambient share.
void RenderBackend::set_directional_light(RenderKey key, const DirectionalLightDesc& desc) {
  auto [it, fresh] = impl_->lights.try_emplace(key);
  if (fresh) it->second.entity = utils::EntityManager::get().create();
  it->second.directional = true;
  it->second.dir = desc;
  impl_->refresh_lights();
}

// Adds or updates a point light, avoiding the full refresh where it can.
void RenderBackend::set_point_light(RenderKey key, const PointLightDesc& desc) {
  auto [it, fresh] = impl_->lights.try_emplace(key);
  Impl::Light& l = it->second;
  if (fresh) l.entity = utils::EntityManager::get().create();
  const bool was_directional = l.directional;
  // Turning shadows on or off needs a new component here, and a light that used to be directional
  // may have been the sun, so both go through refresh_lights.
  const bool same_shape =
      !fresh && !was_directional && l.created && l.point.shadows == desc.shadows;
  l.directional = false;
  l.point = desc;
  if (!same_shape) {
    impl_->refresh_lights();
    return;
  }
  // The common per-frame case (flicker, motion) changes values only.
  auto& lm = impl_->engine->getLightManager();
  // No ambient update is needed on this path, because point lights do not contribute to that sum.
  auto li = lm.getInstance(l.entity);
  lm.setColor(li, linear(desc.color_srgb));
  lm.setIntensity(li, desc.intensity);
  lm.setFalloff(li, std::max(desc.range, 0.01f));
  lm.setPosition(li, {desc.position.x, desc.position.y, desc.position.z});
}

// The refresh comes after the erase, so another directional light can take over as the sun.
void RenderBackend::remove_light(RenderKey key) {
  auto it = impl_->lights.find(key);
  if (it == impl_->lights.end()) return;
  if (it->second.created) {
    impl_->remove_from_scenes(it->second.entity);
    impl_->engine->getLightManager().destroy(it->second.entity);
  }
  utils::EntityManager::get().destroy(it->second.entity);
  impl_->lights.erase(it);
  impl_->refresh_lights();
}

void RenderBackend::set_ambient(const AmbientDesc& ambient) {
  impl_->ambient = ambient;
  impl_->rebuild_ambient();
}

// Creates a camera on first use, then works out which parts differ from the stored description and
// applies only those, as the transform often changes alone.
void RenderBackend::set_camera(RenderKey key, const CameraDesc& desc) {
  auto [it, fresh] = impl_->cameras.try_emplace(key);
  Impl::Cam& c = it->second;
  Engine& engine = *impl_->engine;
  if (fresh) {
    c.entity = utils::EntityManager::get().create();
    c.camera = engine.createCamera(c.entity);
    // Exposure of EV100 ~9.7 so that lux and nits in the usual daylight ranges land near 1.
    c.camera->setExposure(4.0f, 1.0f / 50.0f, 100.0f);
    c.scene = engine.createScene();
    c.view = engine.createView();
    c.view->setScene(c.scene);
    c.view->setCamera(c.camera);
    c.view->setPostProcessingEnabled(impl_->settings.post_processing);
    // A new scene starts empty, so it has to catch up on the renderables and lights that were
    // added to the other scenes earlier. Debug lines join in upload_lines.
    for (auto& [k, inst] : impl_->instances)
      if (inst.built) c.scene->addEntity(inst.entity);
    for (auto& [k, l] : impl_->lights)
      if (l.created) c.scene->addEntity(l.entity);
    c.view->setColorGrading(impl_->grading);
  }
  // Compared with the old description, so this must come before it is overwritten. If just one
  // side has a sky the has_value test already decides, and the pointers are followed only when
  // both have one.
  const bool skybox_changed =
      fresh || c.desc.skybox.has_value() != desc.skybox.has_value() ||
      (desc.skybox && (c.desc.skybox->cube_image != desc.skybox->cube_image ||
                       c.desc.skybox->brightness != desc.skybox->brightness)) ||
      c.desc.clear_color_srgb != desc.clear_color_srgb || c.desc.clear != desc.clear;
  // Covers what apply_camera sets besides the transform. The active flag and the order are absent
  // because render_frame reads them from the description each time.
  const bool layout_changed =
      fresh || c.desc.target_image != desc.target_image ||
      c.desc.projection.fov_y != desc.projection.fov_y ||
      c.desc.projection.near != desc.projection.near ||
      c.desc.projection.far != desc.projection.far ||
      c.desc.fog.has_value() != desc.fog.has_value() ||
      (desc.fog && (c.desc.fog->start != desc.fog->start || c.desc.fog->end != desc.fog->end ||
                    c.desc.fog->color_srgb != desc.fog->color_srgb));
  c.desc = desc;
  if (layout_changed) {
    impl_->apply_camera(c);  // includes the sky
  } else {
    c.camera->setModelMatrix(to_mat4f(desc.world));
    if (skybox_changed) {
      // The ambient light follows, since its intensity is tied to the brightness of the sky.
      impl_->apply_skybox(c);
      impl_->apply_ambient(c);
    }
  }
}

// View and scene go before the sky box and ambient light they refer to. Renderables and lights in
// the scene belong to the other maps and are not affected.
void RenderBackend::remove_camera(RenderKey key) {
  auto it = impl_->cameras.find(key);
  if (it == impl_->cameras.end()) return;
  Engine& engine = *impl_->engine;
  Impl::Cam& c = it->second;
  engine.destroy(c.view);
  engine.destroy(c.scene);
  if (c.skybox) engine.destroy(c.skybox);
  if (c.ambient) engine.destroy(c.ambient);
  engine.destroyCameraComponent(c.entity);
  utils::EntityManager::get().destroy(c.entity);
  impl_->cameras.erase(it);
}

// Appends two vertices of seven floats each, to be drawn by the next render_frame call and then
// forgotten. The colour is converted to linear here, alpha is not.
void RenderBackend::debug_line(const DebugLine& line) {
  const glm::vec3 c = srgb_to_linear(glm::vec3(line.color_srgb));
  const float a = line.color_srgb.a;
  auto& v = impl_->line_vertices;
  v.insert(v.end(), {line.a.x, line.a.y, line.a.z, c.x, c.y, c.z, a, line.b.x, line.b.y, line.b.z,
                     c.x, c.y, c.z, a});
}

// Draws nothing itself but adds 3 * segments lines: 16 segments give 48 lines with a step of about
// 0.39 radians. Fewer than 3 segments would not enclose an area, so the count is clamped.
void RenderBackend::debug_sphere(glm::vec3 center, float radius, glm::vec4 color, int segments) {
  segments = std::clamp(segments, 3, 256);
  const float step = 6.28318531f / static_cast<float>(segments);
  // Three great circles, one per axis plane.
  for (int axis = 0; axis < 3; ++axis) {
    for (int i = 0; i < segments; ++i) {
      // The end angle of one piece is computed like the start angle of the next, so neighbouring
      // lines meet.
      const float a0 = step * static_cast<float>(i), a1 = step * static_cast<float>(i + 1);
      auto point = [&](float a) {
        const float s = std::sin(a) * radius, k = std::cos(a) * radius;
        switch (axis) {
          case 0:
            return center + glm::vec3(k, s, 0.0f);
          case 1:
            return center + glm::vec3(k, 0.0f, s);
          default:
            return center + glm::vec3(0.0f, k, s);
        }
      };
      debug_line({point(a0), point(a1), color});
    }
  }
}

// Only queues the path; the picture is taken from the next frame that is actually drawn. An empty
// path is reserved for read_window_pixels.
void RenderBackend::request_screenshot(const std::string& path) {
  impl_->shot_requests.push_back(path);
}

// Hands over the finished results and leaves the list empty. A shot appears here after the driver
// has delivered its pixels, which can be later than the frame that took it.
std::vector<ScreenshotResult> RenderBackend::take_screenshot_results() {
  std::vector<ScreenshotResult> out;
  out.swap(impl_->shot_results);
  return out;
}

// Draws one frame. Returns false when the renderer declines to begin it; reads and screenshot
// requests then stay queued for the next call, while debug lines are used up either way.
bool RenderBackend::render_frame() {
  Impl& d = *impl_;
  using clock = std::chrono::steady_clock;
  const auto frame_start = clock::now();
  d.upload_lines();
  // upload_lines has already copied them, so the next frame can start collecting.
  d.line_vertices.clear();
  d.timings.passes.clear();

  // Pointers into the map stay valid, as nothing adds or removes cameras during the frame.
  std::vector<Impl::Cam*> order;
  for (auto& [k, c] : d.cameras) {
    if (!c.desc.active) continue;
    // A camera meant for an image draws nowhere until that image is a render target; it must
    // never paint its picture into the window instead.
    if (c.desc.target_image) {
      auto img = d.images.find(*c.desc.target_image);
      if (img == d.images.end() || img->second.target == nullptr) continue;
    }
    order.push_back(&c);
  }
  // Off-screen cameras first, so the window's cameras and the UI can show their images.
  std::stable_sort(order.begin(), order.end(), [](const Impl::Cam* a, const Impl::Cam* b) {
    // Order values are compared only within a group: an image camera of order 5 is still drawn
    // before a window camera of order 0. The sort is stable, so equal orders keep the map's
    // sequence.
    const bool ao = a->desc.target_image.has_value(), bo = b->desc.target_image.has_value();
    if (ao != bo) return ao;
    return a->desc.order < b->desc.order;
  });

  // The UI is filled in before the frame starts: the engine takes up material parameters when a
  // frame begins, so a UI set up after that would draw with the previous frame's textures.
  if (d.ui_data != nullptr) d.draw_ui();
  // Filament may ask to skip a frame, for instance when the GPU is behind; nothing may be rendered
  // in that case.
  if (!d.renderer->beginFrame(d.swap_chain)) {
    d.timings.frame_ms =
        std::chrono::duration<double, std::milli>(clock::now() - frame_start).count();
    return false;
  }
  // The first window camera is drawn opaque and the later ones translucent, so they do not wipe
  // out what is already there.
  bool first_window_view = true;
  for (Impl::Cam* c : order) {
    const bool to_window = !c->desc.target_image.has_value();
    if (to_window) {
      // A later window camera draws over the earlier ones.
      c->view->setBlendMode(first_window_view ? View::BlendMode::OPAQUE
                                              : View::BlendMode::TRANSLUCENT);
      first_window_view = false;
    }
    // Measures the time this thread spends issuing the view, not the time the GPU takes to draw
    // it.
    const auto t0 = clock::now();
    d.renderer->render(c->view);
    // Named by where they draw, so the names stay the same while cameras come and go.
    std::string name =
        (to_window ? "camera_window_" : "camera_image_") + std::to_string(c->desc.order);
    d.timings.passes.push_back(
        {std::move(name), std::chrono::duration<double, std::milli>(clock::now() - t0).count()});
  }
  if (d.ui_data != nullptr) {
    if (d.ui_view) {
      const auto t0 = clock::now();
      d.renderer->render(d.ui_view);
      d.timings.passes.push_back(
          {"ui", std::chrono::duration<double, std::milli>(clock::now() - t0).count()});
    }
  }
  // Queued after all views were rendered, so the pixels belong to this frame.
  for (auto& r : d.reads) {
    auto it = d.images.find(r.image);
    // The image is gone or is no longer a target. Marking the read as done with nothing delivered
    // ends the wait, and the size check in read_image_pixels turns it into a failure.
    if (it == d.images.end() || it->second.target == nullptr) {
      *r.done = true;
      continue;
    }
    const std::uint32_t w = it->second.width, h = it->second.height;
    // The driver writes straight into this memory later, so the vector must not be resized until
    // done is set.
    r.out->assign(std::size_t(w) * h * 4, 0);
    struct Ctx {
      bool* done;
    };
    d.renderer->readPixels(
        it->second.target, 0, 0, w, h,
        backend::PixelBufferDescriptor(
            r.out->data(), r.out->size(), backend::PixelDataFormat::RGBA,
            backend::PixelDataType::UBYTE,
            [](void*, size_t, void* user) { *static_cast<bool*>(user) = true; }, r.done));
  }
  // Only the requests are dropped; the driver holds its own pointers to the destination and the
  // flag.
  d.reads.clear();
  for (const std::string& path : d.shot_requests) {
    // Freed by the callback below. Width and height are recorded now because the window may be
    // resized before the pixels arrive.
    auto* shot = new Impl::PendingShot{&d, path, d.settings.width, d.settings.height, {}};
    // Sized before the descriptor takes its address, and not changed until the callback runs.
    shot->pixels.assign(std::size_t(shot->width) * shot->height * 4, 0);
    d.renderer->readPixels(0, 0, shot->width, shot->height,
                           backend::PixelBufferDescriptor(
                               shot->pixels.data(), shot->pixels.size(),
                               backend::PixelDataFormat::RGBA, backend::PixelDataType::UBYTE,
                               [](void*, size_t, void* user) {
                                 auto* s = static_cast<Impl::PendingShot*>(user);
                                 ScreenshotResult res;
                                 res.path = s->path;
                                 // Rows arrive top-down already; the window has no meaningful
                                 // alpha.
                                 for (std::size_t i = 3; i < s->pixels.size(); i += 4)
                                   s->pixels[i] = 255;
                                 // A capture for read_window_pixels: the bytes are moved to the
                                 // Impl and no file is written or result recorded.
                                 if (s->path.empty()) {
                                   s->impl->window_pixels = std::move(s->pixels);
                                   s->impl->window_read_done = true;
                                   delete s;
                                   return;
                                 }
                                 auto err = write_png(s->path, s->width, s->height, s->pixels);
                                 // A failed write still produces a result, so the caller hears
                                 // about every requested file.
                                 res.ok = !err.has_value();
                                 if (err) res.error = *err;
                                 s->impl->shot_results.push_back(res);
                                 delete s;
                               },
                               shot));
  }
  d.shot_requests.clear();
  // Closes the frame only after the reads are queued, because the swap chain can be read only
  // between beginFrame and endFrame.
  d.renderer->endFrame();
  d.timings.frame_ms =
      std::chrono::duration<double, std::milli>(clock::now() - frame_start).count();
  return true;
}

// Blocks until the driver has worked off what was queued; the two read functions below use it to
// wait for their pixels.
void RenderBackend::finish() {
  impl_->engine->flushAndWait();
}

// Stores only the pointers, so the draw data and fonts must stay valid through the render_frame
// calls that use them. Null data turns the overlay off. The size is in logical pixels.
void RenderBackend::set_ui_overlay(ImDrawData* data, glm::vec2 display_size, ImFontAtlas* fonts) {
  impl_->ui_data = data;
  impl_->ui_size = display_size;
  impl_->ui_fonts = fonts;
}

// Renders and waits until the target's pixels are in memory. It draws real frames, so pending
// debug lines and screenshots are consumed along the way. Returns nothing for an image that is not
// a render target.
std::optional<std::vector<std::uint8_t>> RenderBackend::read_image_pixels(RenderKey image) {
  auto it = impl_->images.find(image);
  if (it == impl_->images.end() || it->second.target == nullptr) return std::nullopt;
  const std::uint32_t w = it->second.width, h = it->second.height;
  std::vector<std::uint8_t> raw;
  bool done = false;
  // Hands out addresses of local variables, which is why the function waits for the callback
  // before it returns.
  impl_->reads.push_back({image, &raw, &done});
  // A skipped frame leaves the request queued, so another is rendered. Once it has been taken up,
  // further rounds only wait. Twenty rounds bound the loop.
  for (int attempt = 0; attempt < 20 && !done; ++attempt) {
    if (!impl_->reads.empty()) render_frame();
    finish();
  }
  // If no frame took the request, it must not stay behind pointing at locals that are about to
  // vanish.
  impl_->reads.clear();
  if (!done || raw.size() != std::size_t(w) * h * 4) return std::nullopt;
  // Render targets are stored bottom row first.
  std::vector<std::uint8_t> out(raw.size());
  const std::size_t row = std::size_t(w) * 4;
  // Turns the picture upright: with 3 rows, output row 0 comes from row 2 and row 2 from row 0.
  for (std::uint32_t y = 0; y < h; ++y)
    std::memcpy(out.data() + y * row, raw.data() + (h - 1 - y) * row, row);
  return out;
}

// Goes through the screenshot path, so the picture includes the UI and has its alpha set to 255.
// The rows already arrive top first and need no turning.
std::optional<std::vector<std::uint8_t>> RenderBackend::read_window_pixels() {
  // An empty path marks an in-memory capture.
  impl_->window_read_done = false;
  // Clears what an earlier capture may have left, so old pixels cannot pass for new ones.
  impl_->window_pixels.clear();
  impl_->shot_requests.push_back(std::string());
  // Draws again only while requests are waiting, which happens when frames are skipped; otherwise
  // it just waits for the callback.
  for (int attempt = 0; attempt < 20 && !impl_->window_read_done; ++attempt) {
    if (!impl_->shot_requests.empty()) render_frame();
    finish();
  }
  // Withdraws a capture that no frame picked up, while file screenshots keep their place in the
  // queue.
  impl_->shot_requests.erase(
      std::remove(impl_->shot_requests.begin(), impl_->shot_requests.end(), std::string()),
      impl_->shot_requests.end());
  if (!impl_->window_read_done) return std::nullopt;
  return std::move(impl_->window_pixels);
}

// Refers to the live record, which the next render_frame clears and fills again; keep a copy to
// compare frames.
const RenderTimings& RenderBackend::timings() const {
  return impl_->timings;
}

}  // namespace engine
