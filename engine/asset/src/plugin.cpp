#include "engine/asset/plugin.hpp"

namespace engine {

namespace {

void report_failed_loads(World& w) {
  auto* server = w.resource_mut<AssetServer>();
  if (!server) return;
  auto failures = server->drain_failures();
  auto* msgs = w.resource_mut<Messages<AssetLoadFailed>>();
  for (auto& [path, error] : failures) {
    if (msgs) msgs->write(AssetLoadFailed{std::move(path), std::move(error)});
  }
}

}  // namespace

void AssetPlugin::build(App& app) {
  app.insert_resource(AssetServer(root_, threads_));
  app.add_message<AssetLoadFailed>();
  app.add_systems(First, system(&report_failed_loads).in_set(AssetSystems::HandOver));
  init_asset<Image>(app);
  init_asset<Mesh>(app);
  init_asset<StandardMaterial>(app);
  init_asset<CustomMaterial>(app);
}

}  // namespace engine
