#include "client/world/world_plugin.hpp"

#include "client/world/world_assets.hpp"

namespace client {

void WorldPlugin::build(engine::App& app) { app.add_systems(engine::Startup, engine::system(init_world_assets)); }

}  // namespace client
