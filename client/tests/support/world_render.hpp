#pragma once
// Actors standing in the start view of a ClientRenderApp, drawn.

#include <cstdint>

#include "client/core/state.hpp"
#include "client/world/entity_id.hpp"
#include "engine/gltf/scene.hpp"
#include "support/client_render_fixture.hpp"
#include "support/world_view.hpp"

namespace client::testing {

// The local warrior at PLAYER_SPOT and a monster of `kind` at MONSTER_SPOT; true once both models
// are in the scene and 20 frames more have let the camera and the renderer catch up.
inline bool stand_warrior_and_monster(ClientRenderApp& app, std::uint32_t id,
                                      quorvel::MobKind kind) {
  WorldState& ws = app.res<WorldState>();
  stand_local_warrior(app.res<Session>(), ws, PLAYER_SPOT);
  quorvel::MobSnapshot mob;
  mob.id = id;
  mob.kind = kind;
  mob.position = {MONSTER_SPOT.x, MONSTER_SPOT.y};
  ws.snapshot.mobs[id] = mob;
  engine::World& w = app.world();
  if (!app.frames_until(
          [&] { return w.query<const EntityId&, const engine::SceneInstance&>().count() == 2; }))
    return false;
  app.frames(20);
  return true;
}

}  // namespace client::testing
