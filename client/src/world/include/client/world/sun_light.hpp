#pragma once
// The island's light, which the model viewer's studio shares: a warm sun with one shadow cascade,
// a cool fill light (the renderer folds it into the ambient light) and a blue ambient light.

#include <glm/gtc/quaternion.hpp>

#include "engine/render/components.hpp"

namespace client {

engine::DirectionalLight sun_light();
engine::CascadeShadowConfig sun_cascades();
glm::quat sun_rotation();

engine::DirectionalLight fill_light();
glm::quat fill_rotation();

engine::AmbientLight island_ambient();

}  // namespace client
