/*
 * Replaces standard materials with toon-shaded ones while the info screen or the game is up. Each
 * entity is examined until its material is loaded, then marked so that it is not examined again.
 * The cache holds one toon material per source, so entities that share a source also share the
 * result, and entries are dropped once their source is gone.
 */
#include "client/world/toon.hpp"

#include <unordered_map>

#include "client/core/state.hpp"

namespace client {

// The alpha mode is fixed to opaque because toonify passes in only materials that takes_toon
// accepted.
engine::CustomMaterial ToonExt::extend(const engine::StandardMaterial& base) const {
  engine::CustomMaterial m;
  m.source = std::string(FRAGMENT_SHADER);
  // Parameter order of the shader: base colour (linear), emissive (linear), then the texture.
  m.uniforms = {base.base_color.to_linear(), base.emissive};
  m.textures = {base.base_color_texture};
  m.alpha_mode = engine::AlphaMode::opaque();
  m.cull_mode = base.cull_mode;
  m.unlit = true;
  return m;
}

bool takes_toon(const engine::StandardMaterial& m) {
  return !m.unlit && m.alpha_mode.kind == engine::AlphaMode::Kind::Opaque;
}

void toonify(
    engine::Commands commands,
    engine::Query<engine::Entity, const engine::MeshMaterial3d&, engine::Without<ShadingClassified>>
        meshes,
    engine::Res<engine::Assets<engine::StandardMaterial>> materials,
    engine::ResMut<engine::Assets<engine::CustomMaterial>> toon_materials,
    engine::ResMut<ToonCache> cache) {
  // A source that left its store never comes back under its id: its toon material is let go.
  if (materials.is_changed() && !cache.read().by_source.empty())
    std::erase_if(cache->by_source,
                  [&](const auto& entry) { return !materials->contains(entry.first); });
  for (auto [entity, mesh_material] : meshes) {
    const engine::AssetId source = mesh_material.material.id();
    const engine::StandardMaterial* standard = materials->get(source);
    if (standard == nullptr) continue;  // still loading: examined again next frame
    auto e = commands.entity(entity);
    // Marked before the test below, so materials that keep their standard shading are not looked
    // at again every frame either.
    e.insert(ShadingClassified{});
    if (!takes_toon(*standard)) continue;
    // The new slot is empty until the next line fills it; later entities with the same source find
    // it filled and add nothing to the store.
    auto [it, fresh] = cache->by_source.try_emplace(source);
    if (fresh) it->second = toon_materials->add(ToonExt{}.extend(*standard));
    e.remove<engine::MeshMaterial3d>();
    e.insert(engine::CustomMaterial3d{it->second});
  }
}

void ToonPlugin::build(engine::App& app) {
  app.init_resource<ToonCache>();
  app.add_systems(engine::Update,
                  engine::system(toonify).run_if(engine::or_(engine::in_state(AppState::Info),
                                                             engine::in_state(AppState::Game))));
}

}  // namespace client
