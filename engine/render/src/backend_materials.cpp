// The standard material, custom materials and their instances.
#include "backend_impl.hpp"

namespace engine {

using namespace backend_detail;

// Turns material descriptions into Filament material instances and keeps one per key. Both setters
// first check the frame's quota, then find the Material: the standard path picks one of a few
// prebuilt variants, the custom path compiles source once and caches it. If the key already holds
// an instance of that same Material, only its parameters are rewritten. Otherwise a new instance
// is filled in, stored, and handed to the renderables using the key before the old one is
// destroyed. A standard variant that fails to build stays null and is tried again on the next
// request, whereas a failed custom source is remembered.
Material* RenderBackend::Impl::variant(bool unlit, AlphaMode::Kind alpha, std::string& error) {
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

// Falls back to the white texture with a default sampler when there is no key, the image has not
// arrived, or it is a cube map, so a 2D sampler parameter is given a texture in each case.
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

// Counts against the quota that material_room checks, so run that check first. The base colour is
// converted to linear, but its alpha passes through as it is.
void RenderBackend::Impl::apply_standard(Mat& m) {
  ++materials_changed;
  const StandardMaterialDesc& d = m.desc;
  const float3 base = linear(glm::vec3(d.base_color_srgb));
  m.mi->setParameter("baseColor", float4{base, d.base_color_srgb.a});
  m.mi->setParameter("roughness", std::clamp(d.perceptual_roughness, 0.0f, 1.0f));
  m.mi->setParameter("metallic", std::clamp(d.metallic, 0.0f, 1.0f));
  m.mi->setParameter("reflectance", std::clamp(d.reflectance, 0.0f, 1.0f));
  m.mi->setParameter("emissive",
                     float3{d.emissive_linear.x, d.emissive_linear.y, d.emissive_linear.z});
  TextureSampler sampler;
  Texture* tex = texture_of(d.base_color_texture, sampler);
  m.mi->setParameter("baseColorMap", tex, sampler);
  m.mi->setCullingMode(cull_mode(d.cull));
  // The threshold is set only for the Mask variant, the one kind that has a cutoff.
  if (d.alpha_mode.kind == AlphaMode::Kind::Mask) m.mi->setMaskThreshold(d.alpha_mode.cutoff);
}

// Matches values to declared parameters by order, not by name. Samplers and uniforms are counted
// separately, and each uniform uses up a whole vec4 whatever its size: Float, Sampler2d, Float3
// read uniforms[0].x, textures[0] and uniforms[1].xyz. Missing uniforms become zero and missing
// textures white.
void RenderBackend::Impl::apply_custom(Mat& m) {
  ++materials_changed;
  const auto* c = static_cast<const Compiled*>(m.compiled);
  std::size_t next_uniform = 0, next_texture = 0;
  for (const auto& p : c->params) {
    using K = detail::DeclaredParam::Kind;
    if (p.kind == K::Sampler2d) {
      std::optional<RenderKey> key;
      if (next_texture < m.params.textures.size()) key = m.params.textures[next_texture];
      ++next_texture;
      TextureSampler sampler;
      Texture* tex = texture_of(key, sampler);
      m.mi->setParameter(p.name.c_str(), tex, sampler);
      continue;
    }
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
      default:
        m.mi->setParameter(p.name.c_str(), float4{v.x, v.y, v.z, v.w});
        break;
    }
  }
  // Culling written in the source wins over the caller's setting.
  if (!c->states_culling) m.mi->setCullingMode(cull_mode(m.params.cull));
}

// The new instance must be in the map first, because the rebuild looks it up there. The old one
// goes last, since built renderables point at it until the rebuild has switched them over.
void RenderBackend::Impl::install_material(RenderKey key, const Mat& m) {
  auto it = materials.find(key);
  if (it == materials.end()) {
    materials.emplace(key, m);
    rebuild_instances_using_material(key);
    return;
  }
  MaterialInstance* old = it->second.mi;
  it->second = m;
  rebuild_instances_using_material(key);
  engine->destroy(old);
  drop(detail::cost::kMaterialInstance);
}

void RenderBackend::Impl::rebuild_instances_using_material(RenderKey key) {
  // Built instances only change their material; the others are built now that it exists.
  auto& rm = engine->getRenderableManager();
  MaterialInstance* mi = materials.at(key).mi;
  for (auto& [k, inst] : instances) {
    if (inst.desc.material != key) continue;
    if (inst.built) {
      rm.setMaterialInstanceAt(rm.getInstance(inst.entity), 0, mi);
      issue(1);
    } else {
      rebuild_instance(inst);
    }
  }
}

// The division rounds down: an allowance of 4000 with a commit cost of 30 gives 1000 / 30, so 33
// changes. A quota of zero refuses every change.
bool RenderBackend::Impl::material_room() {
  // Every changed material's parameters go to the driver in one piece when the frame starts.
  const std::size_t quota = budget.draw_allowance() / 4 / detail::cost::kMaterialCommit;
  if (materials_changed < quota) return true;
  refused_for_room = true;
  at_limit("more materials changed than a frame carries");
  return false;
}

// Returns null when the handle budget is full. Whoever destroys the instance must also drop the
// same cost, as install_material and remove_material do.
MaterialInstance* RenderBackend::Impl::new_material_instance(const Material& material) {
  if (!make(detail::cost::kMaterialInstance, "materials")) {
    refused_for_room = true;
    return nullptr;
  }
  issue(2);
  return material.createInstance();
}

std::optional<std::string> RenderBackend::set_custom_material(RenderKey key,
                                                              const std::string& source,
                                                              const CustomMaterialParams& params) {
  impl_->refused_for_room = false;
  if (!impl_->material_room()) return std::string("no room in this frame for the material");
  const bool opengl = impl_->settings.backend == GraphicsBackend::OpenGL;
  // Both flags are part of the key because they change the compiled package; an unlit source of
  // alpha kind 2 is stored under "12" followed by its text. Culling is left out, since it is set
  // per instance.
  const std::string cache_key =
      std::to_string(params.unlit) + std::to_string(int(params.alpha_mode.kind)) + source;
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
      c.params = std::move(build.params);
      c.states_culling = build.states_culling;
      // Both names are searched for, because "getUserTime" does not contain "getTime".
      c.timed = source.find("getUserTime") != std::string::npos ||
                source.find("getTime") != std::string::npos;
    }
  }
  if (c.material == nullptr) return c.error;  // a failed source is not compiled again
  auto it = impl_->materials.find(key);
  // Compares addresses of cache entries, so entries must stay in place while a material refers to
  // them. A different entry means another Material, and an instance cannot move between Materials.
  if (it != impl_->materials.end() && it->second.compiled == &c) {
    it->second.params = params;
    impl_->apply_custom(it->second);
    return std::nullopt;
  }
  Impl::Mat m;
  m.mi = impl_->new_material_instance(*c.material);
  if (m.mi == nullptr) return std::string("no room in the renderer for the material");
  m.compiled = &c;
  m.params = params;
  impl_->apply_custom(m);
  impl_->install_material(key, m);
  return std::nullopt;
}

std::optional<std::string> RenderBackend::set_standard_material(RenderKey key,
                                                                const StandardMaterialDesc& desc) {
  impl_->refused_for_room = false;
  if (!impl_->material_room()) return std::string("no room in this frame for the material");
  std::string error;
  Material* mat = impl_->variant(desc.unlit, desc.alpha_mode.kind, error);
  if (mat == nullptr) return error;
  // Must use the same formula as variant(). Changing only colours or textures keeps the number and
  // reuses the instance; changing unlit or the alpha kind does not.
  const int variant = (desc.unlit ? 3 : 0) + static_cast<int>(desc.alpha_mode.kind);
  auto it = impl_->materials.find(key);
  if (it != impl_->materials.end() && it->second.variant == variant) {
    it->second.desc = desc;
    impl_->apply_standard(it->second);
    return std::nullopt;
  }
  Impl::Mat m;
  m.mi = impl_->new_material_instance(*mat);
  if (m.mi == nullptr) return std::string("no room in the renderer for the material");
  m.variant = variant;
  m.desc = desc;
  impl_->apply_standard(m);
  impl_->install_material(key, m);
  return std::nullopt;
}

// Instances using the key are only unbuilt, not removed, and setting the same key again builds
// them. They must let go of the material instance before it is destroyed.
void RenderBackend::remove_material(RenderKey key) {
  auto it = impl_->materials.find(key);
  if (it == impl_->materials.end()) return;
  for (auto& [k, inst] : impl_->instances)
    if (inst.desc.material == key) impl_->unbuild_instance(inst);
  impl_->engine->destroy(it->second.mi);
  impl_->drop(detail::cost::kMaterialInstance);
  impl_->materials.erase(it);
}

}  // namespace engine
