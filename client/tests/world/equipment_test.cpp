/*
 * Runs the weapon attaching and worn piece pruning systems on skeletons built from plain named
 * nodes. A test spawns a body root with GearAttach, names the wanted items through
 * PreviewEquipment or the world snapshot, and updates the app; the systems find the anchors by
 * node name and hang models under them. The tests then read back the model components, their
 * parents and their transforms. The pruning tests skip equipping and spawn a WornPiece with a
 * small tree of names below it.
 */
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/state.hpp"
#include "client/world/actor.hpp"
#include "client/world/equipment.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "support/dressing.hpp"

namespace client {
namespace {

// A headless app with the dressing systems and a character whose skeleton is made of named nodes.
class DressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& w = app.world();
    testing::insert_dressing_resources(w);
    app.add_systems(engine::Update, engine::systems(weapon_attach_system, worn_prune_system));
  }

  engine::World& world() { return app.world(); }

  engine::Entity node(engine::Entity parent, std::string name) {
    const engine::Entity e = world().spawn(engine::Name(std::move(name)), engine::Transform{});
    world().set_parent(e, parent);
    return e;
  }

  // A body root with the given bone names under one armature node.
  engine::Entity character(std::initializer_list<std::string_view> bones) {
    // The walk starts from the entity that carries GearAttach and finds the bones by name further
    // down, so the armature node between them needs no marking.
    const engine::Entity root = world().spawn(GearAttach{}, engine::Transform{});
    const engine::Entity armature = node(root, "Armature");
    for (const std::string_view b : bones) anchors[std::string(b)] = node(armature, std::string(b));
    return root;
  }
  engine::Entity full_character() {
    engine::Entity root = world().spawn(GearAttach{}, engine::Transform{});
    const engine::Entity armature = node(root, "Armature");
    for (const std::string_view b : CANONICAL_BONES)
      anchors[std::string(b)] = node(armature, std::string(b));
    return root;
  }

  // The map is the whole wanted outfit, not a change to it: a slot left out is taken off, and an
  // empty map undresses the character.
  void equip(engine::Entity who, quorvel::EquipmentMap items) {
    world().insert(who, PreviewEquipment{std::move(items)});
  }

  // Components are returned as copies, so a list taken before an update keeps its old values. The
  // entities in it may be gone by then.
  template <class C>
  std::vector<std::pair<engine::Entity, C>> models() {
    std::vector<std::pair<engine::Entity, C>> out;
    for (auto [e, c] : world().query<engine::Entity, const C&>()) out.emplace_back(e, c);
    return out;
  }
  // Needs an entity that has a Parent, since the component is read without a check.
  engine::Entity parent_of(engine::Entity e) { return world().get<engine::Parent>(e)->get(); }

  engine::App app;
  // Bone name to node, filled by character() and full_character(). A second character built in the
  // same test would replace the entries of the first.
  std::map<std::string, engine::Entity> anchors;
};

TEST_F(DressTest, WalkStopsByAnchorCountAndTries) {
  // A full skeleton is accepted on the first try. Nine bones are accepted only at try 61, in case
  // more are still loading, and with eight the walk goes on until try 241 before it settles for
  // what it has.
  const struct {
    std::vector<std::string_view> bones;
    std::uint32_t tries;
  } cases[] = {
      {{CANONICAL_BONES.begin(), CANONICAL_BONES.end()}, 1},
      {{CANONICAL_BONES.begin(), CANONICAL_BONES.begin() + 9}, 61},
      {{CANONICAL_BONES.begin(), CANONICAL_BONES.begin() + 8}, 241},
  };
  for (const auto& c : cases) {
    const engine::Entity root = world().spawn(GearAttach{});
    const engine::Entity arm = node(root, "Armature");
    for (const auto b : c.bones) node(arm, std::string(b));
    // The limit of 300 lies above the largest expected count of 241, so a walk that never finishes
    // fails the check below instead of hanging the test.
    for (int i = 0; i < 300 && !world().get<GearAttach>(root)->walked; ++i) app.update();
    const GearAttach& g = *world().get<GearAttach>(root);
    EXPECT_TRUE(g.walked);
    EXPECT_EQ(g.tries, c.tries) << c.bones.size() << " bones";
    EXPECT_EQ(g.anchors.size(), c.bones.size());
    // Removes the root so that the next case starts without the previous skeleton.
    world().despawn(root);
  }
}

TEST_F(DressTest, WalkReadsRigNamesAndHidesTheBodysOwnShield) {
  const engine::Entity root = world().spawn(GearAttach{});
  const engine::Entity arm = node(root, "Armature");
  const engine::Entity rig = node(arm, "mixamorig:RightHand");
  const engine::Entity shield = node(arm, "shield_rim");
  const engine::Entity other = node(arm, "Shield");
  // One update is enough although this skeleton has a single bone: anchors are recorded as they
  // are found, before the walk counts as finished.
  app.update();
  const GearAttach& g = *world().get<GearAttach>(root);
  ASSERT_TRUE(g.anchors.contains("hand_r"));
  EXPECT_EQ(g.anchors.at("hand_r"), rig);
  EXPECT_EQ(*world().get<engine::Visibility>(shield), engine::Visibility::Hidden);
  // A null pointer means the component was never added. The match is case-sensitive, so "Shield"
  // is left alone while "shield_rim" is hidden.
  EXPECT_EQ(world().get<engine::Visibility>(other), nullptr);
}

TEST_F(DressTest, HeldItemsHangUnderTheHandsAndFollowChanges) {
  const engine::Entity who = full_character();
  // Without its own row, a shield falls back to the shield grip.
  world().resource_mut<HeldGrips>()->grips.erase("Shield_08@hand_l");
  equip(who, {{"MainHand", "Staff_04"}, {"OffHand", "Shield_08"}});
  app.update();
  app.update();
  auto weapons = models<WeaponModel>();
  ASSERT_EQ(weapons.size(), 1u);
  EXPECT_EQ(weapons[0].second.item, "Staff_04");
  EXPECT_EQ(parent_of(weapons[0].first), anchors["hand_r"]);
  // The staff marks its bearer as TwoHanded, yet the shield in the off hand is still hung.
  EXPECT_TRUE((world().get<TwoHanded>(who) != nullptr));
  auto shields = models<OffhandModel>();
  ASSERT_EQ(shields.size(), 1u);
  EXPECT_TRUE(shields[0].second.shield);
  EXPECT_EQ(parent_of(shields[0].first), anchors["hand_l"]);
  EXPECT_EQ(*world().get<engine::Transform>(shields[0].first), Grip(ShieldGrip{}.grip).transform());

  // The grip tables are read every frame.
  world().resource_mut<ShieldGrip>()->grip.scale = 3.0f;
  app.update();
  // The entity comes from the list taken before the change, so this also shows that the model is
  // adjusted in place and not spawned again.
  EXPECT_FLOAT_EQ(world().get<engine::Transform>(shields[0].first)->scale.x, 3.0f);

  equip(who, {{"MainHand", "Sword_04"}, {"OffHand", "Dagger_04"}});
  app.update();
  app.update();
  weapons = models<WeaponModel>();
  ASSERT_EQ(weapons.size(), 1u);
  EXPECT_EQ(weapons[0].second.item, "Sword_04");
  // The marker has to go with the staff, or the bearer would stay TwoHanded with a sword in hand.
  EXPECT_FALSE((world().get<TwoHanded>(who) != nullptr));
  shields = models<OffhandModel>();
  ASSERT_EQ(shields.size(), 1u);
  // A dagger in the off hand is also an OffhandModel; only the flag tells it from a shield.
  EXPECT_FALSE(shields[0].second.shield);

  equip(who, {});
  app.update();
  EXPECT_TRUE(models<WeaponModel>().empty());
  EXPECT_TRUE(models<OffhandModel>().empty());
}

TEST_F(DressTest, AModelHungByHandSitsAtItsGripFromItsFirstFrame) {
  full_character();
  app.update();
  app.update();  // frames with nothing new
  // The test hangs this model itself, without equipping it. The start at (9, 9, 9) is far from any
  // hand grip, so a frame that failed to place the model would show.
  const engine::Entity sword =
      world().spawn(WeaponModel{"Sword_04"}, engine::Transform::from_xyz(9, 9, 9));
  world().set_parent(sword, anchors["hand_r"]);
  app.update();
  const HeldGrips& held = *world().resource<HeldGrips>();
  // The bone is named hand_r in the skeleton too, so the same name is passed both as the canonical
  // bone and as the rig's name.
  EXPECT_EQ(*world().get<engine::Transform>(sword),
            held_grip_on(held.grips, "Sword_04", "hand_r", std::string_view("hand_r"),
                         world().resource<WeaponGrip>()->grip)
                .transform());
}

TEST_F(DressTest, RigidArmourGoesOnEveryMountOfItsSlot) {
  const engine::Entity who = full_character();
  // The chest item fills rows 1 to 3, the cloak row 4 and the leg item rows 5 to 9. Neck has no
  // mount rows and the boots are not a known item, so neither adds a piece.
  equip(who, {{"Chest", "Plate_Chest_04"},
              {"Legs", "Chain_Legs_04"},
              {"Back", "Cloak_04"},
              {"Neck", "Leather_Head_04"},
              {"Feet", "Unknown_Boots"}});
  app.update();
  std::vector<int> rows;
  for (const auto& [e, piece] : models<WornPiece>()) {
    rows.push_back(piece.mount);
    EXPECT_EQ(parent_of(e), anchors[std::string(MOUNTS[piece.mount].bone)]);
    // A piece on a Whole mount keeps its entire model, so it starts out as pruned. The others wait
    // for their scene to arrive.
    EXPECT_EQ(piece.pruned, MOUNTS[piece.mount].side == MountSide::Whole);
  }
  std::ranges::sort(rows);
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(DressTest, MissingMountAnchorSkipsOnlyThatRow) {
  // The list has arm_l but no arm_r, so one chest mount has nowhere to hang.
  const engine::Entity who =
      character({"hips", "neck", "spine_pivot", "arm_l", "hand_l", "hand_r", "fore_l", "fore_r",
                 "leg_l_pivot", "leg_r_pivot", "shin_l", "shin_r", "foot_l", "foot_r"});
  equip(who, {{"Chest", "Plate_Chest_04"}});
  // An incomplete skeleton is tried again for a while before it is accepted, 61 tries in the
  // nine-bone case above; 70 updates go past that.
  for (int i = 0; i < 70; ++i) app.update();
  std::vector<int> rows;
  for (const auto& [e, piece] : models<WornPiece>()) rows.push_back(piece.mount);
  std::ranges::sort(rows);
  // Of the chest rows 1, 2 and 3, only the right-hand one is dropped. One missing anchor must not
  // cancel the whole item.
  EXPECT_EQ(rows, (std::vector<int>{1, 2}));
}

TEST_F(DressTest, LeatherArmourIsHandedOverAsStemsByBody) {
  const engine::Entity who = full_character();
  Look look;
  // The body letter becomes the ending of each stem, here "_f".
  look.body = "f";
  world().insert(who, look);
  equip(who, {{"Head", "Leather_Head_04"}, {"Chest", "Leather_Chest_04"}});
  app.update();
  ASSERT_NE(world().get<WearSet>(who), nullptr);
  auto stems = world().get<WearSet>(who)->stems;
  std::ranges::sort(stems);
  EXPECT_EQ(stems, (std::vector<std::string>{"armor/leather_chest_f", "armor/leather_head_f"}));
  // Leather is passed on as stems in WearSet and hangs no rigid pieces under the bones.
  EXPECT_TRUE(models<WornPiece>().empty());

  // A stem still waiting for its slot's old item must not show up with the new one.
  equip(who, {{"Head", "Leather_Head_04"}, {"Chest", "Plate_Chest_04"}});
  app.update();
  EXPECT_EQ(world().get<WearSet>(who)->stems, (std::vector<std::string>{"armor/leather_head_f"}));
  // The plate chest hangs its three rows at once, while the head stays leather and keeps its stem.
  EXPECT_EQ(models<WornPiece>().size(), 3u);

  // Going back to leather must remove all three plate pieces. Leather_Chest_08 gives the same stem
  // as Leather_Chest_04, because the item's number is not part of it.
  equip(who, {{"Head", "Leather_Head_04"}, {"Chest", "Leather_Chest_08"}});
  app.update();
  EXPECT_TRUE(models<WornPiece>().empty());
  EXPECT_EQ(world().get<WearSet>(who)->stems.back(), "armor/leather_chest_f");
}

TEST_F(DressTest, SnapshotEquipmentDressesPlayersOnly) {
  const engine::Entity who = full_character();
  // The key "k1" is what ties this entity to its entry in the snapshot. No PreviewEquipment is
  // set, so the item can only come from there.
  world().insert(who, EntityId{EntityId::Player{"k1"}});
  quorvel::CharacterSnapshot c;
  c.key = "k1";
  c.equipment = {{"MainHand", "Sword_04"}};
  world().resource_mut<WorldState>()->snapshot.characters.insert_or_assign("k1", c);
  app.update();
  EXPECT_EQ(models<WeaponModel>().size(), 1u);
  // Frames without a new snapshot change nothing; the next snapshot's item is worn at once.
  app.update();
  app.update();
  // Changing the entry through resource_mut acts as the arrival of a new snapshot.
  world().resource_mut<WorldState>()->snapshot.characters["k1"].equipment["MainHand"] = "Staff_04";
  app.update();
  app.update();
  ASSERT_EQ(models<WeaponModel>().size(), 1u);
  EXPECT_EQ(models<WeaponModel>()[0].second.item, "Staff_04");
  // Gone from the snapshot: nothing is wanted any more.
  world().resource_mut<WorldState>()->snapshot.characters.erase("k1");
  app.update();
  EXPECT_TRUE(models<WeaponModel>().empty());
}

// A tree of names below a piece's root: {name, children}.
struct Tree {
  // An empty name makes a node without a Name component, as loaded scenes can contain.
  std::string name;
  // The default lets a leaf be written as just its name.
  std::vector<Tree> kids = {};
};

class PruneTest : public DressTest {
 protected:
  // Adds the node and then its children, depth first. Unnamed nodes are spawned and parented here
  // because node() always attaches a Name.
  void add(engine::Entity parent, const Tree& t) {
    const engine::Entity e =
        t.name.empty() ? world().spawn(engine::Transform{}) : node(parent, t.name);
    if (t.name.empty()) world().set_parent(e, parent);
    for (const Tree& k : t.kids) add(e, k);
  }
  // Lists every node below the root, without the root itself, and shows an unnamed one as "-".
  // Sorting makes the order of the walk irrelevant.
  std::vector<std::string> names_below(engine::Entity root) {
    std::vector<std::string> out;
    std::vector<engine::Entity> stack{root};
    while (!stack.empty()) {
      const engine::Entity e = stack.back();
      stack.pop_back();
      if (e != root)
        out.push_back(world().get<engine::Name>(e) ? world().get<engine::Name>(e)->value : "-");
      if (const auto* c = world().get<engine::Children>(e))
        stack.insert(stack.end(), c->begin(), c->end());
    }
    std::ranges::sort(out);
    return out;
  }
};

TEST_F(PruneTest, EachMountKeepsItsOwnShare) {
  // Side and keywords both count: row 5 keeps cuisse_l but drops greave_l, which row 7 keeps. In
  // row 10, "Boots" stays only because its direct child Boot_l is marked, while its other children
  // go. Below a kept Boot_l everything stays, even the unnamed node. "Glove_L" and "Arm_lower"
  // carry no side mark, so a left mount drops them.
  const struct {
    int row;
    std::vector<Tree> model;
    // Must be written in sorted order to match names_below(): "-" first, then capitals, then small
    // letters.
    std::vector<std::string> kept;
  } cases[] = {
      {1, {{"Cuirass"}, {"pauldron_l"}, {"pauldron_r"}, {"Belt_r"}}, {"Cuirass"}},
      {2, {{"Cuirass"}, {"pauldron_l"}, {"pauldron_r"}, {"Strap_l"}}, {"Strap_l", "pauldron_l"}},
      {3, {{"Cuirass"}, {"pauldron_l"}, {"pauldron_r"}}, {"pauldron_r"}},
      {5, {{"cuisse_l"}, {"greave_l"}}, {"cuisse_l"}},
      {7, {{"cuisse_l"}, {"greave_l"}}, {"greave_l"}},
      {9, {{"greave_l"}, {"Faulds"}}, {"Faulds"}},
      {10, {{"Boots", {{"Boot_l"}, {"Boot_r"}, {"Lace"}}}, {"Boot"}}, {"Boot_l", "Boots"}},
      {10, {{"Boot_l", {{"Boot_l.0", {{""}}}}}}, {"-", "Boot_l", "Boot_l.0"}},
      {11, {{"Boot_l", {{"Boot_l.0", {{""}}}}}}, {}},
      {12, {{"Glove_L"}}, {}},
      {14, {{"Arm_lower"}, {"Arm_lower_l"}}, {"Arm_lower_l"}},
      // A grouping node is kept only for a marked direct child.
      {2, {{"Group", {{"Inner", {{"pauldron_l"}}}}}}, {}},
      {0, {{"Helm_l"}, {"Visor_r"}}, {"Helm_l", "Visor_r"}},
  };
  for (const auto& c : cases) {
    // Sets the flag as it is for equipped pieces: already true on a Whole mount, so row 0 keeps
    // both marked shapes.
    const bool whole = MOUNTS[c.row].side == MountSide::Whole;
    const engine::Entity piece = world().spawn(
        WornPiece{"Test", static_cast<std::uint8_t>(c.row), whole}, engine::Transform{});
    for (const Tree& t : c.model) add(piece, t);
    app.update();
    EXPECT_EQ(names_below(piece), c.kept) << "row " << c.row << " first " << c.model.front().name;
    EXPECT_TRUE(world().get<WornPiece>(piece)->pruned);
    world().despawn(piece);
  }
}

TEST_F(PruneTest, WaitsForTheSceneToArrive) {
  const engine::Entity piece = world().spawn(WornPiece{"Test", 2, false}, engine::Transform{});
  app.update();
  // A piece with no children yet must not be marked as done, or parts that arrive later would
  // never be cut.
  EXPECT_FALSE(world().get<WornPiece>(piece)->pruned);
  add(piece, {"Cuirass"});
  app.update();
  EXPECT_TRUE(world().get<WornPiece>(piece)->pruned);
  // The unmarked Cuirass does not belong on row 2, a left mount, so nothing is left once the scene
  // has arrived.
  EXPECT_TRUE(names_below(piece).empty());
}

}  // namespace
}  // namespace client
