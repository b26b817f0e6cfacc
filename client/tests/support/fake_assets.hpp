#pragma once
// Asset handles that stand for nothing loaded, each distinct, so a test can tell which scene or
// clip a system picked without loading anything.

#include "client/world/world_assets.hpp"
#include "engine/asset/assets.hpp"

namespace client::testing {

// A holder of a fresh id that no store ever fills.
template <class T>
engine::Handle<T> fake_handle() {
  static engine::Assets<T> nowhere;
  return nowhere.reserve_handle();
}

// Every character body and clip.
inline WorldAssets fake_character_assets() {
  WorldAssets a;
  for (SceneHandle* s : {&a.body_warrior, &a.body_rogue, &a.body_priest, &a.body_f_warrior,
                         &a.body_f_rogue, &a.body_f_priest})
    *s = fake_handle<engine::Scene>();
  for (auto& c : a.hero_clips) c = fake_handle<engine::AnimationClip>();
  return a;
}

// Every character's as above, and the player model, the houses and the monsters.
inline WorldAssets fake_world_assets() {
  WorldAssets a = fake_character_assets();
  for (SceneHandle* s : {&a.player_model, &a.house_scene, &a.chapel_scene, &a.tavern_scene})
    *s = fake_handle<engine::Scene>();
  for (auto& s : a.mob_scenes) s = fake_handle<engine::Scene>();
  for (auto& kind : a.mob_clips)
    for (auto& c : kind) c = fake_handle<engine::AnimationClip>();
  return a;
}

}  // namespace client::testing
