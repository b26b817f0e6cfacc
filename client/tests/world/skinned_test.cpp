// Skinned parts: spawning part roots from a character's stems, and binding an instanced part's
// skin to the character's bones by name.

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "client/core/state.hpp"
#include "client/world/actor.hpp"
#include "client/world/equipment.hpp"
#include "client/world/skinned.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/gltf/scene.hpp"
#include "support/dressing.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace client {
namespace {

using engine::Entity;
using testing::LogCapture;

bool near(const glm::mat4& a, const glm::mat4& b, float eps = 1e-4f) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (std::abs(a[c][r] - b[c][r]) > eps) return false;
  return true;
}

class PartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add_plugin(engine::AssetPlugin{dir.path()});
    app.add_plugin(engine::TransformPlugin{});
    app.add_plugin(engine::VisibilityPlugin{});
    app.add_systems(engine::Update, engine::systems(wear_spawn_system, skinned_attach_system));
  }

  engine::World& world() { return app.world(); }

  Entity node(Entity parent, std::string name, glm::vec3 at = {}) {
    const Entity e =
        world().spawn(engine::Name(std::move(name)), engine::Transform::from_translation(at));
    world().set_parent(e, parent);
    return e;
  }

  // A body: "Armature" with a chain of bones, each 0.5 above the one before.
  Entity character(std::initializer_list<std::string_view> bones, glm::vec3 at = {3, 0, 0}) {
    const Entity root = world().spawn(engine::Transform::from_translation(at));
    Entity up = node(root, "Armature");
    body["Armature"] = up;
    for (const std::string_view b : bones) {
      up = node(up, std::string(b), {0, 0.5f, 0});
      body[std::string(b)] = up;
    }
    return root;
  }

  // A part as the scene loader instances it: its own skeleton (a chain like the body's) and one
  // mesh node holding a primitive skinned to `joints` (by name; "" is a joint without a name).
  struct Part {
    Entity root;
    Entity mesh;
    std::map<std::string, Entity> bones;
  };
  Part part(Entity owner, std::string stem, std::initializer_list<std::string_view> bones,
            std::initializer_list<std::string_view> joints, bool skinned = true) {
    Part p;
    p.root = world().spawn(SkinnedPart{std::move(stem), 0}, engine::Transform{},
                           engine::Visibility::Hidden);
    world().set_parent(p.root, owner);
    Entity up = node(p.root, "Armature");
    for (const std::string_view b : bones) {
      up = node(up, std::string(b), {0, 0.5f, 0});
      p.bones[std::string(b)] = up;
    }
    const Entity holder = node(p.root, "PartMesh", {0, 0.25f, 0});
    p.mesh = world().spawn(engine::Mesh3d{}, engine::Transform::from_translation({0, 0.5f, 0}));
    world().set_parent(p.mesh, holder);
    if (skinned) {
      engine::SkinnedMesh skin;
      auto ibms = std::make_shared<std::vector<glm::mat4>>();
      for (const std::string_view j : joints) {
        Entity je;
        if (j.empty()) {
          je = world().spawn(engine::Transform::from_translation({0, 0.5f, 0}));
          world().set_parent(je, up);
        } else {
          je = p.bones.at(std::string(j));
        }
        skin.joints.push_back(je);
        ibms->push_back(glm::mat4(1.0f));
      }
      skin.inverse_bindposes = ibms;
      world().insert(p.mesh, std::move(skin));
    }
    return p;
  }

  std::vector<Entity> parts_of(Entity owner) {
    std::vector<Entity> out;
    for (auto [e, parent] :
         world()
             .query<Entity, const engine::Parent&,
                    engine::Or<engine::With<SkinnedPart>, engine::With<WornOutfit>>>())
      if (parent.get() == owner) out.push_back(e);
    return out;
  }

  testing::TempDir dir;
  engine::App app;
  std::map<std::string, Entity> body;
};

TEST(CollectDescendants, DepthFirstLastChildFirstAndSkipsSubtrees) {
  engine::World w;
  const Entity root = w.spawn();
  const Entity a = w.spawn(), b = w.spawn(), a1 = w.spawn(), b1 = w.spawn();
  w.set_parent(a, root);
  w.set_parent(b, root);
  w.set_parent(a1, a);
  w.set_parent(b1, b);
  const engine::Query<const engine::Children&> children(w, 0, 1);
  const struct {
    bool skip;
    std::vector<Entity> skipped;
    std::vector<Entity> want;
  } cases[] = {
      {false, {}, {b, b1, a, a1}},
      {false, {b}, {b, b1, a, a1}},
      {true, {b}, {a, a1}},
      {true, {}, {b, b1, a, a1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(collect_descendants(root, children, c.skip, c.skipped), c.want);
  EXPECT_TRUE(collect_descendants(a1, children, false, {}).empty());
}

TEST_F(PartTest, StemsBecomeHiddenPartRootsOnceTheSkeletonIsWalked) {
  const Entity free = world().spawn(WearSet{{"hair/hair_long", "hair/beard"}});
  const Entity empty = world().spawn(WearSet{});
  const Entity walking = world().spawn(WearSet{{"armor/leather_chest_m"}}, GearAttach{});
  app.update();

  const auto parts = parts_of(free);
  ASSERT_EQ(parts.size(), 2u);
  auto& server = *world().resource_mut<engine::AssetServer>();
  for (const Entity p : parts) {
    const SkinnedPart& s = *world().get<SkinnedPart>(p);
    EXPECT_EQ(s.tries, 0u);
    EXPECT_EQ(*world().get<engine::Visibility>(p), engine::Visibility::Hidden);
    EXPECT_EQ(world().get<engine::SceneRoot>(p)->scene,
              server.load<engine::Scene>("models/" + s.stem + ".glb#Scene0"));
  }
  EXPECT_FALSE(world().has<WearSet>(free));
  EXPECT_FALSE(world().has<WearSet>(empty));
  ASSERT_TRUE(world().has<WearSet>(walking));
  EXPECT_EQ(world().get<WearSet>(walking)->stems.size(), 1u);
  EXPECT_TRUE(parts_of(walking).empty());

  world().get_mut<GearAttach>(walking)->walked = true;
  app.update();
  EXPECT_EQ(parts_of(walking).size(), 1u);
  EXPECT_FALSE(world().has<WearSet>(walking));
}

// Stems from two producers in one frame, and stems handed over after the spawner emptied the set,
// are all kept.
TEST_F(PartTest, StemsHandedOverInTheSameFrameAreNotLost) {
  const Entity who = world().spawn();
  const Entity busy = world().spawn(WearSet{{"hair/hair_long"}});
  app.add_systems(engine::Update, engine::system([who](engine::Commands c) {
                    add_stems(c, who, {"armor/leather_chest_m"});
                    add_stems(c, who, {"hair/beard"});
                  }));
  // Registered after the spawner and unordered: it runs later in the frame, before the
  // spawner's commands apply.
  app.add_systems(engine::Update, engine::system([busy](engine::Query<WearSet&> sets) {
                    if (auto s = sets.get(busy)) (*s)->stems.push_back("hair/brows_regular");
                  }));
  app.update();
  ASSERT_TRUE(world().has<WearSet>(who));
  EXPECT_EQ(world().get<WearSet>(who)->stems,
            (std::vector<std::string>{"armor/leather_chest_m", "hair/beard"}));
  ASSERT_TRUE(world().has<WearSet>(busy)) << "the set went with a stem still in it";
  EXPECT_EQ(world().get<WearSet>(busy)->stems, (std::vector<std::string>{"hair/brows_regular"}));
  EXPECT_EQ(parts_of(busy).size(), 1u);
}

TEST_F(PartTest, JointsMoveToTheCharactersBonesByName) {
  LogCapture log(engine::log::Level::Debug);
  const Entity who = character({"hips", "neck"});
  const Part p = part(who, "hair/hair_long", {"hips", "neck"}, {"hips", "neck"});
  const auto ibms = world().get<engine::SkinnedMesh>(p.mesh)->inverse_bindposes;
  app.update();  // globals
  const glm::mat4 placed = world().get<engine::GlobalTransform>(p.mesh)->matrix;
  app.update();

  ASSERT_TRUE(world().has<WornOutfit>(p.root));
  EXPECT_FALSE(world().has<SkinnedPart>(p.root));
  EXPECT_EQ(world().get<WornOutfit>(p.root)->stem, "hair/hair_long");
  EXPECT_EQ(*world().get<engine::Visibility>(p.root), engine::Visibility::Visible);
  const auto& skin = *world().get<engine::SkinnedMesh>(p.mesh);
  EXPECT_EQ(skin.joints, (std::vector<Entity>{body["hips"], body["neck"]}));
  EXPECT_EQ(skin.inverse_bindposes, ibms) << "bind matrices are kept as loaded";
  // Only the mesh is left under the part root, where it was in the world.
  EXPECT_EQ(world().get<engine::Children>(p.root)->size(), 1u);
  EXPECT_EQ(world().get<engine::Parent>(p.mesh)->get(), p.root);
  for (const auto& [name, bone] : p.bones) EXPECT_FALSE(world().alive(bone)) << name;
  EXPECT_TRUE(near(world().get<engine::GlobalTransform>(p.mesh)->matrix, placed));
  const auto bound = log.with("hair/hair_long' -> 1 meshes on rig " + engine::to_string(who));
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_EQ(bound[0].level, engine::log::Level::Debug) << "written at every preview rebuild";
  EXPECT_TRUE(log.with("joints w/o rig bone").empty());
}

// A part bound while its character is still held back from view must not show on its own.
TEST_F(PartTest, APartBoundOnAHiddenUntilReadyCharacterFollowsIt) {
  const Entity who = character({"hips"});
  world().insert(who, Unrevealed{}, engine::Visibility::Hidden);
  const Part p = part(who, "armor/leather_chest_m", {"hips"}, {"hips"});
  app.update();
  app.update();
  ASSERT_TRUE(world().has<WornOutfit>(p.root));
  EXPECT_EQ(*world().get<engine::Visibility>(p.root), engine::Visibility::Inherited);
  EXPECT_FALSE(world().get<engine::InheritedVisibility>(p.root)->get());
}

TEST_F(PartTest, NamesAreMatchedExactly) {
  const Entity who = character({"hips", "Neck"});
  const Part p = part(who, "hair/beard", {"hips", "neck"}, {"hips", "neck"});
  for (int i = 0; i < 5; ++i) app.update();
  EXPECT_FALSE(world().has<WornOutfit>(p.root));
  EXPECT_EQ(world().get<SkinnedPart>(p.root)->tries, 5u);
}

// After waiting its frames the part binds what matches; joints that found no bone move to the
// character's bone of their nearest matched ancestor (else the character) so that none is left on
// the dropped skeleton, and their vertices stay where they were.
TEST_F(PartTest, DegradedBindingAfterTheWaitKeepsEveryJointOnALiveEntity) {
  LogCapture log;
  const Entity who = character({"hips", "neck"});
  const Part p = part(who, "armor/leather_head_m", {"hips", "neck", "tail"},
                      {"hips", "neck", "tail", "tail", ""});
  const Part q = part(who, "outfits/female_ranger_acc", {"cape"}, {"cape"});
  app.update();
  const glm::mat4 tail_bind = world().get<engine::GlobalTransform>(p.bones.at("tail"))->matrix;
  for (std::uint32_t i = 1; i < PART_WAIT_FRAMES; ++i) app.update();
  EXPECT_TRUE(log.with("skinned_attach").empty());
  EXPECT_EQ(world().get<SkinnedPart>(p.root)->tries, PART_WAIT_FRAMES);
  app.update();

  const auto warned = log.with("rig never resolved");
  ASSERT_EQ(warned.size(), 2u);
  EXPECT_EQ(warned[0].level, engine::log::Level::Warn);
  EXPECT_EQ(warned[0].text,
            "skinned_attach: 'armor/leather_head_m' rig never resolved 1 bones — attaching "
            "degraded: [\"tail\"]");
  EXPECT_EQ(log.with("joints w/o rig bone: [\"tail\"]").size(), 1u);
  EXPECT_EQ(log.with("joints w/o rig bone: [\"cape\"]").size(), 1u);
  ASSERT_TRUE(world().has<WornOutfit>(p.root));
  ASSERT_TRUE(world().has<WornOutfit>(q.root));

  const auto& skin = *world().get<engine::SkinnedMesh>(p.mesh);
  EXPECT_EQ(skin.joints, (std::vector<Entity>{body["hips"], body["neck"], body["neck"],
                                              body["neck"], body["neck"]}));
  // The cape's only named ancestor that the body has too is its armature node.
  EXPECT_EQ(world().get<engine::SkinnedMesh>(q.mesh)->joints,
            (std::vector<Entity>{body["Armature"]}));
  for (const Entity j : skin.joints) EXPECT_TRUE(world().alive(j));
  // The tail joint now follows "neck" with the tail's offset folded into its bind matrix.
  const glm::mat4 neck = world().get<engine::GlobalTransform>(body["neck"])->matrix;
  EXPECT_TRUE(near(neck * (*skin.inverse_bindposes)[2], tail_bind));
}

TEST_F(PartTest, APartThatNeverLoadsIsGivenUpOnce) {
  LogCapture log;
  const Entity who = character({"hips"});
  const Entity root = world().spawn(SkinnedPart{"hair/missing", 0}, engine::Transform{},
                                    engine::Visibility::Hidden);
  world().set_parent(root, who);
  for (std::uint32_t i = 0; i < PART_WAIT_FRAMES; ++i) app.update();
  EXPECT_TRUE(log.with("never instanced").empty());
  app.update();
  app.update();
  const auto given_up = log.with("never instanced");
  ASSERT_EQ(given_up.size(), 1u);
  EXPECT_EQ(given_up[0].text, "skinned_attach: 'hair/missing' never instanced");
  EXPECT_FALSE(world().has<SkinnedPart>(root));
  EXPECT_FALSE(world().has<WornOutfit>(root));
  EXPECT_EQ(*world().get<engine::Visibility>(root), engine::Visibility::Hidden);
}

// A part still waiting for its scene carries a skeleton with the body's names; another part of
// the same character must bind to the body, not to it.
TEST_F(PartTest, WaitingPartsAreNoRigForOthers) {
  const Entity who = character({"hips", "neck"});
  const Part bound = part(who, "hair/hair_buns", {"hips", "neck"}, {"hips", "neck"});
  const Part waiting = part(who, "hair/beard", {"hips", "neck"}, {}, false);
  world().despawn(waiting.mesh);
  app.update();
  EXPECT_EQ(world().get<engine::SkinnedMesh>(bound.mesh)->joints,
            (std::vector<Entity>{body["hips"], body["neck"]}));
  EXPECT_TRUE(world().has<SkinnedPart>(waiting.root));
}

TEST_F(PartTest, APlainMeshBindsWithoutWaitingForBones) {
  const Entity who = world().spawn(engine::Transform{});
  const Part p = part(who, "outfits/male_peasant_acc", {"x"}, {}, false);
  // As the scene loader leaves it: instanced, with its globals, before the part is looked at.
  world().remove<SkinnedPart>(p.root);
  app.update();
  world().insert(p.root, SkinnedPart{"outfits/male_peasant_acc", 0});
  app.update();
  ASSERT_TRUE(world().has<WornOutfit>(p.root));
  EXPECT_EQ(world().get<engine::Children>(p.root)->size(), 1u);
  EXPECT_TRUE(world().alive(p.mesh));
  EXPECT_NEAR(world().get<engine::Transform>(p.mesh)->translation.y, 0.75f, 1e-5f);
}

// A worn slot that changes takes the character's skinned parts of that slot with it, waiting or
// bound, and leaves the others.
TEST_F(PartTest, ASlotChangeRemovesThatSlotsParts) {
  auto& w = world();
  testing::insert_dressing_resources(w);
  app.add_systems(engine::Update, engine::system(weapon_attach_system));
  const Entity who =
      w.spawn(GearAttach{}, engine::Transform{}, PreviewEquipment{{{"Chest", "Leather_Chest_04"}}});
  const Entity arm = node(who, "Armature");
  for (const std::string_view b : CANONICAL_BONES) node(arm, std::string(b));
  for (int i = 0; i < 3; ++i) app.update();
  const auto stem = armor_stem("Leather_Chest_04", "m");
  ASSERT_TRUE(stem.has_value());
  const Entity chest = w.spawn(WornOutfit{*stem});
  w.set_parent(chest, who);
  const Entity hair = w.spawn(WornOutfit{"hair/hair_long"});
  w.set_parent(hair, who);
  const Entity legs = w.spawn(SkinnedPart{"armor/leather_legs_m", 0});
  w.set_parent(legs, who);
  const Entity other = w.spawn(GearAttach{});
  const Entity elsewhere = w.spawn(WornOutfit{*stem});
  w.set_parent(elsewhere, other);

  w.get_mut<PreviewEquipment>(who)->items = {{"Legs", "Leather_Legs_04"}};
  app.update();
  EXPECT_FALSE(w.alive(chest));
  EXPECT_FALSE(w.alive(legs));
  EXPECT_TRUE(w.alive(hair));
  EXPECT_TRUE(w.alive(elsewhere));
}

}  // namespace
}  // namespace client
