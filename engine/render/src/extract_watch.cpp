// The cheap test of whether a frame's extraction would find anything new: ticks and counts of what
// the extractor reads, without looking anything up.
#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/render/components.hpp"
#include "engine/render/extract.hpp"

#include <tuple>

namespace engine {
namespace {

// Every component the extractor queries. A component taken away shows as a smaller count; one
// added or written shows by its ticks.
using Watched =
    std::tuple<GlobalTransform, Mesh3d, MeshMaterial3d, CustomMaterial3d, InheritedVisibility,
               SkinJointMatrices, NotShadowCaster, NotShadowReceiver, DirectionalLight,
               CascadeShadowConfig, PointLight, Camera3d, Skybox, DistanceFog>;

template <class T>
std::size_t count_of(const World& w) {
  const Storage<T>* s = w.find_storage<T>();
  return s ? s->size() : 0;
}

// Writes stamped with the extraction's own tick count as well: outside a schedule the tick does
// not move between frames.
template <class T>
bool touched_since(const World& w, Tick tick) {
  const Storage<T>* s = w.find_storage<T>();
  if (s == nullptr) return false;
  const ComponentTicks* t = s->ticks();
  for (std::size_t i = 0, n = s->size(); i < n; ++i)
    if (t[i].changed >= tick || t[i].added >= tick) return true;
  return false;
}

template <class T>
bool resource_touched_since(const World& w, Tick tick) {
  const auto* slot = w.resource_slot<T>();
  return slot != nullptr && (slot->ticks.changed >= tick || slot->ticks.added >= tick);
}

template <class... T>
std::array<std::size_t, sizeof...(T)> counts(const World& w, std::tuple<T...>*) {
  return {count_of<T>(w)...};
}

template <class... T>
bool any_touched(const World& w, Tick tick, std::tuple<T...>*) {
  return (touched_since<T>(w, tick) || ...);
}

}  // namespace

void RenderExtractor::note_watched(const World& world) {
  static_assert(std::tuple_size_v<Watched> == kWatched);
  watched_ = true;
  watched_tick_ = world.change_tick();
  watched_sizes_ = counts(world, static_cast<Watched*>(nullptr));
}

bool RenderExtractor::world_changed(const World& world) const {
  if (!watched_) return true;
  if (const auto* g = world.resource<Gizmos>(); g && (!g->lines().empty() || !g->spheres().empty()))
    return true;
  if (const auto* s = world.resource<Screenshots>(); s && !s->pending.empty()) return true;
  const Tick t = watched_tick_;
  if (resource_touched_since<Assets<Image>>(world, t) ||
      resource_touched_since<Assets<Mesh>>(world, t) ||
      resource_touched_since<Assets<StandardMaterial>>(world, t) ||
      resource_touched_since<Assets<CustomMaterial>>(world, t) ||
      resource_touched_since<AmbientLight>(world, t) ||
      resource_touched_since<ClearColor>(world, t))
    return true;
  if (counts(world, static_cast<Watched*>(nullptr)) != watched_sizes_) return true;
  return any_touched(world, t, static_cast<Watched*>(nullptr));
}

}  // namespace engine
