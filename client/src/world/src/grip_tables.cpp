/*
 * Decides where an item sits relative to the bone it hangs from. MOUNTS lists the bones, default
 * grips and sides of the worn slots, and the two maps of overrides are searched with keys made of
 * a name and a bone. Lookups take the bone name used by the rig before the canonical one and end
 * at a default, so they always give a grip. For worn items, an entry without a bone is read as an
 * adjustment of the slot's first mount and carried over to its mirror twin.
 */
#include "client/world/grip_tables.hpp"

#include <algorithm>

#include "quorvel/items.hpp"

namespace client {

using quorvel::EquipSlot;

namespace {

constexpr float PI = 3.1415927f;

Grip g(float tx, float ty, float tz, float rx, float ry, float rz, float s) {
  return Grip{{tx, ty, tz}, {rx, ry, rz}, s};
}

// Builds the form used in the tables, such as "Sword_04@hand_r".
std::string key(std::string_view a, std::string_view b) {
  std::string k;
  k.reserve(a.size() + b.size() + 1);
  k.append(a).append("@").append(b);
  return k;
}

// The pointer leads into the map, so it must not be kept across edits; null means there is no such
// row.
const Grip* find(const GripMap& grips, std::string_view k) {
  const auto it = grips.find(k);
  return it == grips.end() ? nullptr : &it->second;
}

// Both sides' bone names with their side parts made alike ("foot_l" ~ "foot_r").
std::string unsided(std::string_view name) {
  std::string s(name);
  for (const std::string_view mark : {std::string_view("_l"), std::string_view("_r")}) {
    // The replacement has the same length, so the search can resume right behind it. "leg_l_pivot"
    // and "leg_r_pivot" both become "leg_#_pivot".
    for (std::size_t at = s.find(mark); at != std::string::npos; at = s.find(mark, at + 2))
      s.replace(at, 2, "_#");
  }
  return s;
}

}  // namespace

std::string_view to_string(MountSide side) noexcept {
  switch (side) {
    case MountSide::Whole:
      return "Whole";
    case MountSide::Left:
      return "Left";
    case MountSide::Right:
      return "Right";
    case MountSide::Unmarked:
      return "Unmarked";
  }
  // Reached only by a value outside the enum.
  return "Whole";
}

// Row order carries meaning: the first row of a slot supplies its default grip and is the
// reference for entries without a bone, and worn pieces store their row number. Left rows stand
// before right ones because the mirroring in worn_grip_on works in that direction only.
const std::array<Mount, 16> MOUNTS = [] {
  // Prefixes of node names that split one item among several mounts of a slot, as with thigh and
  // shin parts for Legs. The pruning step compares them with case.
  const std::vector<std::string_view> arm{"pauld", "sleeve", "couter"};
  const std::vector<std::string_view> thigh{"cuisse",  "poleyn", "knee",
                                            "trouser", "pants",  "leggings"};
  const std::vector<std::string_view> shin{"greave"};
  return std::array<Mount, 16>{{
      {"neck", {}, g(0, 0.147f, 0.02f, -0.294f, 0, 0, 0.45f), EquipSlot::Head, MountSide::Whole},
      {"spine_pivot",
       {},
       g(0, -0.121f, -0.014f, 0.226f, 0, 0, 0.9f),
       EquipSlot::Chest,
       MountSide::Unmarked},
      {"arm_l", arm, g(-0.044f, 0.302f, 0.025f, 0.03f, 0, 1.571f, 0.85f), EquipSlot::Chest,
       MountSide::Left},
      {"arm_r", arm, g(0.044f, 0.302f, 0.025f, 0.03f, 0, -1.571f, 0.85f), EquipSlot::Chest,
       MountSide::Right},
      {"spine_pivot",
       {},
       g(0, -0.127f, 0.148f, 0.226f, 0, 0, 0.9f),
       EquipSlot::Back,
       MountSide::Whole},
      {"leg_l_pivot", thigh, g(0.14f, 0.211f, -0.026f, PI, 0, 0, 0.85f), EquipSlot::Legs,
       MountSide::Left},
      {"leg_r_pivot", thigh, g(-0.14f, 0.211f, -0.026f, PI, 0, 0, 0.85f), EquipSlot::Legs,
       MountSide::Right},
      {"shin_l", shin, g(0.12f, 0.139f, -0.042f, 3.029f, 0, 0, 0.85f), EquipSlot::Legs,
       MountSide::Left},
      {"shin_r", shin, g(-0.12f, 0.139f, -0.042f, 3.029f, 0, 0, 0.85f), EquipSlot::Legs,
       MountSide::Right},
      {"hips",
       {},
       g(0, 0.016f, 0.087f, -0.286f, 0, 0, 0.85f),
       EquipSlot::Legs,
       MountSide::Unmarked},
      {"foot_l",
       {},
       g(0.103f, 0.059f, -0.045f, -2.036f, 0, 0, 0.85f),
       EquipSlot::Feet,
       MountSide::Left},
      {"foot_r",
       {},
       g(-0.103f, 0.059f, -0.045f, -2.036f, 0, 0, 0.85f),
       EquipSlot::Feet,
       MountSide::Right},
      {"hand_l", {}, g(0, 0.117f, 0.005f, 0, 0, 1.571f, 0.8f), EquipSlot::Hands, MountSide::Left},
      {"hand_r", {}, g(0, 0.117f, 0.005f, 0, 0, -1.571f, 0.8f), EquipSlot::Hands, MountSide::Right},
      {"fore_l",
       {},
       g(0, 0.186f, -0.003f, -0.031f, 0, 1.571f, 0.8f),
       EquipSlot::Wrists,
       MountSide::Left},
      {"fore_r",
       {},
       g(0, 0.186f, -0.003f, -0.031f, 0, -1.571f, 0.8f),
       EquipSlot::Wrists,
       MountSide::Right},
  }};
}();

// Returns the table's view rather than the argument, so the result does not depend on how long
// `name` lives.
std::optional<std::string_view> canonical_bone(std::string_view name) noexcept {
  for (const std::string_view b : CANONICAL_BONES) {
    if (b == name) return b;
  }
  return std::nullopt;
}

// Translates whole names only; a bone with any other prefix or suffix gets no alias.
std::optional<std::string_view> bone_alias(std::string_view name) noexcept {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> ALIASES{{
      {"mixamorig:Hips", "hips"},
      {"mixamorig:Neck", "neck"},
      {"mixamorig:Spine1", "spine_pivot"},
      {"mixamorig:LeftUpLeg", "leg_l_pivot"},
      {"mixamorig:RightUpLeg", "leg_r_pivot"},
      {"mixamorig:LeftLeg", "shin_l"},
      {"mixamorig:RightLeg", "shin_r"},
      {"mixamorig:LeftFoot", "foot_l"},
      {"mixamorig:RightFoot", "foot_r"},
      {"mixamorig:LeftArm", "arm_l"},
      {"mixamorig:RightArm", "arm_r"},
      {"mixamorig:LeftForeArm", "fore_l"},
      {"mixamorig:RightForeArm", "fore_r"},
      {"mixamorig:LeftHand", "hand_l"},
      {"mixamorig:RightHand", "hand_r"},
  }};
  for (const auto& [rig, own] : ALIASES) {
    if (rig == name) return own;
  }
  return std::nullopt;
}

// Keys pair a model name or a hand kind with a bone, either canonical or as the rig names it. The
// kind rows serve models that have no row of their own.
GripMap HeldGrips::defaults() {
  GripMap m;
  const auto rows = [&m](std::initializer_list<std::string_view> keys, const Grip& grip) {
    // emplace keeps an existing entry, so if a key were listed twice the earlier row would count.
    for (const std::string_view k : keys) m.emplace(std::string(k), grip);
  };
  rows({"Sword_04@hand_r", "Sword_08@hand_r", "Sword_12@hand_r", "Sword_16@hand_r",
        "Sword_20@hand_r"},
       g(-0.03f, 0.21f, 0.417f, 1.41f, 1.682f, -0.151f, 1));
  rows({"Shield_04@hand_l", "Shield_08@hand_l", "Shield_12@hand_l", "Shield_16@hand_l",
        "Shield_20@hand_l"},
       g(-0.05f, 0.04f, -0.02f, 0, -1.985f, 1.571f, 0.9f));
  rows({"Dagger_04@hand_r", "Dagger_08@hand_r", "Dagger_12@hand_r", "Dagger_16@hand_r",
        "Dagger_20@hand_r"},
       g(-0.02f, 0.14f, 0.217f, 1.66f, 1.582f, -0.401f, 1));
  rows({"Axe_01@hand_r"}, g(-0.006f, 0.18f, 0.26f, -1.95f, -0.07f, -3.071f, 0.85f));
  rows({"Pickaxe_01@hand_r"}, g(0.013f, 0.15f, 0.281f, -4.926f, 0.27f, -0.134f, 0.85f));
  rows({"Sword_Wood_01@hand_r", "Sword_Iron_01@hand_r", "Sword_Steel_01@hand_r",
        "Dagger_Wood_01@hand_r", "Dagger_Iron_01@hand_r", "Dagger_Steel_01@hand_r"},
       g(0.18f, -0.01f, 0.477f, 1.559f, -0.401f, -0.772f, 1.25f));
  rows({"Dagger_Wood_01@hand_l", "Dagger_Iron_01@hand_l", "Dagger_Steel_01@hand_l"},
       g(0.059f, -0.01f, 0.013f, 1.551f, 1.001f, -0.787f, 0.9f));
  rows({"Staff@hand_r"}, g(0, 0, 0, 0.272f, -0.377f, -0.862f, 1));
  rows({"Staff@mixamorig:RightHand", "Staff@mixamorig:LeftHand"}, g(0, 0.05f, 0, 1.571f, 0, 0, 1));
  rows({"Sword@mixamorig:RightHand", "Sword@mixamorig:LeftHand"}, g(0, 0.46f, 0, 0, 0, 0, 1));
  rows({"Dagger@mixamorig:RightHand", "Dagger@mixamorig:LeftHand"}, g(0, 0.3f, 0, 0, 0, 0, 1));
  return m;
}

// Takes the first matching row, so Legs gives the grip of leg_l_pivot. Callers also use nullopt as
// the sign that a slot is not mounted at all.
std::optional<Grip> mount_default_grip(EquipSlot slot) noexcept {
  for (const Mount& m : MOUNTS) {
    if (m.slot == slot) return m.grip;
  }
  return std::nullopt;
}

// Tries model and rig bone, kind and rig bone, model and canonical bone, model alone, kind and
// canonical bone, then the fallback. A kind row for the rig's own bone therefore beats a model row
// for the canonical one: such a rig has different axes to suit.
Grip held_grip_on(const GripMap& grips, std::string_view model, std::string_view bone,
                  std::optional<std::string_view> alt, const Grip& fallback) {
  if (grips.empty()) return fallback;
  std::optional<std::string_view> hand;
  // The kind comes from the catalogue; a model that is not listed there, or has none, is searched
  // by its name alone.
  if (const quorvel::ItemDef* item = quorvel::item_by_name(model); item != nullptr && item->hand) {
    hand = quorvel::to_string(*item->hand);
  }
  if (alt) {
    if (const Grip* found = find(grips, key(model, *alt))) return *found;
    if (hand) {
      if (const Grip* found = find(grips, key(*hand, *alt))) return *found;
    }
  }
  if (const Grip* found = find(grips, key(model, bone))) return *found;
  if (const Grip* found = find(grips, model)) return *found;
  if (hand) {
    if (const Grip* found = find(grips, key(*hand, bone))) return *found;
  }
  return fallback;
}

Grip held_grip(const GripMap& grips, std::string_view model, std::string_view bone,
               const Grip& fallback) {
  return held_grip_on(grips, model, bone, std::nullopt, fallback);
}

// A row for a bone is used as it stands, while a row for the model alone is turned into an offset
// from the slot's first mount and applied to this one.
Grip worn_grip_on(const GripMap& grips, std::string_view model, const Mount& mount,
                  std::optional<std::string_view> alt) {
  if (grips.empty()) return mount.grip;
  if (alt) {
    if (const Grip* found = find(grips, key(model, *alt))) return *found;
  }
  if (const Grip* found = find(grips, key(model, mount.bone))) return *found;
  const Grip* bare = find(grips, model);
  if (bare == nullptr) return mount.grip;
  const auto ref = std::find_if(MOUNTS.begin(), MOUNTS.end(),
                                [&](const Mount& m) { return m.slot == mount.slot; });
  const Mount& r = *ref;  // `mount` is a row of its own slot, so the slot has a reference row
  const bool same = r.bone == mount.bone;
  // Only a right mount whose bone name matches the left reference apart from the side counts. For
  // Feet, foot_r follows foot_l; for Legs, the shins and hips match neither test and keep their
  // own grips.
  const bool twin = r.side == MountSide::Left && mount.side == MountSide::Right &&
                    unsided(r.bone) == unsided(mount.bone);
  if (!same && !twin) return mount.grip;
  glm::vec3 dt = bare->translation - r.grip.translation;
  // Sideways shifts are mirrored: an entry with x 0.123 against 0.103 on foot_l moves foot_r from
  // -0.103 to -0.123.
  if (mount.side == MountSide::Right) dt.x = -dt.x;
  Grip out;
  out.translation = mount.grip.translation + dt;
  out.rotation = mount.grip.rotation + (bare->rotation - r.grip.rotation);
  // Scale carries over as a ratio, so an entry of 1.7 against a reference of 0.85 doubles the
  // mount's own scale.
  out.scale = mount.grip.scale * bare->scale / r.grip.scale;
  return out;
}

}  // namespace client
