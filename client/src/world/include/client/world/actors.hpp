#pragma once
// Actors mirrored from the world snapshot: one entity per character, monster, non-player character,
// corpse and house, keyed by `EntityId`, carrying where it should stand and face.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/core/state.hpp"
#include "client/world/actor.hpp"
#include "client/world/entity_id.hpp"
#include "client/world/world_assets.hpp"
#include "engine/app/transform.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/time/time.hpp"
#include "quorvel/records.hpp"
#include "quorvel/types.hpp"

namespace client {

// Where the actor should stand: snapshot X and Z, the ground height as Y.
struct RenderTarget {
  glm::vec3 pos{0.0f};
  bool operator==(const RenderTarget&) const = default;
};

// The heading in radians about the vertical axis the actor should face.
struct YawTarget {
  float yaw = 0.0f;
  bool operator==(const YawTarget&) const = default;
};

// A player character's seated flag.
struct Seated {
  bool seated = false;
  bool operator==(const Seated&) const = default;
};

// The actor this client plays.
struct LocalPlayer {};

// A fresh corpse tipping over: 0 upright, 1 lying.
struct CorpseTumble {
  float progress = 0.0f;
};

// The ground height under a corpse, fixed at its spawn.
struct CorpseGround {
  float height = 0.0f;
};

// A corpse that lies still on the ground: its boxes are not measured again.
struct CorpseSettled {};

inline constexpr float PLAYER_SCALE = 1.14f;
inline constexpr float MOB_SCALE = 1.0f;
inline constexpr float CORPSE_SCALE = 0.9f;
// A target moved when it changes by more than this squared distance.
inline constexpr float TARGET_MOVED_SQ = 0.000001f;
// Seconds an actor keeps walking after its target last moved, then until it has caught up.
inline constexpr float MOVING_HOLD_SECS = 0.18f;
inline constexpr float CAUGHT_UP_SQ = 0.004f;
// A monster that vanished this close to a new corpse died there: the corpse tips over.
inline constexpr float TUMBLE_NEAR_SQ = 9.0f;

// The fixed look and outfit parts of a non-player character.
struct NpcDressing {
  quorvel::CharLook look;
  std::vector<std::string> parts;  // outfit part stems below "models/"
};

NpcDressing npc_dressing(std::string_view id);

// House footprint in tiles (width along X, depth along Z), swapped for a house facing east.
std::pair<std::int32_t, std::int32_t> house_size(quorvel::HouseKind kind,
                                                 quorvel::HouseFacing facing);

// A pure turn about the vertical axis.
glm::quat yaw_rotation(float yaw);
// The lying pose of a corpse: tipped back about its own X axis, then turned to its heading.
glm::quat corpse_lying_rotation(float yaw);

// What one character, monster or non-player character should become.
struct ActorSpec {
  EntityId id;
  glm::vec3 pos{0.0f};
  SceneHandle scene;
  float yaw = 0.0f;
  std::optional<HeroClips> clips;
  std::optional<bool> seated;
  float scale = 1.0f;
  std::optional<quorvel::CharLook> look;
  std::vector<std::string> parts;
  std::optional<bool> running;
};

// Scratch storage of `sync_entities`, reused across frames so an unchanged snapshot allocates
// nothing; it holds no state that outlives a run.
struct SyncScratch {
  struct Slot {
    EntityIdKey key;
    engine::Entity entity;
    glm::vec3 shown{0.0f};  // the actor's transform translation
    std::uint32_t hash = 0;
    bool used = false;
    bool seen = false;
    bool spawned = false;  // spawned in this run; not a queried entity
  };
  std::vector<Slot> slots;
  std::size_t count = 0;

  void reset(std::size_t expected);
  // The slot of `key`, or null.
  Slot* find(const EntityIdKey& key);
  // Inserts or overwrites (a later entity with the same id wins).
  Slot& put(const EntityIdKey& key);
};

using ActorQuery =
    engine::Query<engine::Entity, const EntityId&, RenderTarget&, YawTarget&,
                  const engine::Transform&, engine::Opt<Moving&>, engine::Opt<Seated&>>;

// Per frame in the game: spawns, updates and despawns the actors of the current snapshot.
void sync_entities(engine::Commands commands, engine::Res<WorldState> world,
                   engine::Res<Session> session, std::optional<engine::Res<WorldAssets>> assets,
                   engine::Res<engine::Time> time, ActorQuery actors,
                   engine::Local<SyncScratch> scratch);

// The local player's key and ground position (its target, not its drawn place), or none.
std::optional<std::pair<std::string, glm::vec2>> local_pos(
    const Session& session, engine::Query<const EntityId&, const RenderTarget&>& actors);

}  // namespace client
