#pragma once
// Per armour model reshaping: inflate along the normals, scale, offset and rotation (degrees),
// edited live by the tuning window and by a developer switch, applied by the world.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

namespace client {

struct ArmorTweak {
  float inflate = 0.0f;
  glm::vec3 scale{1.0f};
  glm::vec3 offset{0.0f};
  glm::vec3 rotate{0.0f};  // degrees

  // Exact: a value that is not a number never equals anything.
  bool operator==(const ArmorTweak&) const = default;
};

// Keyed by armour stem ("armor/leather_feet_m").
struct ArmorTweaks {
  std::map<std::string, ArmorTweak, std::less<>> tweaks;
};

// The entries of a "QUORVEL_ARMOR_TWEAK" value: ";"-separated "stem:n1,n2,..." with up to ten
// numbers in field order; a missing, unreadable or non-finite number takes its field's neutral
// value. Entries without ":" and empty ones are skipped; order is kept (a stem given twice
// appears twice).
std::vector<std::pair<std::string, ArmorTweak>> parse_armor_tweaks(std::string_view value);

}  // namespace client
