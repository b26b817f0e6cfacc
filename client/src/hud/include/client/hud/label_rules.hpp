#pragma once
// The floating name labels' texts and places, free of the ECS.

#include <string>

#include "client/world/entity_id.hpp"
#include "quorvel/snapshot.hpp"

namespace client {

// The label over an actor, looked up in the snapshot; empty for resource nodes and for actors
// the snapshot does not hold.
std::string world_label_text(const EntityId& id, const quorvel::WorldSnapshot& snap);

// How far above its position an actor's label floats, in world units (houses are taller).
float world_label_lift(const EntityId& id);

struct LabelOffset {
  float left = 0.0f;
  float top = 0.0f;
};

// The label's offsets in display pixels from a projected window point.
LabelOffset world_label_offset(float window_x, float window_y);

}  // namespace client
