/*
 * Checks the table lookups behind equipment placement: mount rows, rig bone names, grips for held
 * and worn items, armour stems, scene paths and side marks. These are called directly, without an
 * app or a world. The grip lookups take their map as an argument, so a test copies the defaults or
 * builds a small map, adds or erases keys, and sees from the returned grip which key won.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "client/world/equipment.hpp"
#include "client/world/grip_tables.hpp"

namespace client {
namespace {

using quorvel::EquipSlot;

// Compares with a small tolerance and names the component that differs, which a plain == on two
// grips would not show.
void expect_grip(const Grip& got, const Grip& want) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(got.translation[i], want.translation[i], 1e-5f) << "translation " << i;
    EXPECT_NEAR(got.rotation[i], want.rotation[i], 1e-5f) << "rotation " << i;
  }
  EXPECT_NEAR(got.scale, want.scale, 1e-5f);
}

const Grip SWORD_04{{-0.03f, 0.21f, 0.417f}, {1.41f, 1.682f, -0.151f}, 1.0f};
// Its values differ from the other grips expected here, so getting it back shows that no table row
// matched.
const Grip FALLBACK{{9, 9, 9}, {0, 0, 0}, 2.0f};

TEST(MountTable, RightRowsMirrorTheirLeftTwins) {
  // Rows 0, 1, 4 and 9 are not in the list because they have no left or right twin.
  for (const auto& [l, r] : {std::pair{2, 3}, {5, 6}, {7, 8}, {10, 11}, {12, 13}, {14, 15}}) {
    const Mount& a = MOUNTS[l];
    const Mount& b = MOUNTS[r];
    SCOPED_TRACE(a.bone);
    EXPECT_EQ(a.side, MountSide::Left);
    EXPECT_EQ(b.side, MountSide::Right);
    EXPECT_EQ(a.slot, b.slot);
    EXPECT_EQ(a.keywords, b.keywords);
    // Mirroring flips the sideways offset and the rotation about z. Anyone tuning one row of a
    // pair has to change its twin to match.
    EXPECT_FLOAT_EQ(a.grip.translation.x, -b.grip.translation.x);
    EXPECT_FLOAT_EQ(a.grip.rotation.z, -b.grip.rotation.z);
  }
}

TEST(MountTable, DefaultGripIsTheSlotsFirstRow) {
  // Slots without mount rows give no grip at all rather than a zero one, so callers must handle
  // the empty result.
  EXPECT_FALSE(mount_default_grip(EquipSlot::Neck));
  EXPECT_FALSE(mount_default_grip(EquipSlot::MainHand));
  EXPECT_EQ(mount_default_grip(EquipSlot::Legs), MOUNTS[5].grip);
  EXPECT_EQ(mount_default_grip(EquipSlot::Back), MOUNTS[4].grip);
  EXPECT_EQ(mount_default_grip(EquipSlot::Wrists), MOUNTS[14].grip);
}

TEST(BoneAlias, ExactRigNamesOnly) {
  // The match is on the whole name, with prefix and case. Canonical names such as "hand_r" give
  // nothing here, so a caller has to recognise those itself.
  const struct {
    const char* name;
    std::optional<std::string_view> want;
  } cases[] = {
      {"mixamorig:Spine1", "spine_pivot"},
      {"mixamorig:RightHand", "hand_r"},
      {"mixamorig:LeftUpLeg", "leg_l_pivot"},
      {"mixamorig:Spine", std::nullopt},
      {"Spine1", std::nullopt},
      {"mixamorig:spine1", std::nullopt},
      {"hand_r", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bone_alias(c.name), c.want) << c.name;
}

TEST(HeldGrip, KeysAreTriedInOrder) {
  const GripMap defaults = HeldGrips::defaults();
  // The rig's hand-kind row wins over the model's own row on the hand.
  expect_grip(held_grip_on(defaults, "Sword_04", "hand_r", "hand_r", FALLBACK), SWORD_04);
  // With the rig's own bone name, the general row for swords on that bone is used even though
  // Sword_04 has a row of its own on hand_r.
  expect_grip(held_grip_on(defaults, "Sword_04", "hand_r", "mixamorig:RightHand", FALLBACK),
              Grip{{0, 0.46f, 0}, {0, 0, 0}, 1});
  expect_grip(held_grip(defaults, "Sword_04", "hand_r", FALLBACK), SWORD_04);
  // Staff_08 has no row of its own: the hand kind's row on the bone.
  expect_grip(held_grip(defaults, "Staff_08", "hand_r", FALLBACK),
              Grip{{0, 0, 0}, {0.272f, -0.377f, -0.862f}, 1});
  // No Shield@hand_l row: the caller's default.
  GripMap no_shields = defaults;
  // The erased key is the shield's only match, so the lookup runs through to the default.
  no_shields.erase("Shield_04@hand_l");
  expect_grip(held_grip(no_shields, "Shield_04", "hand_l", FALLBACK), FALLBACK);
  expect_grip(held_grip(defaults, "Not_An_Item", "hand_r", FALLBACK), FALLBACK);
  expect_grip(held_grip(GripMap{}, "Sword_04", "hand_r", FALLBACK), FALLBACK);

  // A bare-name entry sits between model@bone and HandKind@bone; model@alt beats everything.
  GripMap tuned = defaults;
  const Grip bare{{1, 2, 3}, {0, 0, 0}, 1};
  const Grip alt{{4, 5, 6}, {0, 0, 0}, 1};
  // Together these keys show the full order: model@alt, HandKind@alt, model@bone, bare model,
  // HandKind@bone, then the caller's default.
  tuned["Staff_08"] = bare;
  tuned["Staff_08@rig_hand"] = alt;
  tuned["Staff@rig_hand"] = FALLBACK;
  // The defaults have a staff row for hand_r, and the bare name still beats it.
  expect_grip(held_grip(tuned, "Staff_08", "hand_r", FALLBACK), bare);
  expect_grip(held_grip_on(tuned, "Staff_08", "hand_r", "rig_hand", Grip{}), alt);
  tuned.erase("Staff_08@rig_hand");
  // With model@alt gone, the staff row on the rig bone wins over the bare entry. FALLBACK is a
  // table row here, and the default passed in is an empty Grip, so the two cannot be confused.
  expect_grip(held_grip_on(tuned, "Staff_08", "hand_r", "rig_hand", Grip{}), FALLBACK);
}

TEST(WornGrip, BareEntryAppliesToTheReferenceMountAndItsMirrorTwin) {
  // The non-zero y rotation shows that mirroring leaves it alone: on row 11 only the x offset
  // changes, from 0.2 to -0.2.
  const Grip feet{{0.2f, 0.059f, -0.045f}, {-2.036f, 0.1f, 0}, 1.7f};
  GripMap grips{{"Boots", feet}};
  expect_grip(worn_grip_on(grips, "Boots", MOUNTS[10], std::nullopt), feet);
  expect_grip(worn_grip_on(grips, "Boots", MOUNTS[11], std::nullopt),
              Grip{{-0.2f, 0.059f, -0.045f}, {-2.036f, 0.1f, 0}, 1.7f});
  expect_grip(worn_grip_on(grips, "Other", MOUNTS[10], std::nullopt), MOUNTS[10].grip);

  const Grip legs{{0.15f, 0.2f, 0}, {3.0f, 0, 0}, 1.7f};
  GripMap leg_grips{{"Greaves", legs}};
  expect_grip(worn_grip_on(leg_grips, "Greaves", MOUNTS[5], std::nullopt), legs);
  expect_grip(worn_grip_on(leg_grips, "Greaves", MOUNTS[6], std::nullopt),
              Grip{{-0.15f, 0.2f, 0}, {3.0f, 0, 0}, 1.7f});
  // These leg mounts are neither the reference row 5 nor its twin 6. A grip tuned for the thigh
  // pieces would misplace them, so they keep their own.
  for (const int row : {7, 8, 9})
    expect_grip(worn_grip_on(leg_grips, "Greaves", MOUNTS[row], std::nullopt), MOUNTS[row].grip);

  GripMap chest{{"Vest", Grip{{0, 0, 0}, {0, 0, 0}, 2}}};
  EXPECT_NE(worn_grip_on(chest, "Vest", MOUNTS[1], std::nullopt), MOUNTS[1].grip);
  // Row 1 is the reference mount for the chest and has no twin, so the shoulder rows ignore the
  // bare entry.
  for (const int row : {2, 3})
    EXPECT_EQ(worn_grip_on(chest, "Vest", MOUNTS[row], std::nullopt), MOUNTS[row].grip);
}

TEST(WornGrip, BoneKeysAreUsedUnchanged) {
  const Grip shin{{1, 1, 1}, {0, 0, 0}, 3};
  const Grip rig{{2, 2, 2}, {0, 0, 0}, 4};
  // The bare entry is there to show that it does not reach rows 7 and 8, which are not the
  // reference mount.
  GripMap grips{{"Greaves@shin_l", shin}, {"Greaves@Bone.007", rig}, {"Greaves", Grip{}}};
  EXPECT_EQ(worn_grip_on(grips, "Greaves", MOUNTS[7], std::nullopt), shin);
  // When the rig's bone name is known, its key goes before the one with the canonical bone.
  EXPECT_EQ(worn_grip_on(grips, "Greaves", MOUNTS[7], "Bone.007"), rig);
  // A key with a bone is not mirrored: shin_l has an entry, but the right shin falls back to its
  // mount's own grip.
  EXPECT_EQ(worn_grip_on(grips, "Greaves", MOUNTS[8], std::nullopt), MOUNTS[8].grip);
  EXPECT_EQ(worn_grip_on(GripMap{}, "Greaves", MOUNTS[8], "Bone.007"), MOUNTS[8].grip);
}

TEST(ArmorStem, LeatherArmourSlotsOnly) {
  // The stem is the lower-cased item name with its number replaced by the body letter. Other
  // materials, weapons and unknown items give none.
  const struct {
    const char* item;
    const char* body;
    std::optional<std::string> want;
  } cases[] = {
      {"Leather_Chest_04", "f", "armor/leather_chest_f"},
      {"Leather_Head_20", "m", "armor/leather_head_m"},
      {"Leather_Wrists_08", "m", "armor/leather_wrists_m"},
      {"Plate_Chest_04", "m", std::nullopt},
      {"Studded_Legs_04", "m", std::nullopt},
      {"Cloak_04", "m", std::nullopt},
      {"Sword_04", "m", std::nullopt},
      {"No_Such_Item", "m", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(armor_stem(c.item, c.body), c.want) << c.item;
}

TEST(ArmorStem, SlotWordOfAStem) {
  // The slot is the word before the final body letter. "armor/_m" has an empty word there, which
  // differs from no match; "armo" is shorter than the prefix and must not be read past its end.
  const struct {
    const char* stem;
    std::optional<std::string> want;
  } cases[] = {
      {"armor/leather_chest_m", "chest"},
      {"armor/chest_m", "chest"},
      {"armor/_m", ""},
      {"armor/leather", std::nullopt},
      {"armor/", std::nullopt},
      {"hair/leather_chest_m", std::nullopt},
      {"armo", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(armor_stem_slot(c.stem), c.want) << c.stem;
}

TEST(ItemScene, PathIsTheLowerCasedNameWithSpaces) {
  EXPECT_EQ(item_scene_path("Sword_04"), "models/items/sword_04.glb#Scene0");
  EXPECT_EQ(item_scene_path("Big Axe X"), "models/items/big axe x.glb#Scene0");
}

TEST(SideMark, UnderscoreLetterThenEndOrNonLetter) {
  // In "Boot_left" and "Arm_lower" a letter follows the "_l", so it is part of a word.
  // "Arm_lower_l" shows that the search must go on after such a miss.
  const struct {
    const char* name;
    bool l;
    bool r;
  } cases[] = {
      {"Boot_l", true, false},      {"Boot_l.0", true, false},   {"Strap_r_02", false, true},
      {"Boot_L", false, false},     {"Boot_left", false, false}, {"Arm_lower", false, false},
      {"Arm_lower_l", true, false}, {"Belt_r", false, true},     {"_l", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(marked(c.name, 'l'), c.l) << c.name;
    EXPECT_EQ(marked(c.name, 'r'), c.r) << c.name;
  }
  EXPECT_TRUE(keeps(MountSide::Whole, "Belt_r", false));
  // The last argument says whether a direct child carries the mount's mark. It saves an unmarked
  // grouping node, but not one marked for the other side.
  EXPECT_TRUE(keeps(MountSide::Left, "Boots", true));
  EXPECT_FALSE(keeps(MountSide::Left, "Boots", false));
  EXPECT_FALSE(keeps(MountSide::Left, "Boot_r", true));
  EXPECT_TRUE(keeps(MountSide::Right, "Boot_r", false));
  EXPECT_FALSE(keeps(MountSide::Unmarked, "Belt_r", false));
  // An Unmarked mount takes whatever has no side mark, whether or not a child is marked.
  EXPECT_TRUE(keeps(MountSide::Unmarked, "Cuirass", true));
}

}  // namespace
}  // namespace client
