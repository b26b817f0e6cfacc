/*
 * Requests the models, textures and animation clips of the world and keeps their handles in one
 * WorldAssets resource. The small helpers turn a bare name into an asset path, with a label after
 * # where one part of a model file is wanted. Code that spawns things then picks handles from the
 * resource, either directly or through the lookups for heroes and mobs. The handles are usable
 * before their files have arrived.
 */
#include "client/world/world_assets.hpp"

#include <string>

namespace client {
namespace {

constexpr float TERRAIN_ROUGHNESS = 1.0f;
constexpr float GHOST_ALPHA = 0.35f;

// The name comes without folder or extension: "tree" becomes "models/tree.glb".
std::string model_path(std::string_view name) {
  return "models/" + std::string(name) + ".glb";
}

std::string clip_path(std::string_view name, std::size_t index) {
  return model_path(name) + "#" + engine::gltf_animation_label(index);
}

// Without repetition the sampler is left unset, so the loader's default applies.
engine::LoadSettings with_sampler(bool repeating) {
  engine::LoadSettings s;
  if (repeating) s.sampler = repeating_sampler();
  return s;
}

engine::Handle<engine::Image> load_texture(engine::AssetServer& server, std::string_view name,
                                           bool repeating) {
  return server.load<engine::Image>("textures/" + std::string(name) + ".png",
                                    with_sampler(repeating));
}

// An empty texture handle gives a material of plain colour.
MaterialHandle add_plain(engine::Assets<engine::StandardMaterial>& materials, engine::Color colour,
                         engine::Handle<engine::Image> texture, engine::AlphaMode alpha) {
  engine::StandardMaterial m;
  m.base_color = colour;
  m.base_color_texture = texture;
  m.perceptual_roughness = TERRAIN_ROUGHNESS;
  m.alpha_mode = alpha;
  return materials.add(std::move(m));
}

}  // namespace

// Falls back instead of failing: an unknown class gets the warrior's body, and a body other than
// "f" gets the scene without the f. Every body plays the same clips.
std::pair<SceneHandle, HeroClips> WorldAssets::hero_for(std::string_view class_name,
                                                        std::string_view body) const {
  const bool female = body == "f";
  SceneHandle scene;
  if (class_name == "Rogue")
    scene = female ? body_f_rogue : body_rogue;
  else if (class_name == "Priest")
    scene = female ? body_f_priest : body_priest;
  else
    scene = female ? body_f_warrior : body_warrior;
  return {scene, hero_clips};
}

// A kind outside the table shows the first mob. A negative value turns into a very large index in
// the cast and ends up there too.
SceneHandle WorldAssets::mob_scene_for(quorvel::MobKind kind) const {
  const auto i = static_cast<std::size_t>(kind);
  return i < mob_scenes.size() ? mob_scenes[i] : mob_scenes[0];
}

// Nearest filtering keeps the pixels of small textures sharp. Only u and v repeat; the third
// direction does not matter for flat pictures.
engine::ImageSampler repeating_sampler() {
  engine::ImageSamplerDescriptor d;
  d.address_mode_u = engine::AddressMode::Repeat;
  d.address_mode_v = engine::AddressMode::Repeat;
  d.address_mode_w = engine::AddressMode::ClampToEdge;
  d.mag_filter = d.min_filter = d.mipmap_filter = engine::FilterMode::Nearest;
  d.lod_min_clamp = 0.0f;
  d.lod_max_clamp = 32.0f;
  d.anisotropy_clamp = 1;
  return engine::ImageSampler::custom(d);
}

std::string scene_path(std::string_view name) {
  return model_path(name) + "#" + engine::gltf_scene_label(0);
}

// White as the base colour leaves the colours of the texture as they are.
MaterialHandle tex(engine::AssetServer& server, engine::Assets<engine::StandardMaterial>& materials,
                   std::string_view name, bool repeating) {
  return add_plain(materials, engine::Color::white(), load_texture(server, name, repeating),
                   engine::AlphaMode::opaque());
}

// The four parameters are packed into a single uniform vector, and blending lets the sea floor
// show through the surface.
engine::CustomMaterial water_material(engine::Handle<engine::Image> texture) {
  engine::CustomMaterial m;
  m.source = std::string(WATER_SHADER);
  m.uniforms = {{WATER_PARAMS[0], WATER_PARAMS[1], WATER_PARAMS[2], WATER_PARAMS[3]}};
  m.textures = {texture};
  m.alpha_mode = engine::AlphaMode::blend();
  return m;
}

// Fills every handle first and inserts the resource at the end, so no system can find it half
// filled.
void init_world_assets(engine::Commands commands, engine::ResMut<engine::AssetServer> server_res,
                       engine::ResMut<engine::Assets<engine::StandardMaterial>> materials_res,
                       engine::ResMut<engine::Assets<engine::CustomMaterial>> water_res) {
  engine::AssetServer& server = *server_res;
  engine::Assets<engine::StandardMaterial>& materials = *materials_res;
  WorldAssets w;
  const auto scene = [&](std::string_view name) {
    return server.load<engine::Scene>(scene_path(name));
  };

  // Water repeats because build_water_mesh gives coordinates far beyond 1. The beach picture
  // covers each tile exactly once and does not need it.
  const auto water_image = load_texture(server, "water", true);
  const auto beach_image = load_texture(server, "beach", false);
  // Slot 0 is set by hand, as the list of texture names starts with kind 1. It reuses the beach
  // picture under a grey-green tint.
  w.terrain_materials[0] = add_plain(materials, engine::Color::srgb(0.55f, 0.62f, 0.55f),
                                     beach_image, engine::AlphaMode::opaque());
  w.water_material = water_res->add(water_material(water_image));
  w.sea_floor_material = add_plain(materials, engine::Color::srgb(0.16f, 0.32f, 0.42f), {},
                                   engine::AlphaMode::opaque());

  w.player_model = scene("player");
  w.body_warrior = scene("body_warrior");
  w.body_rogue = scene("body_rogue");
  w.body_priest = scene("body_priest");
  w.body_f_warrior = scene("body_f_warrior");
  w.body_f_rogue = scene("body_f_rogue");
  w.body_f_priest = scene("body_f_priest");

  // All hero clips live in one shared file and are told apart by their index in it.
  for (std::size_t k = 0; k < HERO_CLIP_COUNT; ++k)
    w.hero_clips[k] = server.load<engine::AnimationClip>(clip_path("anims", HERO_CLIP_INDICES[k]));

  for (std::size_t k = 0; k < MOB_KIND_COUNT; ++k) w.mob_scenes[k] = scene(MOB_MODEL_NAMES[k]);
  w.campfire_scene = scene("campfire");
  w.house_scene = scene("house_small");
  w.chapel_scene = scene("chapel");
  w.tavern_scene = scene("tavern");

  // The two ghosts differ only in colour; the low alpha takes effect only together with blending.
  w.ghost_valid_material = add_plain(materials, engine::Color::srgb(0.2f, 0.9f, 0.3f, GHOST_ALPHA),
                                     {}, engine::AlphaMode::blend());
  w.ghost_invalid_material =
      add_plain(materials, engine::Color::srgb(0.95f, 0.2f, 0.15f, GHOST_ALPHA), {},
                engine::AlphaMode::blend());

  // Loaded as whole files, unlike the models above, which are requested by their first scene.
  w.tree_gltf = server.load<engine::Gltf>(model_path("tree"));
  w.rock_gltf = server.load<engine::Gltf>(model_path("rock"));

  w.rogue_model = scene("rogue");
  w.priest_model = scene("priest");

  // A mob's clips come from its own model file, with the same list of indices for every kind. All
  // mob models must therefore keep their animations in the same order.
  for (std::size_t k = 0; k < MOB_KIND_COUNT; ++k)
    for (std::size_t c = 0; c < MOB_CLIP_INDICES.size(); ++c)
      w.mob_clips[k][c] =
          server.load<engine::AnimationClip>(clip_path(MOB_MODEL_NAMES[k], MOB_CLIP_INDICES[c]));

  // The names are shifted by one against the kinds, so kind 1 reads name 0. Only wood repeats,
  // since push_tile spreads it over three tiles by world position while the other kinds stay
  // within 0 to 1.
  for (std::size_t k = 1; k < TILE_KIND_COUNT; ++k) {
    const std::string_view name = TERRAIN_TEXTURE_NAMES[k - 1];
    w.terrain_materials[k] = tex(server, materials, name, name == "wood");
  }

  commands.insert_resource(std::move(w));
}

}  // namespace client
