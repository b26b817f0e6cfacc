#pragma once
// The asset server and typed stores inside the ECS app.
//
//   app.add_plugin(AssetPlugin{asset_root});
//   init_asset<MyAsset>(app);   // store + per-frame hand-over of loads + AssetEvent<MyAsset>
//   messages
//
// Each frame in First, finished loads move into their stores (load state becomes Loaded) and the
// stores' changes since the last frame are written as AssetEvent<T> messages.

#include <filesystem>
#include <string>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/asset/server.hpp"

namespace engine {

// A load that failed, once per path and label.
struct AssetLoadFailed {
  std::string path;
  std::string error;
};

enum class AssetSystems { HandOver };

template <class T>
void apply_loaded_assets(World& w) {
  auto* server = w.resource_mut<AssetServer>();
  auto* store = w.resource_slot<Assets<T>>();
  if (!server || !store) return;
  // Only touch the store's change tick when something arrived.
  auto& s = store->value;
  if (server->apply_loaded(s) > 0) store->ticks.changed = w.change_tick();
  if (s.pending_events().empty()) return;
  auto* msgs = w.resource_mut<Messages<AssetEvent<T>>>();
  for (auto& ev : s.drain_events()) {
    if (msgs) msgs->write(ev);
  }
}

template <class T>
App& init_asset(App& app) {
  if (app.world().template contains_resource<Assets<T>>()) return app;
  app.template init_resource<Assets<T>>();
  app.template add_message<AssetEvent<T>>();
  app.add_systems(First, system(&apply_loaded_assets<T>).in_set(AssetSystems::HandOver));
  return app;
}

class AssetPlugin final : public Plugin {
 public:
  explicit AssetPlugin(std::filesystem::path root = "assets", unsigned worker_threads = 2)
      : root_(std::move(root)), threads_(worker_threads) {}
  void build(App& app) override;

 private:
  std::filesystem::path root_;
  unsigned threads_;
};

}  // namespace engine
