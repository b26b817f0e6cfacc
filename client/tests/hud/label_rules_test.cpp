/*
 * Checks the text, the lift and the screen offset of world labels. A hand-built snapshot holds one
 * character, one mob, one NPC, one corpse and four houses, and a table pairs entity ids with the
 * text expected for each. Every row is looked up twice, straight from the snapshot and through a
 * prebuilt house index, so the two routes must agree, also for ids that match nothing.
 */
#include <gtest/gtest.h>

#include "client/hud/label_rules.hpp"

namespace client {
namespace {

TEST(WorldLabels, TextByKindOfActor) {
  quorvel::WorldSnapshot snap;
  quorvel::CharacterSnapshot bo;
  bo.name = "Bo";
  bo.level = 3;
  snap.characters.try_emplace("acct:bo", bo);
  quorvel::MobSnapshot rat;
  rat.name = "Rat";
  rat.level = 9;
  snap.mobs.try_emplace(7u, rat);
  quorvel::NpcSnapshot smith;
  smith.name = "Smith";
  snap.npcs.try_emplace("smith", smith);
  quorvel::CorpseSnapshot body;
  body.name = "Skeleton";
  snap.corpses.try_emplace(9u, body);
  snap.houses.push_back(
      {10, 20, quorvel::HouseKind::Chapel, quorvel::HouseFacing::South, "ann", "Ann"});
  snap.houses.push_back(
      {30, 40, quorvel::HouseKind::Tavern, quorvel::HouseFacing::South, "cy", "Cy"});
  snap.houses.push_back(
      {30, 40, quorvel::HouseKind::House, quorvel::HouseFacing::South, "di", "Di"});
  snap.houses.push_back(
      {50, 60, quorvel::HouseKind::House, quorvel::HouseFacing::South, "ed", "Ed"});

  struct Case {
    EntityId id;
    const char* text;
  } cases[] = {
      {EntityId::Player{"acct:bo"}, "Bo [3]"},
      {EntityId::Player{"acct:gone"}, ""},
      {EntityId::Mob{7}, "Rat"},
      {EntityId::Mob{8}, ""},
      {EntityId::Npc{"smith"}, "Smith"},
      {EntityId::Corpse{9}, "Skeleton"},
      {EntityId::House{10, 20}, "Ann's Chapel"},
      {EntityId::House{30, 40}, "Cy's Tavern"},  // the first house on the tile
      {EntityId::House{50, 60}, "Ed's House"},
      {EntityId::House{10, 21}, ""},
      {EntityId::Chest{}, "Trade Chest"},
      {EntityId::Node{3, 4}, ""},
  };
  // The same texts through the per-tile index that the label system builds.
  const HousesByTile houses(snap.houses);
  for (const auto& c : cases) {
    EXPECT_EQ(world_label_text(c.id, snap), c.text) << c.text;
    // Tile 30, 40 holds two houses, so this catches an index that lets a later entry overwrite an
    // earlier one: it would answer with Di's house instead of Cy's tavern.
    EXPECT_EQ(world_label_text(c.id, snap, &houses), c.text) << c.text;
  }
}

TEST(WorldLabels, AnchorAndOffset) {
  EXPECT_FLOAT_EQ(world_label_lift(EntityId::Mob{1}), 2.5f);
  EXPECT_FLOAT_EQ(world_label_lift(EntityId::Player{"a:b"}), 2.5f);
  EXPECT_FLOAT_EQ(world_label_lift(EntityId::House{1, 2}), 3.4f);
  // The offset lies left of and above the given point: 130 - 70 = 60 and 260 - 60 = 200.
  const LabelOffset o = world_label_offset(130.0f, 260.0f);
  EXPECT_FLOAT_EQ(o.left, 60.0f);
  EXPECT_FLOAT_EQ(o.top, 200.0f);
}

}  // namespace
}  // namespace client
