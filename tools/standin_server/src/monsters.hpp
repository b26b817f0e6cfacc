#pragma once

// The stand-in's monsters: they wander near their home on dry land, take blows, die into a corpse
// that lies for a while, and come back home after a pause.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorvel/snapshot.hpp"

namespace quorvel::standin {

struct MonsterConfig {
  float speed = 1.0f;          // units per second
  float wander_radius = 5.0f;  // how far from home a monster strays, on each axis
  double corpse_secs = 60.0;   // how long a corpse lies
  double respawn_secs = 20.0;  // how long a dead monster stays away
};

class Monsters {
 public:
  explicit Monsters(MonsterConfig config = {});

  // Moves the living monsters, removes old corpses and brings dead monsters back.
  void tick(double dt_secs, std::span<const HouseSnapshot> houses);

  struct Blow {
    MobSnapshot target;                   // after the blow
    std::optional<std::uint32_t> corpse;  // the corpse left when the blow killed
  };
  // One blow at a living monster; none when no monster of that id lives.
  std::optional<Blow> hit(std::uint32_t id, std::int32_t damage, const std::string& killer);

  const MobSnapshot* find(std::uint32_t id) const;
  // A lying corpse, for looting; none when it is gone.
  CorpseSnapshot* corpse(std::uint32_t id);
  // Adds the living monsters and the corpses to a snapshot.
  void fill(WorldSnapshot& s) const;

 private:
  struct Monster {
    MobSnapshot snap;
    Vec2 home;
    Vec2 goal;
    double away_secs = 0.0;  // above zero while dead
  };
  struct Corpse {
    CorpseSnapshot snap;
    std::optional<double> left_secs;  // none: lies for good
  };

  Vec2 pick_goal(const Monster& m, std::span<const HouseSnapshot> houses);

  MonsterConfig config_;
  std::vector<Monster> monsters_;
  std::vector<Corpse> corpses_;
  std::uint32_t next_corpse_id_ = 1000;
  std::uint64_t rng_ = 0x5eed;
};

// Whether a monster may stand on the tile of `p`: land, outside every building.
bool walkable(Vec2 p, std::span<const HouseSnapshot> houses);

}  // namespace quorvel::standin
