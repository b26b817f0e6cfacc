#pragma once
// The floating name labels' texts and places, free of the ECS.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "client/world/entity_id.hpp"
#include "client/world/terrain.hpp"
#include "quorvel/snapshot.hpp"

namespace client {

// The first house of a list on each tile: label lookups cost one probe instead of a walk of the
// list per house.
class HousesByTile {
 public:
  explicit HousesByTile(std::span<const quorvel::HouseSnapshot> houses);
  const quorvel::HouseSnapshot* find(std::int32_t tx, std::int32_t ty) const;

 private:
  std::unordered_map<Tile, const quorvel::HouseSnapshot*, TileHash> first_;
};

// The label over an actor, looked up in the snapshot (houses through `houses` when given); empty
// for resource nodes and for actors the snapshot does not hold.
std::string world_label_text(const EntityId& id, const quorvel::WorldSnapshot& snap,
                             const HousesByTile* houses = nullptr);

// How far above its position an actor's label floats, in world units (houses are taller).
float world_label_lift(const EntityId& id);

struct LabelOffset {
  float left = 0.0f;
  float top = 0.0f;
};

// The label's offsets in display pixels from a projected window point.
LabelOffset world_label_offset(float window_x, float window_y);

}  // namespace client
