/*
 * Gives tests a world whose input is a snapshot they edit in place and whose clock they move by
 * hand. SetUp inserts the resources but adds no systems, so a test adds those it needs, changes
 * snap(), calls frame() and looks up the resulting entities by their EntityId.
 */
#pragma once
// A headless world with the actor systems and hand-made snapshots: the assets are distinct fake
// handles, so a test can tell which scene or clip an actor got without loading anything.

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/state.hpp"
#include "client/world/actors.hpp"
#include "client/world/entity_id.hpp"
#include "client/world/world_assets.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/handle.hpp"
#include "engine/time/time.hpp"
#include "support/fake_assets.hpp"

namespace client::testing {

class ActorWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& w = app.world();
    w.insert_resource(engine::Time{});
    w.insert_resource(WorldState{});
    WorldState& ws = *w.resource_mut<WorldState>();
    ws.received = true;
    ws.snapshot.move_run_speed = 6.0f;
    ws.snapshot.move_walk_speed = 3.0f;
    Session s;
    s.account = "Ann";
    s.character = "Hero";
    w.insert_resource(std::move(s));
    w.insert_resource(fake_world_assets());
  }

  engine::World& world() { return app.world(); }
  quorvel::WorldSnapshot& snap() { return world().resource_mut<WorldState>()->snapshot; }
  const WorldAssets& assets() { return *world().resource<WorldAssets>(); }

  // The clock moves before the update, so systems run in this frame already see the new time; dt
  // is in seconds.
  void frame(float dt = 0.1f) {
    world().resource_mut<engine::Time>()->advance_by(engine::Duration(dt));
    app.update();
  }

  std::vector<engine::Entity> find_all(const EntityId& id) {
    std::vector<engine::Entity> out;
    for (auto [e, eid] : world().query<engine::Entity, const EntityId&>())
      if (eid == id) out.push_back(e);
    return out;
  }
  // Empty for no match and also for two or more, so a duplicate entity is not mistaken for a good
  // one; find_all() tells the cases apart.
  std::optional<engine::Entity> find(const EntityId& id) {
    const auto all = find_all(id);
    if (all.size() != 1) return std::nullopt;
    return all.front();
  }
  // A missing entity or component fails the test without stopping it, and the caller gets a
  // default T. That fallback is static because a reference is returned, and T must be
  // default-constructible.
  template <class T>
  const T& get(const EntityId& id) {
    const auto e = find(id);
    EXPECT_TRUE(e.has_value());
    const T* c = e ? world().get<T>(*e) : nullptr;
    EXPECT_NE(c, nullptr);
    static const T none{};
    return c ? *c : none;
  }

  static quorvel::CharacterSnapshot character(float x, float z,
                                              std::string class_name = "Warrior") {
    quorvel::CharacterSnapshot c;
    c.position = {x, z};
    c.class_name = std::move(class_name);
    c.look.body = "m";
    c.running = true;
    return c;
  }
  // The caller picks the id, so mobs meant to be separate need different ones.
  static quorvel::MobSnapshot mob(std::uint32_t id, float x, float z,
                                  quorvel::MobKind kind = quorvel::MobKind::Goblin) {
    quorvel::MobSnapshot m;
    m.id = id;
    m.kind = kind;
    m.position = {x, z};
    return m;
  }

  engine::App app;
};

}  // namespace client::testing
