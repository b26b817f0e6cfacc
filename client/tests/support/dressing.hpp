#pragma once
// Headless worlds that dress characters: the resources the equipment systems read.

#include "client/core/state.hpp"
#include "client/world/grip_tables.hpp"
#include "engine/ecs/world.hpp"

namespace client::testing {

// An empty snapshot and empty grip tables, in place of any already there.
inline void insert_dressing_resources(engine::World& w) {
  w.insert_resource(WorldState{});
  w.insert_resource(HeldGrips{});
  w.insert_resource(WornGrips{});
  w.insert_resource(WeaponGrip{});
  w.insert_resource(ShieldGrip{});
  w.insert_resource(DaggerGrip{});
}

}  // namespace client::testing
