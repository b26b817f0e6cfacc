#pragma once
// The shared trade chest at the plaza: eleven outlined boxes under one pickable root.

#include "engine/asset/assets.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/ecs/ecs.hpp"

namespace client {

// On entering the world.
void spawn_chest(engine::Commands commands, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
                 engine::ResMut<engine::Assets<engine::StandardMaterial>> materials);

}  // namespace client
