#include "engine/asset/plugin.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

// Freed memory stays with the allocator (glibc keeps even large freed blocks once it has raised
// its mmap threshold), so a client that left the world would keep its size for good.
void return_freed_memory(World& w) {
  auto* drops = w.resource_mut<AssetDrops>();
  if (!drops) return;
  const bool many = drops->this_frame >= kReturnMemoryAfterDrops;
  drops->this_frame = 0;
  if (!many) return;
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

void AssetPlugin::build(App& app) {
  app.insert_resource(AssetServer(root_, threads_));
  app.add_message<AssetLoadFailed>();
  app.add_systems(First, system(&report_failed_loads).in_set(AssetSystems::HandOver));
  app.init_resource<AssetDrops>();
  app.add_systems(First, system(&return_freed_memory).after(AssetSystems::HandOver));
  init_asset<Image>(app);
  init_asset<Mesh>(app);
  init_asset<StandardMaterial>(app);
  init_asset<CustomMaterial>(app);
}

}  // namespace engine
