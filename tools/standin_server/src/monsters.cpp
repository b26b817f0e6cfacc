/*
 * Keeps a fixed set of monsters going through wandering, death, absence and return, with corpses
 * in a list of their own. tick drives movement and all timers, while hit is what kills: it leaves
 * a corpse and starts the absence timer. A dead monster stays in the list with away_secs above
 * zero, which is why hit, find and fill test that field. Buildings are passed in on each tick, so
 * new ones count at once.
 */
#include "monsters.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "houses.hpp"
#include "quorvel/houses.hpp"
#include "quorvel/inventory.hpp"
#include "quorvel/island.hpp"
#include "quorvel/items.hpp"
#include "quorvel/rng.hpp"

namespace quorvel::standin {
namespace {

// Bounds the search for a goal, so a monster hemmed in by water or buildings cannot stall the
// tick.
constexpr int GOAL_TRIES = 8;
// Closer than this counts as there. It also keeps tick from dividing by a distance of zero.
constexpr float ARRIVED = 0.05f;

MobSnapshot mob(std::uint32_t id, std::string name, MobKind kind, Vec2 at, std::int32_t health,
                std::int32_t level) {
  return MobSnapshot{id, std::move(name), kind, at, 0.0f, health, health, level};
}

}  // namespace

bool walkable(Vec2 p, std::span<const HouseSnapshot> houses) {
  // Floor, not a plain cast, which would round towards zero: -0.5 belongs to tile -1, not 0. The y
  // of a Vec2 is the z axis of the tile grid.
  const auto tx = static_cast<std::int32_t>(std::floor(p.x));
  const auto tz = static_cast<std::int32_t>(std::floor(p.y));
  if (tile_kind(tx, tz) == TileKind::Water) return false;
  return std::none_of(houses.begin(), houses.end(), [&](const HouseSnapshot& h) {
    return house_footprint_contains(footprint_of(h), tx, tz);
  });
}

Monsters::Monsters(MonsterConfig config) : config_(config) {
  for (auto m : {mob(1, "Skeleton", MobKind::Skeleton, {156.0f, 505.0f}, 35, 1),
                 mob(2, "Goblin", MobKind::Goblin, {174.0f, 482.0f}, 50, 2),
                 mob(3, "Orc", MobKind::Orc, {140.0f, 470.0f}, 80, 4)}) {
    // The goal starts at the monster's own position, so the first tick counts it as arrived and
    // picks a real goal.
    monsters_.push_back(Monster{m, m.position, m.position, 0.0});
  }
  // One corpse lies from the start and stays, so there is always something to loot.
  corpses_.push_back(Corpse{CorpseSnapshot{100,
                                           MobKind::Skeleton,
                                           "Skeleton",
                                           {158.0f, 489.0f},
                                           "Stand-in",
                                           {std::get<ItemStack>(make_item_stack("Log_01", 1))},
                                           7},
                            std::nullopt});
}

Vec2 Monsters::pick_goal(const Monster& m, std::span<const HouseSnapshot> houses) {
  for (int i = 0; i < GOAL_TRIES; ++i) {
    const auto r = [&] {
      const auto steps = wyrand_below(rng_, 2001);  // -1 .. 1 in steps of 0.001
      // With a radius of 5, 1500 steps give (1.5 - 1) * 5 = 2.5. Each axis is drawn separately, so
      // goals fill a square around home, and a corner lies about 7.07 away.
      return (static_cast<float>(steps) / 1000.0f - 1.0f) * config_.wander_radius;
    };
    const float dx = r();
    const float dz = r();
    const Vec2 goal{m.home.x + dx, m.home.y + dz};
    // The straight way there must stay on land too: check its middle and its end.
    const Vec2 mid{(m.snap.position.x + goal.x) / 2.0f, (m.snap.position.y + goal.y) / 2.0f};
    if (walkable(goal, houses) && walkable(mid, houses)) return goal;
  }
  // No try succeeded: staying put counts as arrived, so the next tick tries again.
  return m.snap.position;
}

void Monsters::tick(double dt_secs, std::span<const HouseSnapshot> houses) {
  // Written this way round so that NaN is turned away along with zero and negative times.
  if (!(dt_secs > 0.0)) return;
  for (Monster& m : monsters_) {
    if (m.away_secs > 0.0) {
      m.away_secs -= dt_secs;
      if (m.away_secs <= 0.0) {
        m.away_secs = 0.0;
        // Position and goal are both reset, or the monster would set off for the goal it had
        // before it died.
        m.snap.position = m.goal = m.home;
        m.snap.health = m.snap.max_health;
      }
      continue;
    }
    const float dx = m.goal.x - m.snap.position.x;
    const float dz = m.goal.y - m.snap.position.y;
    const float dist = std::sqrt(dx * dx + dz * dz);
    if (dist < ARRIVED) {
      m.goal = pick_goal(m, houses);
      continue;
    }
    // Capped at the remaining distance so a long tick cannot overshoot: at speed 1, a tick of 3
    // seconds with 2 left moves 2.
    const float step = std::min(dist, config_.speed * static_cast<float>(dt_secs));
    const Vec2 next{m.snap.position.x + dx / dist * step, m.snap.position.y + dz / dist * step};
    if (!walkable(next, houses)) {
      // Making the goal its own position sends the next tick into the arrival branch.
      m.goal = m.snap.position;  // a building went up in the way: choose again
      continue;
    }
    m.snap.position = next;
    // The x part comes first, so facing 0 looks along +z and a quarter turn along +x.
    m.snap.facing = std::atan2(dx, dz);
  }
  std::erase_if(corpses_, [&](Corpse& c) {
    if (!c.left_secs) return false;
    *c.left_secs -= dt_secs;
    return *c.left_secs <= 0.0;
  });
}

std::optional<Monsters::Blow> Monsters::hit(std::uint32_t id, std::int32_t damage,
                                            const std::string& killer) {
  auto it = std::find_if(monsters_.begin(), monsters_.end(),
                         [&](const Monster& m) { return m.snap.id == id && m.away_secs <= 0.0; });
  if (it == monsters_.end()) return std::nullopt;
  Monster& m = *it;
  // Negative damage counts as zero, so a blow cannot heal, and health stops at 0: 40 damage on 35
  // health leaves 0, not -5.
  m.snap.health = std::max(0, m.snap.health - std::max(0, damage));
  Blow blow{m.snap, std::nullopt};
  if (m.snap.health == 0) {
    const std::uint32_t corpse_id = next_corpse_id_++;
    // Coins by the monster's level and one piece of the first tier's gear (below level 5) to loot.
    std::vector<ItemStack> drop;
    if (const auto pool = drop_pool(5); !pool.empty())
      drop.push_back(std::get<ItemStack>(make_item_stack(pool.front()->name, 1)));
    // The corpse lies where the monster fell. Its coins are ten per level, so a level 2 Goblin
    // leaves 20.
    corpses_.push_back(
        Corpse{CorpseSnapshot{corpse_id, m.snap.kind, m.snap.name, m.snap.position, killer,
                              std::move(drop), static_cast<std::int64_t>(m.snap.level) * 10},
               config_.corpse_secs});
    m.away_secs = config_.respawn_secs;
    blow.corpse = corpse_id;
  }
  return blow;
}

const MobSnapshot* Monsters::find(std::uint32_t id) const {
  for (const Monster& m : monsters_)
    if (m.snap.id == id && m.away_secs <= 0.0) return &m.snap;
  return nullptr;
}

// Hands out the stored corpse, so the caller's changes last. Do not keep the pointer: a kill adds
// to this vector and tick erases from it.
CorpseSnapshot* Monsters::corpse(std::uint32_t id) {
  for (Corpse& c : corpses_)
    if (c.snap.id == id) return &c.snap;
  return nullptr;
}

// Only adds or overwrites entries; a monster that has died since is not removed from a snapshot
// that already holds it.
void Monsters::fill(WorldSnapshot& s) const {
  for (const Monster& m : monsters_)
    if (m.away_secs <= 0.0) s.mobs[m.snap.id] = m.snap;
  for (const Corpse& c : corpses_) s.corpses[c.snap.id] = c.snap;
}

}  // namespace quorvel::standin
