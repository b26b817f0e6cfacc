#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "quorvel/types.hpp"

namespace client {

// One visual effect of combat or reward, written by the dispatcher once per server report.
struct FxEvent {
  struct Attack {
    quorvel::TargetType attacker_type = quorvel::TargetType::None;
    std::string attacker_id;
    quorvel::TargetType target_type = quorvel::TargetType::None;
    quorvel::Vec2 attacker_pos;
    quorvel::Vec2 target_pos;
    std::int32_t damage = 0;
    bool operator==(const Attack&) const = default;
  };
  struct Heal {
    std::int32_t amount = 0;
    quorvel::Vec2 target_pos;
    bool operator==(const Heal&) const = default;
  };
  struct Xp {
    std::int32_t amount = 0;
    quorvel::Vec2 target_pos;
    bool operator==(const Xp&) const = default;
  };
  std::variant<Attack, Heal, Xp> value;
  bool operator==(const FxEvent&) const = default;
};

}  // namespace client
