#pragma once

#include <unordered_map>

#include "client/world/entity_id.hpp"
#include "engine/ecs/entity.hpp"

namespace client {

// The display's floating name labels, by actor. Leaving the world forgets them.
struct WorldLabels {
  std::unordered_map<EntityId, engine::Entity, EntityIdHash> nodes;
};

}  // namespace client
