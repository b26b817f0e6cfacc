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

// How many assets left their stores this frame; once many went (a stay in the world, a crowd),
// the memory they freed is handed back to the system after the hand-over.
struct AssetDrops {
  std::size_t this_frame = 0;
};
// Assets freed in one frame from which on the freed memory is handed back.
inline constexpr std::size_t kReturnMemoryAfterDrops = 64;

// Once a frame per type: assets whose last strong handle went since the frame before leave their
// store (and the server forgets their paths), finished loads enter it, and the store's changes
// become messages.
template <class T>
void apply_loaded_assets(World& w) {
  auto* server = w.resource_mut<AssetServer>();
  auto* store = w.resource_slot<Assets<T>>();
  if (!store) return;
  // Only touch the store's change tick when something left or arrived.
  auto& s = store->value;
  const std::size_t before = s.size();
  auto gone = s.drop_unused();
  const std::size_t dropped = before - s.size();
  bool changed = dropped > 0;
  if (server) {
    server->forget(gone);
    if (server->apply_loaded(s) > 0) changed = true;
  }
  if (changed) store->ticks.changed = w.change_tick();
  if (auto* drops = w.resource_mut<AssetDrops>(); drops && dropped > 0)
    drops->this_frame += dropped;
  if (s.pending_events().empty()) return;
  auto* msgs = w.resource_mut<Messages<AssetEvent<T>>>();
  for (auto& ev : s.drain_events()) {
    if (msgs) msgs->write(ev);
  }
}

namespace detail {
template <class T>
struct AssetTypeAdded {};
}  // namespace detail

// Adds the store of T (or takes the one already there), lets the server make its handles of T with
// the store's tracker, and schedules the per-frame hand-over.
template <class T>
App& init_asset(App& app) {
  World& w = app.world();
  app.template init_resource<Assets<T>>();
  if (auto* server = w.resource_mut<AssetServer>()) {
    auto* store = w.resource_mut<Assets<T>>();
    store->attach_tracker(server->use_tracker(typeid(T), store->tracker()));
  }
  if (w.template contains_resource<detail::AssetTypeAdded<T>>()) return app;
  app.template init_resource<AssetDrops>();
  app.template init_resource<detail::AssetTypeAdded<T>>();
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
