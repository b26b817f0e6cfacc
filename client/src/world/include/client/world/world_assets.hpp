#pragma once
// The catalogue of models, clips and materials that the world scene and the 3D previews share.
// Every file is requested once at start-up; users take handles from here instead of loading again.

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "engine/anim/clip.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/gltf/gltf.hpp"
#include "quorvel/island.hpp"
#include "quorvel/types.hpp"

namespace client {

inline constexpr std::size_t MOB_KIND_COUNT = 12;
inline constexpr std::size_t TILE_KIND_COUNT = 12;
inline constexpr std::size_t HERO_CLIP_COUNT = 8;

using SceneHandle = engine::Handle<engine::Scene>;
using ClipHandle = engine::Handle<engine::AnimationClip>;
using MaterialHandle = engine::Handle<engine::StandardMaterial>;
// Walk, run, attack, idle, sit, two-handed attack, two-handed idle, gathering.
using HeroClips = std::array<ClipHandle, HERO_CLIP_COUNT>;
// A monster kind's walk, attack and idle clips.
using MobClips = std::array<ClipHandle, 3>;

// Clip numbers inside "models/anims.glb", in `HeroClips` order.
inline constexpr std::array<std::size_t, HERO_CLIP_COUNT> HERO_CLIP_INDICES = {9, 3, 7, 2,
                                                                               4, 5, 6, 8};
// Clip numbers of a monster's walk, attack and idle inside its own file.
inline constexpr std::array<std::size_t, 3> MOB_CLIP_INDICES = {2, 0, 1};
// Model names of the monster kinds, in `MobKind` order.
inline constexpr std::array<std::string_view, MOB_KIND_COUNT> MOB_MODEL_NAMES = {
    "skeleton", "goblin",        "orc",      "ghoul",       "troll",      "golem",
    "banshee",  "shadowstalker", "minotaur", "deathknight", "frostgiant", "lich"};
// Terrain texture names of tile kinds 1 to 11 (kind 0, the water bed, uses the beach image).
inline constexpr std::array<std::string_view, TILE_KIND_COUNT - 1> TERRAIN_TEXTURE_NAMES = {
    "grass",    "path", "desert", "beach", "wood", "deadgrass",
    "darkmoss", "crag", "ash",    "snow",  "crypt"};

// The water surface's shader file and its four parameters.
inline constexpr std::string_view WATER_SHADER = "shaders/water.mat";
inline constexpr std::array<float, 4> WATER_PARAMS = {0.55f, 0.8f, 1.0f, 0.42f};

struct WorldAssets {
  SceneHandle player_model;
  SceneHandle body_warrior;
  SceneHandle body_rogue;
  SceneHandle body_priest;
  SceneHandle body_f_warrior;
  SceneHandle body_f_rogue;
  SceneHandle body_f_priest;
  HeroClips hero_clips{};
  std::array<SceneHandle, MOB_KIND_COUNT> mob_scenes{};
  SceneHandle campfire_scene;
  SceneHandle house_scene;
  SceneHandle chapel_scene;
  SceneHandle tavern_scene;
  MaterialHandle ghost_valid_material;
  MaterialHandle ghost_invalid_material;
  engine::Handle<engine::Gltf> tree_gltf;
  engine::Handle<engine::Gltf> rock_gltf;
  SceneHandle rogue_model;
  SceneHandle priest_model;
  std::array<MobClips, MOB_KIND_COUNT> mob_clips{};
  std::array<MaterialHandle, TILE_KIND_COUNT> terrain_materials{};
  engine::Handle<engine::CustomMaterial> water_material;
  MaterialHandle sea_floor_material;

  // The body scene for a class and body text ("f" is female, anything else male; "Rogue" and
  // "Priest" pick those bodies, anything else the warrior's) with the clips every hero shares.
  std::pair<SceneHandle, HeroClips> hero_for(std::string_view class_name,
                                             std::string_view body) const;
  // The monster kind's scene; a value outside the twelve kinds gives the skeleton's.
  SceneHandle mob_scene_for(quorvel::MobKind kind) const;
};

// Repeat in U and V, clamp in W, nearest filtering everywhere: the water and the bridge planks.
engine::ImageSampler repeating_sampler();

// "models/" + name + ".glb#Scene0".
std::string scene_path(std::string_view name);

// Loads "textures/" + name + ".png" and adds a rough (1.0) material textured with it.
MaterialHandle tex(engine::AssetServer& server, engine::Assets<engine::StandardMaterial>& materials,
                   std::string_view name, bool repeating);

// The water surface's material: its shader file, parameters and texture, blended.
engine::CustomMaterial water_material(engine::Handle<engine::Image> texture);

// Start-up: requests every file of the catalogue, builds its materials and queues the resource.
void init_world_assets(engine::Commands commands, engine::ResMut<engine::AssetServer> server,
                       engine::ResMut<engine::Assets<engine::StandardMaterial>> materials,
                       engine::ResMut<engine::Assets<engine::CustomMaterial>> water_materials);

}  // namespace client
