#pragma once

#include <optional>

#include "engine/ecs/entity.hpp"
#include "quorvel/types.hpp"

namespace client {

// House placement: its ghost and hint, the house being placed and its door side.
struct PlacingDeed {
  std::optional<engine::Entity> ghost;
  std::optional<engine::Entity> hint;
  quorvel::HouseKind kind = quorvel::HouseKind::House;
  bool active = false;
  bool just_started = false;  // set for the frame in which placement began
  quorvel::HouseFacing facing = quorvel::HouseFacing::South;
};

}  // namespace client
