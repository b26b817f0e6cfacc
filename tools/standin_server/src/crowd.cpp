/*
 * Simulates a configurable crowd that is merged into world snapshots. place gives members a home
 * on walkable ground, tick moves the walkers and runs the cycle of presence and absence, and fill
 * writes those currently present into a snapshot. Looks, gear, class and level are computed from a
 * member's index, so they need no storage and stay the same from one snapshot to the next. place
 * has to run before the first fill, since until then the member lists are empty.
 */
#include "crowd.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>

#include "game.hpp"
#include "monsters.hpp"
#include "quorvel/equipment.hpp"
#include "quorvel/items.hpp"
#include "quorvel/rng.hpp"
#include "quorvel/small_rules.hpp"

namespace quorvel::standin {
namespace {

constexpr float PLAYER_AREA = 30.0f;   // players stay this close to the plaza
constexpr float MONSTER_AREA = 60.0f;  // monsters and corpses this close
constexpr float PLAYER_WANDER = 8.0f;  // how far one walks from its own home
constexpr float MONSTER_WANDER = 5.0f;
constexpr float MONSTER_SPEED = 1.0f;
constexpr float ARRIVED = 0.1f;
constexpr int SPOT_TRIES = 16;
// Ids far above the game's own monsters (from 1) and corpses (from 100).
constexpr std::uint32_t MONSTER_ID_BASE = 0x40000000u;
constexpr std::uint32_t CORPSE_ID_BASE = 0x60000000u;
constexpr std::uint32_t IDS_PER_GENERATION = 0x10000u;
// 0x2000 generations of 0x10000 ids span 0x20000000, exactly the gap between the two bases.
// Monster ids therefore end below CORPSE_ID_BASE and corpse ids below 0x80000000. Raising either
// factor, or a crowd limit above 0x10000, would make ids overlap.
constexpr std::uint32_t GENERATIONS = 0x2000u;  // ids wrap after this many returns

// Every item that class can wear in that slot, one list per slot, in catalogue order.
using SlotItems = std::array<std::vector<std::string_view>, 12>;

// `cls` is one of CLASSES, whose texts live for the whole run.
const SlotItems& wearable(std::string_view cls) {
  static std::map<std::string_view, SlotItems> cache;
  auto [it, fresh] = cache.try_emplace(cls);
  // The lists are built once per class. References into a std::map survive later insertions, so
  // the result stays valid when another class is added.
  if (fresh) {
    for (const ItemDef& item : all_items()) {
      for (std::size_t s = 0; s < it->second.size(); ++s) {
        const auto slot = static_cast<EquipSlot>(s);
        // A two-handed weapon would leave the off hand empty: the crowd wears both hands full.
        if (item.two_handed) continue;
        if (can_equip_in_slot(item.name, cls, slot)) it->second[s].push_back(item.name);
      }
    }
  }
  return it->second;
}

// Every slot the class can fill, each with a different pick per player.
EquipmentMap full_gear(std::string_view cls, std::uint32_t n) {
  EquipmentMap out;
  const SlotItems& items = wearable(cls);
  for (std::size_t s = 0; s < items.size(); ++s) {
    // Also keeps the modulo below from dividing by zero. With n = 3, slot 2 and five candidates
    // the pick is (21 + 2) % 5 = 3.
    if (items[s].empty()) continue;
    const auto& list = items[s];
    out[std::string(slot_key(static_cast<EquipSlot>(s)))] =
        std::string(list[(n * 7 + s) % list.size()]);
  }
  return out;
}

CharLook crowd_look(std::uint32_t n) {
  static constexpr std::array<std::string_view, 6> HAIR{
      "", "hair_long", "hair_buns", "hair_buzzed", "hair_buzzed_f", "hair_simple_parted"};
  CharLook look;
  look.body = n % 2 == 0 ? "m" : "f";
  look.hair = std::string(HAIR[n % HAIR.size()]);
  look.brows = n % 3 == 0 ? "brows_regular" : "brows_female";
  look.beard = n % 4 == 0 ? "beard" : "";
  const float k = static_cast<float>(n % 10) / 10.0f;
  look.skin = {0.6f + 0.4f * k, 0.5f + 0.3f * k, 0.4f + 0.2f * k};
  look.hair_color = {k, 0.5f * k, 0.3f};
  sanitize_look(look);
  return look;
}

Vec2 toward(Vec2 from, Vec2 to) {
  const float dx = to.x - from.x, dz = to.y - from.y;
  const float len = std::sqrt(dx * dx + dz * dz);
  if (len < 1e-6f) return {};
  return {dx / len, dz / len};
}

bool parse_count(const std::string& text, std::uint32_t max, std::uint32_t& out) {
  // Six digits at most keep strtoul from overflowing, and the digit check refuses signs and
  // blanks, which strtoul would accept.
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
  if (v > max) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

bool parse_crowd(const std::string& text, CrowdConfig& out) {
  const auto a = text.find(',');
  const auto b = a == std::string::npos ? a : text.find(',', a + 1);
  if (b == std::string::npos || text.find(',', b + 1) != std::string::npos) return false;
  // Starts from `out` so that ramp_secs and cycle_secs survive, and is written back only when all
  // three counts are valid.
  CrowdConfig c = out;
  if (!parse_count(text.substr(0, a), CROWD_MAX_PLAYERS, c.players) ||
      !parse_count(text.substr(a + 1, b - a - 1), CROWD_MAX_MONSTERS, c.monsters) ||
      !parse_count(text.substr(b + 1), CROWD_MAX_CORPSES, c.corpses))
    return false;
  out = c;
  return true;
}

Crowd::Crowd(CrowdConfig config) : config_(config) {}

Vec2 Crowd::spot_near(Vec2 centre, float radius, std::span<const HouseSnapshot> houses) {
  // Draws from a square, not a circle: a draw of 500 gives 0.5 - 1 = -0.5, so an offset of -15 for
  // a radius of 30. If no try is walkable the centre itself is returned, which bounds the work.
  for (int i = 0; i < SPOT_TRIES; ++i) {
    const auto r = [&] {
      return (static_cast<float>(wyrand_below(rng_, 2001)) / 1000.0f - 1.0f) * radius;
    };
    const Vec2 p{centre.x + r(), centre.y + r()};
    if (walkable(p, houses)) return p;
  }
  return centre;
}

void Crowd::place(std::span<const HouseSnapshot> houses) {
  players_.assign(config_.players, Walker{});
  monsters_.assign(config_.monsters, Walker{});
  corpses_.assign(config_.corpses, Vec2{});
  for (std::size_t i = 0; i < players_.size(); ++i) {
    Walker& w = players_[i];
    // With goal equal to position the first walk counts as arrived and picks a real goal.
    w.home = w.position = w.goal = spot_near(SPAWN_POINT, PLAYER_AREA, houses);
    w.running = i % 2 == 0;
  }
  for (Walker& w : monsters_)
    w.home = w.position = w.goal = spot_near(SPAWN_POINT, MONSTER_AREA, houses);
  for (Vec2& c : corpses_) c = spot_near(SPAWN_POINT, MONSTER_AREA, houses);
}

void Crowd::walk(Walker& w, float speed, float radius, double dt_secs,
                 std::span<const HouseSnapshot> houses) {
  const float dx = w.goal.x - w.position.x, dz = w.goal.y - w.position.y;
  const float dist = std::sqrt(dx * dx + dz * dz);
  if (dist < ARRIVED) {
    w.goal = spot_near(w.home, radius, houses);
    return;
  }
  // Capping the step at `dist` prevents overshooting the goal. The division below is sound because
  // `dist` is at least ARRIVED here.
  const float step = std::min(dist, speed * static_cast<float>(dt_secs));
  const Vec2 next{w.position.x + dx / dist * step, w.position.y + dz / dist * step};
  if (!walkable(next, houses)) {
    // A blocked walker makes its own position the goal, so the next tick treats it as arrived and
    // draws another goal around its home.
    w.goal = w.position;
    return;
  }
  w.position = next;
  w.facing = std::atan2(dx, dz);
}

std::size_t Crowd::present(std::size_t total) const {
  if (away_) return 0;
  if (!(config_.ramp_secs > 0.0) || age_ >= config_.ramp_secs) return total;
  // Rounds down and reveals members in index order: 1000 players at 15 s of a 60 s ramp give the
  // first 250. Members not yet shown walk all the same.
  return static_cast<std::size_t>(static_cast<double>(total) * age_ / config_.ramp_secs);
}

void Crowd::tick(double dt_secs, std::span<const HouseSnapshot> houses) {
  if (config_.players + config_.monsters + config_.corpses == 0 || !(dt_secs > 0.0)) return;
  age_ += dt_secs;
  if (config_.cycle_secs > 0.0 && age_ >= config_.cycle_secs) {
    // Resetting the age makes absence last as long as presence and restarts the ramp at a return.
    age_ = 0.0;
    away_ = !away_;
    if (!away_) {
      generation_ = (generation_ + 1) % GENERATIONS;
      place(houses);
    }
  }
  if (away_) return;
  const GameConfig speeds;
  for (Walker& w : players_)
    walk(w, w.running ? speeds.run_speed : speeds.walk_speed, PLAYER_WANDER, dt_secs, houses);
  for (Walker& w : monsters_) walk(w, MONSTER_SPEED, MONSTER_WANDER, dt_secs, houses);
}

void Crowd::fill(WorldSnapshot& s) const {
  // The generation is part of the key, as in "crowd2:p17", so a returning member looks like a new
  // actor to the client.
  const std::string prefix = "crowd" + std::to_string(generation_) + ":p";
  for (std::size_t i = 0, n = present(players_.size()); i < n; ++i) {
    const Walker& w = players_[i];
    const auto k = static_cast<std::uint32_t>(i);
    CharacterSnapshot c;
    c.key = prefix + std::to_string(k);
    c.account = "Crowd";
    c.name = "Crowd " + std::to_string(k);
    const std::string_view cls = CLASSES[k % CLASSES.size()];
    c.class_name = std::string(cls);
    c.level = 1 + k % 30;
    c.position = w.position;
    c.direction = toward(w.position, w.goal);
    c.facing = w.facing;
    c.equipment = full_gear(cls, k);
    // Needs the finished equipment, since the maximum is derived from it.
    c.health = c.max_health = max_health(10, c.equipment);
    c.look = crowd_look(k);
    c.running = w.running;
    s.characters[c.key] = std::move(c);
  }
  const std::uint32_t base = generation_ * IDS_PER_GENERATION;
  for (std::size_t i = 0, n = present(monsters_.size()); i < n; ++i) {
    const Walker& w = monsters_[i];
    const auto k = static_cast<std::uint32_t>(i);
    const auto kind = static_cast<MobKind>(k % WireEnum<MobKind>::count);
    const std::int32_t level = 1 + static_cast<std::int32_t>(k % 20);
    MobSnapshot m{MONSTER_ID_BASE + base + k,
                  "Crowd monster",
                  kind,
                  w.position,
                  w.facing,
                  20 * level,
                  20 * level,
                  level};
    s.mobs[m.id] = std::move(m);
  }
  for (std::size_t i = 0, n = present(corpses_.size()); i < n; ++i) {
    const auto k = static_cast<std::uint32_t>(i);
    CorpseSnapshot c;
    c.id = CORPSE_ID_BASE + base + k;
    c.kind = static_cast<MobKind>(k % WireEnum<MobKind>::count);
    c.name = "Crowd corpse";
    c.position = corpses_[i];
    c.killer = "Crowd";
    c.coins = 10;
    s.corpses[c.id] = std::move(c);
  }
}

}  // namespace quorvel::standin
