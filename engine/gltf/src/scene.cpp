/*
 * Turns loaded scene assets into entities. Each scene node becomes one entity, parented the way
 * the nodes are, and each primitive of a node becomes a child entity with mesh and material. The
 * plugin registers the loader and the asset types, then schedules a PostUpdate system that finds
 * scene roots whose asset has arrived and spawns each once, with SceneInstance marking the root as
 * done. That system is ordered before animation and transform propagation so the new entities
 * exist when those run.
 */
#include "engine/gltf/scene.hpp"

#include <memory>

#include "engine/anim/plugin.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/asset/plugin.hpp"

namespace engine {

std::vector<Entity> spawn_scene(World& w, const Scene& scene, Entity parent) {
  std::vector<Entity> nodes(scene.nodes.size(), Entity::null());
  // One pass is enough because a parent index counts only when it is below i, where the entity
  // already exists. Other nodes go under the caller's entity, or stay unparented if that is not
  // alive.
  for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
    const SceneNode& n = scene.nodes[i];
    Transform t;
    t.translation = n.transform.translation;
    t.rotation = n.transform.rotation;
    t.scale = n.transform.scale;
    Entity e = w.spawn(t, Visibility::Inherited);
    if (!n.name.empty()) w.insert(e, Name(n.name));
    Entity p = n.parent && *n.parent < i ? nodes[*n.parent] : parent;
    if (w.alive(p)) w.set_parent(e, p);
    nodes[i] = e;
  }
  Entity player = Entity::null();
  if (scene.player_node && *scene.player_node < nodes.size()) {
    player = nodes[*scene.player_node];
    w.insert(player, AnimationPlayer{});
  }
  // One shared matrix array per skin, so primitives using the same skin do not each copy it.
  std::vector<std::shared_ptr<const std::vector<glm::mat4>>> ibms;
  for (const auto& sk : scene.skins)
    ibms.push_back(std::make_shared<const std::vector<glm::mat4>>(sk.inverse_bind_matrices));
  // This needs a second pass because joints may name nodes at any index.
  for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
    const SceneNode& n = scene.nodes[i];
    if (w.alive(player)) w.insert(nodes[i], AnimationTarget{n.target, player});
    for (const auto& prim : n.primitives) {
      Entity m = w.spawn(Transform{}, Visibility::Inherited, Mesh3d{prim.mesh},
                         MeshMaterial3d{prim.material});
      if (prim.material_name) w.insert(m, GltfMaterialName{*prim.material_name});
      if (n.skin && *n.skin < scene.skins.size()) {
        SkinnedMesh skin;
        skin.inverse_bindposes = ibms[*n.skin];
        for (const auto& j : scene.skins[*n.skin].joints) {
          // A missing joint keeps its place as null; skipping it would shift later joints against
          // their matrices.
          skin.joints.push_back(j && *j < nodes.size() ? nodes[*j] : Entity::null());
        }
        w.insert(m, std::move(skin));
      }
      w.set_parent(m, nodes[i]);
    }
  }
  return nodes;
}

void spawn_scene_roots(World& w) {
  const auto* roots = w.find_storage<SceneRoot>();
  const auto* scenes = w.resource<Assets<Scene>>();
  if (!roots || !scenes) return;
  // Spawning changes the world, so matches are copied out before the first spawn and checked again
  // afterwards.
  std::vector<std::pair<Entity, Handle<Scene>>> ready;
  for (std::size_t i = 0; i < roots->size(); ++i) {
    Entity e = roots->entities()[i];
    if (w.has<SceneInstance>(e)) continue;
    if (scenes->contains(roots->data()[i].scene)) ready.emplace_back(e, roots->data()[i].scene);
  }
  for (auto& [e, h] : ready) {
    const Scene* scene = w.resource<Assets<Scene>>()->get(h);
    if (!scene || !w.alive(e)) continue;
    auto nodes = spawn_scene(w, *scene, e);
    w.insert(e, SceneInstance{std::move(nodes)});
  }
}

void GltfPlugin::build(App& app) {
  if (!app.is_plugin_added<AnimationPlugin>()) app.add_plugin(AnimationPlugin{});
  if (auto* server = app.world().resource_mut<AssetServer>()) register_gltf_loader(*server);
  init_asset<Gltf>(app);
  init_asset<Scene>(app);
  init_asset<GltfNode>(app);
  init_asset<GltfMesh>(app);
  init_asset<GltfSkin>(app);
  app.add_systems(PostUpdate, system(&spawn_scene_roots)
                                  .named("spawn_scene_roots")
                                  .in_set(SceneSystems::Spawn)
                                  .before(AnimationSystems::Advance)
                                  .before(TransformSystems::Propagate));
}

}  // namespace engine
