#pragma once

// A crowd for load runs of the client: other players in full gear of their class, monsters of every
// kind and corpses, spread around the plaza. Players and monsters keep walking; the crowd can grow
// slowly and can leave and come back with new ids, so the client sees actors appear and vanish.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quorvel/snapshot.hpp"

namespace quorvel::standin {

struct CrowdConfig {
  std::uint32_t players = 0;
  std::uint32_t monsters = 0;
  std::uint32_t corpses = 0;
  double ramp_secs = 0.0;   // grows from nothing to its full size over this time; 0: at once
  double cycle_secs = 0.0;  // present this long, then gone as long, back with new ids; 0: stays
};

// Larger crowds would not fit one snapshot frame.
inline constexpr std::uint32_t CROWD_MAX_PLAYERS = 1000;
inline constexpr std::uint32_t CROWD_MAX_MONSTERS = 5000;
inline constexpr std::uint32_t CROWD_MAX_CORPSES = 1000;

// Parses "PLAYERS,MONSTERS,CORPSES"; false on anything else or on counts above the limits.
bool parse_crowd(const std::string& text, CrowdConfig& out);

class Crowd {
 public:
  explicit Crowd(CrowdConfig config = {});

  // Puts every member on free land around the plaza (also done at each return).
  void place(std::span<const HouseSnapshot> houses);
  void tick(double dt_secs, std::span<const HouseSnapshot> houses);
  // Adds the members present now; their ids and keys never clash with the game's own.
  void fill(WorldSnapshot& s) const;

 private:
  struct Walker {
    Vec2 home;
    Vec2 position;
    Vec2 goal;
    float facing = 0.0f;
    bool running = false;
  };

  Vec2 spot_near(Vec2 centre, float radius, std::span<const HouseSnapshot> houses);
  void walk(Walker& w, float speed, float radius, double dt_secs,
            std::span<const HouseSnapshot> houses);
  std::size_t present(std::size_t total) const;

  CrowdConfig config_;
  std::vector<Walker> players_;
  std::vector<Walker> monsters_;
  std::vector<Vec2> corpses_;
  std::uint32_t generation_ = 0;  // counts the crowd's returns; part of every id
  double age_ = 0.0;              // seconds since the crowd (re)appeared
  bool away_ = false;
  std::uint64_t rng_ = 0xc0ffee;
};

}  // namespace quorvel::standin
