// Lights, the ambient light and cameras with their sky.
#include "backend_impl.hpp"

namespace engine {

using namespace backend_detail;

// Starts over from the ambient description each time, so contributions never pile up, then hands
// the result to every camera. It reads `has_sun` and `sun_key`, so those must already be settled;
// refresh_lights calls it last for that reason.
void RenderBackend::Impl::rebuild_ambient() {
  // Directional lights beyond the one drawn as such brighten the ambient term instead: roughly
  // their illuminance spread over the hemisphere they face.
  glm::vec3 radiance = srgb_to_linear(ambient.color_srgb) * ambient.brightness;
  for (auto& [k, l] : lights) {
    if (!l.directional || (has_sun && k == sun_key)) continue;
    // Dividing by 2π spreads the illuminance over a hemisphere: a white light of illuminance 6.28
    // adds about 1.0 to each channel.
    radiance += srgb_to_linear(l.dir.color_srgb) * (l.dir.illuminance / (2.0f * 3.14159265f));
  }
  ambient_radiance = radiance;
  for (auto& [k, c] : cameras) apply_ambient(c);
}

// Builds a fresh light for one camera on every call. The scene is pointed at the new one before
// the old is destroyed, so it never refers to a dead object.
void RenderBackend::Impl::apply_ambient(Cam& c) {
  // The sky box takes its brightness from the scene's ambient light, so the ambient carries the
  // sky's brightness as its intensity and the radiance divided by it.
  const float intensity = c.desc.skybox ? std::max(c.desc.skybox->brightness, 1e-3f) : 1.0f;
  // Intensity times `r` gives the wanted radiance back: radiance 2 under a sky of brightness 4 is
  // stored as 0.5 at intensity 4. The floor of 0.001 above keeps a black sky from dividing by
  // zero.
  const glm::vec3 r = ambient_radiance / intensity;
  // One band means a single coefficient, the same light from every direction.
  const float3 sh[1] = {{r.x, r.y, r.z}};
  IndirectLight* next =
      IndirectLight::Builder().irradiance(1, sh).intensity(intensity).build(*engine);
  c.scene->setIndirectLight(next);
  if (c.ambient) engine->destroy(c.ambient);
  c.ambient = next;
}

// Chooses the sun, then rebuilds the engine component of every light that is drawn. Directional
// lights that lose the choice keep their entity but get no component; they reach the picture
// through rebuild_ambient instead.
void RenderBackend::Impl::refresh_lights() {
  // The sun: the first shadow-casting directional light by key, else the first one.
  bool found = false;
  RenderKey chosen = 0;
  // With key 3 casting no shadows and key 7 casting them, 7 is chosen; if neither casts them, the
  // second loop picks 3.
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
  has_sun = found;
  sun_key = chosen;
  auto& lm = engine->getLightManager();
  for (auto& [k, l] : lights) {
    const bool drawn = !l.directional || (found && k == chosen);
    // The old component goes first, since the light may have changed kind or stopped being the
    // sun. Clearing `created` keeps remove_light and set_camera from treating an undrawn light as
    // built.
    if (l.created) {
      remove_from_scenes(l.entity);
      lm.destroy(l.entity);
      l.created = false;
    }
    if (!drawn) continue;
    if (l.directional) {
      const DirectionalLightDesc& d = l.dir;
      LightManager::ShadowOptions so;
      // A count of 0 becomes 1 and 6 becomes 4. Split positions are needed only from two cascades
      // up.
      so.shadowCascades = static_cast<uint8_t>(std::clamp(d.cascades.count, 1, 4));
      if (so.shadowCascades > 1) {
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
      so.normalBias = d.shadow_normal_bias / 1.8f;
      so.mapSize = 2048;
      glm::vec3 dir = d.direction;
      // Normalising a zero vector would give NaNs, so a missing direction points along negative y.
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
      const PointLightDesc& p = l.point;
      // The floor on the range keeps the falloff above zero; set_point_light applies the same one
      // when it updates in place.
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

// Picks the cube image's sky, else a plain clear colour, else nothing. An image that is absent or
// not a cube falls back in the same way as having no skybox.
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
  c.scene->setSkybox(next);
  // The new sky is counted before the old one is given back, as both exist at this point.
  if (next) take(detail::cost::kMaterialInstance);
  if (c.skybox) {
    engine->destroy(c.skybox);
    drop(detail::cost::kMaterialInstance);
  }
  c.skybox = next;
  issue(2);
}

// Sets the target, viewport, projection, pose and fog from `c.desc`, which must already hold the
// new description.
void RenderBackend::Impl::apply_camera(Cam& c) {
  const CameraDesc& d = c.desc;
  std::uint32_t w = settings.width, h = settings.height;
  RenderTarget* rt = nullptr;
  if (d.target_image) {
    auto it = images.find(*d.target_image);
    // Without a usable render target the camera draws to the window at the window's size.
    if (it != images.end() && it->second.target) {
      rt = it->second.target;
      w = it->second.width;
      h = it->second.height;
    }
  }
  c.view->setRenderTarget(rt);
  c.view->setViewport({0, 0, w, h});
  // The aspect follows the target rather than the window; a height of zero falls back to 1.
  const double aspect = h > 0 ? double(w) / double(h) : 1.0;
  // The field of view arrives in radians and is wanted in degrees: 1.0472 becomes 60.
  c.camera->setProjection(double(d.projection.fov_y) * 180.0 / 3.14159265358979, aspect,
                          d.projection.near, d.projection.far, Camera::Fov::VERTICAL);
  c.camera->setModelMatrix(to_mat4f(d.world));
  // Options are set even without fog, so the disabled default clears fog the camera had before.
  View::FogOptions fog;
  if (d.fog) {
    fog.enabled = true;
    fog.distance = std::max(0.0f, d.fog->start);
    // An end at or before the start would give a zero or negative span. For start 10 and end 40
    // the span is 30 and the density 0.1.
    const float span = std::max(0.01f, d.fog->end - d.fog->start);
    fog.density = 3.0f / span;  // about 95 % opaque at the end distance
    fog.heightFalloff = 0.001f;
    fog.maximumOpacity = 1.0f;
    fog.color = linear(d.fog->color_srgb);
  }
  c.view->setFogOptions(fog);
}

// Every change goes through a full refresh, because it can alter both which light is the sun and
// what the others add to the ambient.
void RenderBackend::set_directional_light(RenderKey key, const DirectionalLightDesc& desc) {
  auto [it, fresh] = impl_->lights.try_emplace(key);
  if (fresh) it->second.entity = utils::EntityManager::get().create();
  it->second.directional = true;
  it->second.dir = desc;
  impl_->refresh_lights();
}

void RenderBackend::set_point_light(RenderKey key, const PointLightDesc& desc) {
  auto [it, fresh] = impl_->lights.try_emplace(key);
  Impl::Light& l = it->second;
  if (fresh) l.entity = utils::EntityManager::get().create();
  const bool was_directional = l.directional;
  // Compared before `l` is overwritten below. A new light, one that was directional, or one whose
  // shadow flag changes needs its component rebuilt.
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
  auto li = lm.getInstance(l.entity);
  lm.setColor(li, linear(desc.color_srgb));
  lm.setIntensity(li, desc.intensity);
  lm.setFalloff(li, std::max(desc.range, 0.01f));
  lm.setPosition(li, {desc.position.x, desc.position.y, desc.position.z});
}

// The entry is erased before the refresh so that it cannot be chosen as the sun again; another
// directional light may take its place.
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

// Creates the camera's engine objects on first use, then compares old and new descriptions to redo
// only what changed.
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
    // A new scene starts empty, so it is given what is already built; things built later arrive
    // through add_to_scenes.
    for (auto& [k, inst] : impl_->instances)
      if (inst.built) c.scene->addEntity(inst.entity);
    for (auto& [k, l] : impl_->lights)
      if (l.created) c.scene->addEntity(l.entity);
    c.view->setColorGrading(impl_->grading);
    impl_->take(detail::cost::kView);
  }
  // The has_value test comes first: once it finds both sides equal, `desc.skybox` being set means
  // the old one can be read too.
  const bool skybox_changed =
      fresh || c.desc.skybox.has_value() != desc.skybox.has_value() ||
      (desc.skybox && (c.desc.skybox->cube_image != desc.skybox->cube_image ||
                       c.desc.skybox->brightness != desc.skybox->brightness)) ||
      c.desc.clear_color_srgb != desc.clear_color_srgb || c.desc.clear != desc.clear;
  // The pose is left out on purpose: a camera that only moves takes the cheap path that sets its
  // model matrix.
  const bool layout_changed =
      fresh || c.desc.target_image != desc.target_image ||
      c.desc.projection.fov_y != desc.projection.fov_y ||
      c.desc.projection.near != desc.projection.near ||
      c.desc.projection.far != desc.projection.far ||
      c.desc.fog.has_value() != desc.fog.has_value() ||
      (desc.fog && (c.desc.fog->start != desc.fog->start || c.desc.fog->end != desc.fog->end ||
                    c.desc.fog->color_srgb != desc.fog->color_srgb));
  // Must come after both comparisons, which read the old description, and before the apply calls,
  // which read the new one.
  c.desc = desc;
  if (layout_changed)
    impl_->apply_camera(c);
  else
    c.camera->setModelMatrix(to_mat4f(desc.world));
  // A sky and an ambient light are made only when they change: each is a new engine object.
  if (skybox_changed) {
    impl_->apply_skybox(c);
    // The ambient follows the sky because its intensity is the sky's brightness; this also gives a
    // new camera its first ambient light.
    impl_->apply_ambient(c);
  }
}

// Unknown keys are ignored. The view goes before the scene and camera it refers to, and the handle
// costs taken for the view and sky are given back.
void RenderBackend::remove_camera(RenderKey key) {
  auto it = impl_->cameras.find(key);
  if (it == impl_->cameras.end()) return;
  Engine& engine = *impl_->engine;
  Impl::Cam& c = it->second;
  engine.destroy(c.view);
  engine.destroy(c.scene);
  if (c.skybox) {
    engine.destroy(c.skybox);
    impl_->drop(detail::cost::kMaterialInstance);
  }
  if (c.ambient) engine.destroy(c.ambient);
  engine.destroyCameraComponent(c.entity);
  utils::EntityManager::get().destroy(c.entity);
  impl_->drop(detail::cost::kView);
  impl_->cameras.erase(it);
}

}  // namespace engine
