#pragma once
// Toon shading: every opaque, lit standard material is swapped for a toon copy of it, made once per
// source material and shared by every mesh that used it. Only the model viewer adds the plug-in.

#include <string_view>
#include <unordered_map>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/ecs/ecs.hpp"

namespace client {

// The toon extension of the standard material: no data of its own, only its fragment shader. The
// renderer has no hook into its lighting, so the toon material is a custom material that carries
// the standard material's own inputs (base colour, texture, emissive, culling) to the shader.
struct ToonExt {
  static constexpr std::string_view FRAGMENT_SHADER = "shaders/toon.mat";
  // The toon material made from `base` as it is now.
  engine::CustomMaterial extend(const engine::StandardMaterial& base) const;
};

// Keyed by the source's weak id: the cache keeps its toon materials while their sources are
// stored, not the sources themselves.
struct ToonCache {
  std::unordered_map<engine::AssetId, engine::Handle<engine::CustomMaterial>> by_source;
};

// On an entity whose material has been examined, so it is examined once.
struct ShadingClassified {};

// Whether a material is swapped: lit and opaque only.
bool takes_toon(const engine::StandardMaterial& m);

void toonify(
    engine::Commands commands,
    engine::Query<engine::Entity, const engine::MeshMaterial3d&, engine::Without<ShadingClassified>>
        meshes,
    engine::Res<engine::Assets<engine::StandardMaterial>> materials,
    engine::ResMut<engine::Assets<engine::CustomMaterial>> toon_materials,
    engine::ResMut<ToonCache> cache);

// Swaps materials in the info screen and the world.
class ToonPlugin final : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace client
