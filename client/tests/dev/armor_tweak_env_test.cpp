// The developer switch that sets armour tweaks every frame.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "client/core/armor_tweaks.hpp"
#include "client/dev/dev.hpp"

namespace client {
namespace {

// The array follows the order of the numbers in the switch: inflate, then x, y and z of scale,
// offset and rotate. Neutral is 0 for all but scale, which is 1.
ArmorTweak tweak_of(std::array<float, 10> v) {
  ArmorTweak t;
  t.inflate = v[0];
  t.scale = {v[1], v[2], v[3]};
  t.offset = {v[4], v[5], v[6]};
  t.rotate = {v[7], v[8], v[9]};
  return t;
}

TEST(ArmorTweakEnv, EntriesParseWithNeutralValuesForWhatIsMissingOrUnreadable) {
  using Entries = std::vector<std::pair<std::string, ArmorTweak>>;
  // A bad or empty number keeps its place: in "a:word,,3" inflate stays 0, scale x stays 1 and
  // scale y becomes 3. An entry is trimmed before it is split at the first colon, so a blank in
  // front of the colon stays in the name, as in "a ". An eleventh number is ignored, and repeated
  // names are all returned in order.
  const struct {
    const char* value;
    Entries want;
  } cases[] = {
      {"armor/leather_chest_m:2",
       {{"armor/leather_chest_m", tweak_of({2, 1, 1, 1, 0, 0, 0, 0, 0, 0})}}},
      {"a:word,,3", {{"a", tweak_of({0, 1, 3, 1, 0, 0, 0, 0, 0, 0})}}},
      {" a : 1 , 2 ;; b:1,2,3,4,5,6,7,8,9,10,11 ",
       {{"a ", tweak_of({1, 2, 1, 1, 0, 0, 0, 0, 0, 0})},
        {"b", tweak_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}}},
      {"no colon;;   ;c:", {{"c", ArmorTweak{}}}},
      {"d:x:1", {{"d", ArmorTweak{}}}},
      {"e:+0.5,-2,1e1", {{"e", tweak_of({0.5f, -2, 10, 1, 0, 0, 0, 0, 0, 0})}}},
      // Numbers that are not finite would poison the meshes: they count as unreadable.
      {"f:nan,inf,-inf,1e39,NaN", {{"f", ArmorTweak{}}}},
      {"g:1;g:2",
       {{"g", tweak_of({1, 1, 1, 1, 0, 0, 0, 0, 0, 0})},
        {"g", tweak_of({2, 1, 1, 1, 0, 0, 0, 0, 0, 0})}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_armor_tweaks(c.value), c.want) << c.value;
}

TEST(ArmorTweakEnv, StoresEntriesOnlyWhenTheyChange) {
  ArmorTweaks tweaks;
  bool changed = false;
  apply_armor_tweak_env(std::nullopt, tweaks, changed);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(tweaks.tweaks.empty());

  // An entry from elsewhere, which the switch does not mention and must leave alone.
  tweaks.tweaks["kept"] = tweak_of({5, 1, 1, 1, 0, 0, 0, 0, 0, 0});
  apply_armor_tweak_env("g:1;g:3", tweaks, changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(tweaks.tweaks.at("g").inflate, 3.0f) << "the last entry of a name wins";
  EXPECT_EQ(tweaks.tweaks.size(), 2u) << "entries are never removed";

  // Reset by hand, so the check shows whether this call raised the flag. The stored value is
  // already 3, and since the switch is applied every frame, an equal value must not count as a
  // change.
  changed = false;
  apply_armor_tweak_env("g:3", tweaks, changed);
  EXPECT_FALSE(changed);
}

}  // namespace
}  // namespace client
