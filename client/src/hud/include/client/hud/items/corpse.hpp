#pragma once
// The Corpse window's body: the coins that went to the purse and the items left on the corpse.

#include "client/core/state.hpp"
#include "engine/asset/server.hpp"
#include "engine/ecs/ecs.hpp"

namespace client {

// Fills the Corpse window's body; a state without a corpse leaves it empty. Only spawns.
void build_corpse_content(engine::Commands& commands, engine::Entity body,
                          const CorpseLootState& loot, engine::AssetServer* assets);

}  // namespace client
