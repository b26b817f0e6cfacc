/*
 * Brings the world's actor entities in line with the latest server snapshot. Each run indexes the
 * existing actors by id in a reusable hash table, walks the snapshot to update or spawn and to
 * mark what it saw, and ends by despawning the unmarked ones. Characters, monsters and npcs go
 * through one shared update path, while corpses and houses are placed once and afterwards just
 * kept. The order matters: actors enter the table first, monsters are marked before corpses are
 * handled, and the despawn comes last. Around this sit the fixed npc outfits, the rotation helpers
 * and a lookup of the local player's position.
 */
#include "client/world/actors.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "client/core/outside_data.hpp"
#include "client/world/house_size.hpp"
#include "client/world/scene.hpp"
#include "engine/gltf/scene.hpp"
#include "quorvel/dense_map.hpp"
#include "quorvel/island.hpp"

namespace client {
namespace {

constexpr float HALF_PI = std::numbers::pi_v<float> / 2.0f;

// The views point at string literals, so a row can be handed out by reference for the life of the
// program.
struct DressingRow {
  std::string_view id;
  std::string_view body, hair, brows, beard, outfit;
  // Colour factors copied into the look without clamping; some skin rows go above one, such as a
  // red of 1.05.
  std::array<float, 3> skin, hair_color;
};

// The last row is the dressing of every identifier not listed.
constexpr std::array<DressingRow, 12> DRESSINGS = {{
    {"orsvane",
     "m",
     "hair_simple_parted",
     "brows_regular",
     "beard",
     "peasant",
     {1.0f, 0.85f, 0.70f},
     {0.35f, 0.22f, 0.12f}},
    {"brekkadune",
     "m",
     "hair_buzzed",
     "brows_regular",
     "beard",
     "peasant",
     {0.85f, 0.65f, 0.50f},
     {0.45f, 0.30f, 0.15f}},
    {"vendor_cloth",
     "f",
     "hair_buns",
     "brows_female",
     "",
     "peasant",
     {1.0f, 1.0f, 1.0f},
     {0.50f, 0.25f, 0.10f}},
    {"vendor_cloak",
     "f",
     "hair_long",
     "brows_female",
     "",
     "peasant",
     {1.0f, 1.0f, 1.0f},
     {0.30f, 0.20f, 0.12f}},
    {"vendor_chain",
     "m",
     "hair_long",
     "brows_regular",
     "beard",
     "ranger",
     {1.0f, 1.0f, 1.0f},
     {0.55f, 0.55f, 0.55f}},
    {"vendor_plate",
     "m",
     "hair_simple_parted",
     "brows_regular",
     "beard",
     "ranger",
     {0.70f, 0.55f, 0.45f},
     {0.20f, 0.14f, 0.10f}},
    {"vendor_splint",
     "f",
     "hair_long",
     "brows_female",
     "",
     "ranger",
     {0.95f, 0.80f, 0.65f},
     {0.75f, 0.50f, 0.22f}},
    {"vendor_shield",
     "m",
     "hair_buzzed",
     "brows_regular",
     "",
     "ranger",
     {1.05f, 0.92f, 0.78f},
     {0.50f, 0.35f, 0.20f}},
    {"vendor_leather",
     "m",
     "hair_buzzed",
     "brows_regular",
     "beard",
     "ranger",
     {0.80f, 0.62f, 0.48f},
     {0.25f, 0.18f, 0.12f}},
    {"vendor_studded",
     "f",
     "hair_buzzed_f",
     "brows_female",
     "",
     "ranger",
     {1.05f, 0.90f, 0.72f},
     {0.12f, 0.12f, 0.12f}},
    {"vendor_weapons",
     "m",
     "hair_buzzed",
     "brows_regular",
     "beard",
     "ranger",
     {0.85f, 0.68f, 0.55f},
     {0.28f, 0.18f, 0.10f}},
    {"",
     "m",
     "hair_simple_parted",
     "brows_regular",
     "",
     "peasant",
     {1.0f, 1.0f, 1.0f},
     {1.0f, 1.0f, 1.0f}},
}};

const DressingRow& dressing_row(std::string_view id) {
  // The bound `i + 1` leaves the last row out of the search, because it is the fallback and not a
  // match candidate. A new row must therefore go before it.
  for (std::size_t i = 0; i + 1 < DRESSINGS.size(); ++i)
    if (DRESSINGS[i].id == id) return DRESSINGS[i];
  return DRESSINGS.back();
}

// Where an actor of the snapshot stands, or none (reported) when nothing can stand there.
std::optional<glm::vec3> stand_point(quorvel::Vec2 p, std::string_view what) {
  auto at = server_ground_point(p.x, p.y);
  if (!at)
    report_outside_data("server position refused", fmt::format("{} at ({}, {})", what, p.x, p.y));
  return at;
}

// Used by both `find` and `put`, which must agree on it, since the result is stored in the slot
// and also picks the starting index.
std::uint32_t mix_hash(std::size_t h) {
  // Fold to 32 bits and spread the low bits that the table index uses.
  std::uint64_t x = static_cast<std::uint64_t>(h);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  // A multiplication carries low bits upwards only, so this second shift is what brings the mixed
  // high bits down to where the index mask reads them.
  x ^= x >> 33;
  return static_cast<std::uint32_t>(x);
}

// These builders must fill the same fields as `key_of` does for the matching id, or a snapshot
// entry would miss its entity and that actor would be respawned and despawned on each run.
EntityIdKey player_key(std::string_view key) {
  return {id_kind<EntityId::Player>, key, 0, 0};
}
EntityIdKey mob_key(std::uint32_t id) {
  return {id_kind<EntityId::Mob>, {}, id, 0};
}
EntityIdKey npc_key(std::string_view id) {
  return {id_kind<EntityId::Npc>, id, 0, 0};
}
// The kind is part of the key, so corpse 7 and monster 7 are different entries although both store
// 7 in the same field.
EntityIdKey corpse_key(std::uint32_t id) {
  return {id_kind<EntityId::Corpse>, {}, id, 0};
}
EntityIdKey house_key(std::int32_t tx, std::int32_t ty) {
  return {id_kind<EntityId::House>, {}, tx, ty};
}

// What a snapshot entry says about an actor that may exist already.
struct ActorUpdate {
  glm::vec3 pos{0.0f};
  float yaw = 0.0f;
  // When false, `pos` is still the zero default and must not be used as a place; `yaw_ok` guards
  // `yaw` in the same way.
  bool pos_ok = true;
  bool yaw_ok = true;
  // None means that the snapshot entry says nothing about it, and `update` then leaves the
  // component alone. Only characters fill these two.
  std::optional<bool> seated;
  std::optional<bool> running;
};

// Checks place and heading separately, so an actor with a refused position can still turn, and one
// with a bad heading can still move.
ActorUpdate update_from(quorvel::Vec2 pos, float facing, std::string_view what) {
  ActorUpdate u;
  const auto at = stand_point(pos, what);
  u.pos_ok = at.has_value();
  u.yaw_ok = std::isfinite(facing);
  if (u.pos_ok) u.pos = *at;
  if (u.yaw_ok) u.yaw = facing;
  return u;
}

// One run of `sync_entities`: the snapshot walk over the scratch id map.
class SyncPass {
 public:
  // Keeps references and a view of the key text, so the pass must not outlive the arguments of the
  // run that made it.
  SyncPass(engine::Commands& commands, SyncScratch& map, ActorQuery& actors,
           std::string_view local_key, float dt)
      : commands_(commands), map_(map), actors_(actors), local_key_(local_key), dt_(dt) {}

  // Updates the actor of `key`, or spawns the one that `make_spec` describes.
  template <class MakeSpec>
  void spawn_or_update(const EntityIdKey& key, const ActorUpdate& u, MakeSpec&& make_spec) {
    if (SyncScratch::Slot* slot = map_.find(key)) {
      // Marked before the position is looked at, so an existing actor with a refused position
      // stays in the world instead of being despawned.
      slot->seen = true;
      // An actor spawned earlier in this run is still a queued command that the query can't see,
      // so for a repeated entry the first one wins.
      if (!slot->spawned) update(*slot, u);
      return;
    }
    // Nowhere to put an actor whose first reported place is not a number; a later snapshot will.
    if (!u.pos_ok) return;
    // The description is built only here, which spares actors that already exist the string copies
    // and clip lookups.
    spawn(key, make_spec());
  }
  void corpse(std::uint32_t id, const quorvel::CorpseSnapshot& c, SceneHandle scene);
  void house(const quorvel::HouseSnapshot& h, SceneHandle scene);
  void despawn_unseen();

 private:
  void update(SyncScratch::Slot& slot, const ActorUpdate& u);
  void spawn(const EntityIdKey& key, const ActorSpec& spec);
  bool monster_left_near(glm::vec3 p) const;

  engine::Commands& commands_;
  SyncScratch& map_;
  ActorQuery& actors_;
  std::string_view local_key_;
  float dt_;
};

// Applies one snapshot entry to an existing entity. The walking state is worked out from the old
// target, so the target itself is written afterwards.
void SyncPass::update(SyncScratch::Slot& slot, const ActorUpdate& u) {
  auto item = actors_.get(slot.entity);
  if (!item) return;
  auto& [e, id, target, yaw, transform, moving, seated] = *item;
  (void)e;
  (void)id;
  // With a refused position the old target stands in, which makes the distance below zero and lets
  // the actor come to rest normally.
  const glm::vec3 wanted = u.pos_ok ? u.pos : target.read().pos;
  if (moving) {
    Moving& m = moving->get_mut();
    const glm::vec3 d = wanted - target.read().pos;
    // Compares squared lengths, which saves a square root; the threshold must be a squared
    // distance too.
    if (glm::dot(d, d) > TARGET_MOVED_SQ) {
      m.timer = 0.0f;
      m.moving = true;
    } else {
      m.timer += dt_;
      const glm::vec3 lag = target.read().pos - transform.translation;
      // Stays true for a short hold after the last target change, so gaps between position changes
      // don't stop the walk, and beyond that while the transform still trails the target.
      m.moving = m.timer < MOVING_HOLD_SECS || glm::dot(lag, lag) > CAUGHT_UP_SQ;
    }
    if (u.running) m.running = *u.running;
  }
  if (seated && u.seated) seated->set_if_neq(Seated{*u.seated});
  target.set_if_neq(RenderTarget{wanted});
  // A heading that is not a number keeps the last one.
  if (u.yaw_ok) yaw.set_if_neq(YawTarget{u.yaw});
}

// Queues a new entity with its transform already at the target, so it starts in place. Optional
// parts of the spec decide which further components it gets.
void SyncPass::spawn(const EntityIdKey& key, const ActorSpec& spec) {
  engine::Transform t = engine::Transform::from_translation(spec.pos);
  t.rotation = yaw_rotation(spec.yaw);
  t.scale = glm::vec3(spec.scale);
  auto ec = commands_.spawn(spec.id, RenderTarget{spec.pos}, YawTarget{spec.yaw}, GameEntity{},
                            engine::SceneRoot{spec.scene}, t, engine::Visibility::Inherited);
  // Hidden until its model, first pose and everything it wears are ready.
  if (spec.clips)
    ec.insert(AnimClips{*spec.clips}, AnimCtl{}, Moving{}, Unrevealed{},
              engine::Visibility::Hidden);
  if (spec.seated) ec.insert(Seated{*spec.seated});
  if (spec.id.is<EntityId::Player>() || spec.id.is<EntityId::Npc>()) ec.insert(GearAttach{});
  if (spec.look) ec.insert(Look::from(*spec.look));
  if (!spec.parts.empty()) ec.insert(WearSet{spec.parts});
  if (const auto* p = spec.id.as<EntityId::Player>(); p && p->key == local_key_)
    ec.insert(LocalPlayer{});
  // Map the new actor, keyed by the snapshot's text (alive for this run), so a repeated entry
  // updates it instead of spawning a twin.
  SyncScratch::Slot& slot = map_.put(key);
  slot.entity = ec.id();
  slot.seen = true;
  slot.spawned = true;
}

// True when a monster that was in the world before this run, but is absent from the snapshot,
// stood near `p`. It depends on the snapshot's monsters having been marked already; before that,
// each one would look as if it had left.
bool SyncPass::monster_left_near(glm::vec3 p) const {
  for (const SyncScratch::Slot& s : map_.slots) {
    if (!s.used || s.seen || s.spawned || s.key.kind != id_kind<EntityId::Mob>) continue;
    const glm::vec3 d = s.shown - p;
    if (glm::dot(d, d) < TUMBLE_NEAR_SQ) return true;
  }
  return false;
}

void SyncPass::corpse(std::uint32_t id, const quorvel::CorpseSnapshot& c, SceneHandle scene) {
  const EntityIdKey key = corpse_key(id);
  if (SyncScratch::Slot* slot = map_.find(key)) {
    // A corpse that already exists is not moved or turned again, so a tumble under way is not
    // disturbed.
    slot->seen = true;
    return;
  }
  const auto stand = stand_point(c.position, "corpse");
  if (!stand) return;
  const glm::vec3 at = *stand;
  // The id picks one of four quarter turns, so the heading varies between corpses yet is the same
  // whenever that id is spawned: id 7 gives 7 % 4 = 3, or 270 degrees.
  const float yaw = static_cast<float>(id % 4) * HALF_PI;
  const bool tumbles = monster_left_near(at);
  engine::Transform t = engine::Transform::from_translation(at);
  // A tumbling corpse starts upright and gets a `CorpseTumble` at zero; one with no departed
  // monster nearby, such as a corpse that was there before the player came, lies down at once.
  t.rotation = tumbles ? yaw_rotation(yaw) : corpse_lying_rotation(yaw);
  t.scale = glm::vec3(CORPSE_SCALE);
  auto ec = commands_.spawn(EntityId{EntityId::Corpse{id}}, RenderTarget{at}, YawTarget{yaw},
                            GameEntity{}, CorpseGround{at.y}, engine::SceneRoot{scene}, t,
                            engine::Visibility::Inherited);
  if (tumbles) ec.insert(CorpseTumble{0.0f});
  SyncScratch::Slot& slot = map_.put(key);
  slot.entity = ec.id();
  slot.seen = true;
  slot.spawned = true;
}

// Houses are keyed by their tile, so a later entry for the same tile marks the existing house and
// leaves its scene, place and heading as they were.
void SyncPass::house(const quorvel::HouseSnapshot& h, SceneHandle scene) {
  const EntityIdKey key = house_key(h.tx, h.ty);
  if (SyncScratch::Slot* slot = map_.find(key)) {
    slot->seen = true;
    return;
  }
  const quorvel::Footprint fp = house_footprint_of(h);
  const float yaw = h.facing == quorvel::HouseFacing::East ? HALF_PI : 0.0f;
  // Tile numbers near the 32-bit limit lose precision as floats but stay finite.
  const float cx = static_cast<float>(static_cast<double>(h.tx) + fp.width / 2.0);
  // The house stands at the centre of its footprint. Dividing by 2.0 keeps the half tile of an odd
  // size: ty 10 with depth 3 gives 11.5.
  const float cz = static_cast<float>(static_cast<double>(h.ty) + fp.depth / 2.0);
  const auto stand = stand_point({cx, cz}, "house");
  if (!stand) return;
  const glm::vec3 at = *stand;
  engine::Transform t = engine::Transform::from_translation(at);
  t.rotation = yaw_rotation(yaw);
  auto ec =
      commands_.spawn(EntityId{EntityId::House{h.tx, h.ty}}, RenderTarget{at}, YawTarget{yaw},
                      GameEntity{}, engine::SceneRoot{scene}, t, engine::Visibility::Inherited);
  SyncScratch::Slot& slot = map_.put(key);
  slot.entity = ec.id();
  slot.seen = true;
  slot.spawned = true;
}

// Walks the entities from before this run; those spawned during it are still queued and are not
// visited. Must run after the whole snapshot has been marked.
void SyncPass::despawn_unseen() {
  for (auto [e, id, target, yaw, transform, moving, seated] : actors_) {
    (void)target, (void)yaw, (void)transform, (void)moving, (void)seated;
    const SyncScratch::Slot* slot = map_.find(key_of(id));
    // A second entity with the same id is not the one the map kept: it goes too.
    if (!slot || !slot->seen || slot->entity != e) commands_.entity(e).despawn();
  }
}

}  // namespace

// Turns a table row into an owned look and a list of outfit part names. "vendor_cloth" gives four
// parts from "outfits/female_peasant_body" to "outfits/female_peasant_feet"; a ranger such as
// "vendor_chain" gets "acc" and "head" as well, six in all.
NpcDressing npc_dressing(std::string_view id) {
  const DressingRow& row = dressing_row(id);
  NpcDressing d;
  d.look = quorvel::CharLook{std::string(row.body),
                             std::string(row.hair),
                             std::string(row.brows),
                             std::string(row.beard),
                             row.skin,
                             row.hair_color};
  const std::string stem = "outfits/" + std::string(row.body == "f" ? "female" : "male") + "_" +
                           std::string(row.outfit) + "_";
  for (std::string_view part : {"body", "arms", "legs", "feet"})
    d.parts.push_back(stem + std::string(part));
  if (row.outfit == "ranger") {
    d.parts.push_back(stem + "acc");
    d.parts.push_back(stem + "head");
  }
  return d;
}

// The angle is in radians about the vertical y axis.
glm::quat yaw_rotation(float yaw) {
  return glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f));
}

glm::quat corpse_lying_rotation(float yaw) {
  // The right-hand factor acts first: the tilt takes the model's up axis to -z, and the yaw then
  // swings the lying body round on the ground. In the other order the yaw would merely roll it
  // about its own length, and all corpses would point the same way.
  return yaw_rotation(yaw) * glm::angleAxis(-HALF_PI, glm::vec3(1.0f, 0.0f, 0.0f));
}

// Keyed per process like the snapshot's own maps: the server chooses these keys, and a fixed hash
// would let it choose keys that all share one probe run.
std::size_t EntityIdKey::hash() const {
  std::uint64_t h = quorvel::keyed_hash(text);
  // Hashing in two steps keeps the order of the numbers: a plain xor of both would give houses at
  // (3, 5) and (5, 3) the same hash.
  h = quorvel::keyed_hash(h ^ static_cast<std::uint64_t>(a));
  // The kind is shifted into the top eight bits, away from the low bits where small ids and tile
  // numbers differ.
  return quorvel::keyed_hash(h ^ static_cast<std::uint64_t>(b) ^ (std::uint64_t{kind} << 56));
}

// The key's text borrows from `id`, so the key is good only while that id is alive and unchanged.
// Fields that a kind doesn't use must match the zeros and empty text that the key builders pass.
EntityIdKey key_of(const EntityId& id) {
  EntityIdKey k;
  k.kind = static_cast<std::uint8_t>(id.value.index());
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, EntityId::Player>) {
          k.text = v.key;
        } else if constexpr (std::is_same_v<V, EntityId::Npc>) {
          k.text = v.id;
        } else if constexpr (std::is_same_v<V, EntityId::Mob> ||
                             std::is_same_v<V, EntityId::Corpse>) {
          k.a = v.id;
        } else if constexpr (std::is_same_v<V, EntityId::Node> ||
                             std::is_same_v<V, EntityId::House>) {
          k.a = v.tx;
          k.b = v.ty;
        }
      },
      id.value);
  return k;
}

// Empties the table for a new run. An expected 100 entries ask for 200 slots, rounded up to 256; a
// table that is already big enough keeps its storage.
void SyncScratch::reset(std::size_t expected) {
  // At most half full, in a power-of-two table.
  const std::size_t want = std::bit_ceil(std::max<std::size_t>(16, expected * 2));
  if (slots.size() < want) {
    slots.assign(want, Slot{});
  } else {
    // Clearing `used` is enough, because lookups stop at an unused slot and `put` overwrites the
    // whole slot when it takes one.
    for (Slot& s : slots) s.used = false;
  }
  count = 0;
}

SyncScratch::Slot* SyncScratch::find(const EntityIdKey& key) {
  // Without this check an empty table would make the mask wrap round to the largest number and the
  // loop read out of bounds.
  if (slots.empty()) return nullptr;
  const std::uint32_t h = mix_hash(key.hash());
  const std::size_t mask = slots.size() - 1;
  // Linear probing with wrap-around. The loop needs no bound because `put` keeps at least half of
  // the slots free, so an unused one is reached in the end.
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    Slot& s = slots[i];
    // A gap proves the key absent only because single entries are never removed during a run.
    if (!s.used) return nullptr;
    if (s.hash == h && s.key == key) return &s;
  }
}

// Returns the slot of `key`, taking a free one if it is new. Growth moves the slots, so references
// from earlier calls to `find` or `put` may dangle afterwards.
SyncScratch::Slot& SyncScratch::put(const EntityIdKey& key) {
  // With 16 slots the eighth entry still fits (16 > 16 is false) and the next call grows the table
  // to 32. An empty table starts at 16.
  if ((count + 1) * 2 > slots.size()) {
    // Grow: rehash what is there into a table twice the size.
    std::vector<Slot> old = std::move(slots);
    slots.assign(std::max<std::size_t>(16, old.size() * 2), Slot{});
    count = 0;
    for (const Slot& s : old)
      if (s.used) put(s.key) = s;
  }
  const std::uint32_t h = mix_hash(key.hash());
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    Slot& s = slots[i];
    if (!s.used) {
      s = Slot{key, {}, glm::vec3(0.0f), h, true, false, false};
      ++count;
      return s;
    }
    if (s.hash == h && s.key == key) return s;
  }
}

void sync_entities(engine::Commands commands, engine::Res<WorldState> world,
                   engine::Res<Session> session, std::optional<engine::Res<WorldAssets>> assets,
                   engine::Res<engine::Time> time, ActorQuery actors,
                   engine::Local<SyncScratch> scratch) {
  // Until a snapshot has arrived the actors stay untouched; going on with an empty one would
  // despawn them all.
  if (!assets || !world->received) return;
  const WorldAssets& wa = **assets;
  const quorvel::WorldSnapshot& snap = world->snapshot;
  // Must live as long as `pass`, which keeps only a view of it.
  const std::string local_key = session->char_key();
  SyncScratch& map = *scratch;

  // Counts each existing actor and each entry as if they were all different, so the table can't
  // grow during the run and slot references stay valid.
  map.reset(actors.count() + snap.characters.size() + snap.mobs.size() + snap.npcs.size() +
            snap.corpses.size() + snap.houses.size());
  for (auto [e, id, target, yaw, transform, moving, seated] : actors) {
    (void)target, (void)yaw, (void)moving, (void)seated;
    SyncScratch::Slot& slot = map.put(key_of(id));
    // If two entities share an id the later one takes the slot, and `despawn_unseen` removes the
    // other.
    slot.entity = e;
    // The place where the actor is now shown, not its target, so the tumble test measures from
    // where the player saw the monster.
    slot.shown = transform.translation;
  }

  SyncPass pass(commands, map, actors, local_key, time->delta_secs());
  for (const auto& [key, c] : snap.characters) {
    ActorUpdate u = update_from(c.position, c.facing, "character");
    u.seated = c.seated;
    u.running = c.running;
    pass.spawn_or_update(player_key(key), u, [&] {
      auto [scene, clips] = wa.hero_for(c.class_name, c.look.body);
      return ActorSpec{EntityId::Player{key.str()},
                       u.pos,
                       scene,
                       u.yaw,
                       clips,
                       c.seated,
                       PLAYER_SCALE,
                       c.look,
                       {},
                       c.running};
    });
  }
  for (const auto& [id, m] : snap.mobs) {
    const ActorUpdate u = update_from(m.position, m.facing, "monster");
    pass.spawn_or_update(mob_key(id), u, [&] {
      const auto kind = static_cast<std::size_t>(m.kind);
      // A kind outside the table falls back to the first monster's clips, in step with the
      // skeleton scene that `mob_scene_for` gives.
      const MobClips& mc = wa.mob_clips[kind < wa.mob_clips.size() ? kind : 0];
      // Walk doubles as run, idle as sit; the two-handed and gathering slots stay empty.
      const HeroClips clips{mc[0], mc[0], mc[1], mc[2], mc[2], {}, {}, {}};
      return ActorSpec{EntityId::Mob{id},
                       u.pos,
                       wa.mob_scene_for(m.kind),
                       u.yaw,
                       clips,
                       {},
                       MOB_SCALE,
                       {},
                       {},
                       {}};
    });
  }
  for (const auto& [key, n] : snap.npcs) {
    const ActorUpdate u = update_from(n.position, n.facing, "npc");
    pass.spawn_or_update(npc_key(key), u, [&] {
      NpcDressing dressing = npc_dressing(key);
      // Npcs borrow the priest's body and the shared hero clips, whatever their outfit; the
      // dressing's body text picks female or male.
      auto [scene, clips] = wa.hero_for("Priest", dressing.look.body);
      return ActorSpec{EntityId::Npc{key.str()},
                       u.pos,
                       scene,
                       u.yaw,
                       clips,
                       {},
                       PLAYER_SCALE,
                       std::move(dressing.look),
                       std::move(dressing.parts),
                       {}};
    });
  }
  // Corpses and houses come after every monster has been marked, so the tumble test sees which
  // monsters left in this very snapshot.
  for (const auto& [id, c] : snap.corpses) pass.corpse(id, c, wa.mob_scene_for(c.kind));
  for (const quorvel::HouseSnapshot& h : snap.houses) {
    // A kind other than chapel or tavern keeps this default scene.
    SceneHandle scene = wa.house_scene;
    if (h.kind == quorvel::HouseKind::Chapel) scene = wa.chapel_scene;
    if (h.kind == quorvel::HouseKind::Tavern) scene = wa.tavern_scene;
    pass.house(h, scene);
  }
  pass.despawn_unseen();
}

// Gives the local player's key and ground position as (x, z), read from the snapshot target and
// not the smoothed transform. None while no actor with that key exists, for example before the
// first snapshot.
std::optional<std::pair<std::string, glm::vec2>> local_pos(
    const Session& session, engine::Query<const EntityId&, const RenderTarget&>& actors) {
  const std::string key = session.char_key();
  for (auto [id, target] : actors) {
    const auto* p = id.as<EntityId::Player>();
    if (p && p->key == key) return std::pair{key, glm::vec2(target.pos.x, target.pos.z)};
  }
  return std::nullopt;
}

}  // namespace client
