// Looks: hair, brows and beard handed over as part stems, and skin and hair colours laid on
// copies of the materials.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "client/core/outside_data.hpp"
#include "client/core/state.hpp"
#include "client/world/actor.hpp"
#include "client/world/equipment.hpp"
#include "client/world/looks.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "support/dressing.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace client {
namespace {

using engine::Entity;
using engine::Handle;
using engine::StandardMaterial;
using testing::LogCapture;

// Both colours default to white, the neutral tint, so a test that passes only part names gets a
// look with nothing to recolour.
Look look_of(std::string hair, std::string brows, std::string beard,
             std::array<float, 3> skin = {1, 1, 1}, std::array<float, 3> hair_color = {1, 1, 1}) {
  Look l;
  l.body = "m";
  l.hair = std::move(hair);
  l.brows = std::move(brows);
  l.beard = std::move(beard);
  l.skin = skin;
  l.hair_color = hair_color;
  return l;
}

// look_cosmetics_system holds a look back until this flag is set; spawning with it already true
// lets the stems through on the first update.
GearAttach walked() {
  GearAttach g;
  g.walked = true;
  return g;
}

// Each app.update() runs the three look systems once. Tests hang meshes below a Look, update and
// compare handles: an unchanged handle means the mesh still shares the source material, a new one
// means it got a copy.
class LookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add_plugin(engine::AssetPlugin{dir.path()});
    app.add_systems(engine::Update, engine::systems(look_cosmetics_system, look_tint_system,
                                                    look_part_tint_system));
  }
  engine::World& world() { return app.world(); }
  engine::Assets<StandardMaterial>& materials() {
    return *world().resource_mut<engine::Assets<StandardMaterial>>();
  }
  Handle<StandardMaterial> material(engine::Color c) {
    StandardMaterial m;
    m.base_color = c;
    return materials().add(m);
  }
  // A mesh entity under `parent`, as the scene loader leaves it (a name only when given).
  Entity mesh(Entity parent, Handle<StandardMaterial> m, std::optional<std::string> name) {
    // The mesh hangs one level below a holder node, so it is a grandchild of the parent. A system
    // that looked only at direct children would miss it.
    const Entity holder = world().spawn(engine::Name("node"));
    world().set_parent(holder, parent);
    const Entity e = world().spawn(engine::Mesh3d{}, engine::MeshMaterial3d{m});
    if (name) world().insert(e, engine::GltfMaterialName{*name});
    world().set_parent(e, holder);
    return e;
  }
  Handle<StandardMaterial> material_of(Entity e) {
    return world().get<engine::MeshMaterial3d>(e)->material;
  }
  engine::Color color_of(Entity e) { return materials().get(material_of(e))->base_color; }

  // Declared before app, so it is destroyed after it: the asset plugin's directory outlasts the
  // app.
  testing::TempDir dir;
  engine::App app;
};

TEST(LookStems, PartNamesBecomeStemsAndOddNamesAreRefused) {
  // Both result lists keep the order hair, brows, beard. An empty name lands in neither, and one
  // bad name does not drop the others. The string with a zero byte passes its length, 3, because
  // the plain constructor would stop there and leave just "x".
  const struct {
    Look look;
    std::vector<std::string> stems;
    std::vector<std::string> refused;
  } cases[] = {
      {look_of("hair_long", "", "beard"), {"hair/hair_long", "hair/beard"}, {}},
      {look_of("hair_buns", "brows_female", ""), {"hair/hair_buns", "hair/brows_female"}, {}},
      {look_of("", "", ""), {}, {}},
      {look_of("../../secret", "brows regular", "Beard2"),
       {"hair/Beard2"},
       {"../../secret", "brows regular"}},
      {look_of("hair/long", "a\\b", std::string("x\0y", 3)),
       {},
       {"hair/long", "a\\b", std::string("x\0y", 3)}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> refused;
    EXPECT_EQ(look_stems(c.look, &refused), c.stems) << c.look.hair;
    EXPECT_EQ(refused, c.refused) << c.look.hair;
  }
}

TEST(SameLook, ColoursCompareOnTheirBits) {
  quorvel::CharLook a{"m", "hair_long", "", "beard", {1.0f, 0.5f, 0.25f}, {1, 1, 1}};
  EXPECT_TRUE(same_look(a, a));
  // One NaN channel is enough: NaN is unequal to itself, so with == an unchanged look would count
  // as changed at each comparison. Compared by bits, it equals its own copy.
  quorvel::CharLook nan = a;
  nan.skin[1] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(nan == nan) << "why plain equality cannot decide a rebuild";
  EXPECT_TRUE(same_look(nan, nan));
  EXPECT_FALSE(same_look(a, nan));
  quorvel::CharLook other = a;
  other.hair_color[2] = 0.9f;
  EXPECT_FALSE(same_look(a, other));
  other = a;
  other.brows = "brows_regular";
  EXPECT_FALSE(same_look(a, other));
}

TEST_F(LookTest, CosmeticsWaitForTheWalkAndAppendBehindWaitingStems) {
  // The test expects exactly one refusal line, so what the shared log remembers from earlier tests
  // is cleared first.
  outside_data_log().reset();
  LogCapture log;
  const Entity walking =
      world().spawn(look_of("hair_long", "", "beard"), GearAttach{}, WearSet{{"armor/x_chest_m"}});
  const Entity bald = world().spawn(look_of("", "", ""), walked());
  const Entity odd1 = world().spawn(look_of("../x", "", ""), walked());
  const Entity odd2 = world().spawn(look_of("../x", "", ""), walked());
  app.update();
  // Not walked yet: no marker is set and the armour stem stays alone, so the look can be taken up
  // on a later update.
  EXPECT_FALSE(world().has<LookCosmeticsApplied>(walking));
  EXPECT_EQ(world().get<WearSet>(walking)->stems.size(), 1u);
  // Having nothing to wear still counts as done: the marker is set, and no empty WearSet is added.
  for (const Entity e : {bald, odd1, odd2}) {
    EXPECT_TRUE(world().has<LookCosmeticsApplied>(e));
    EXPECT_FALSE(world().has<WearSet>(e));
  }
  EXPECT_EQ(log.with("[data] look part name refused: '../x'").size(), 1u) << "logged once";

  // Only the flag changes between the two updates. The look's stems must be added to the waiting
  // set, not replace it.
  world().get_mut<GearAttach>(walking)->walked = true;
  app.update();
  EXPECT_TRUE(world().has<LookCosmeticsApplied>(walking));
  EXPECT_EQ(world().get<WearSet>(walking)->stems,
            (std::vector<std::string>{"armor/x_chest_m", "hair/hair_long", "hair/beard"}));
}

// Leather armour and the look hand over their stems in the same frame to a character without a
// set: both arrive.
TEST_F(LookTest, ArmourAndLookStemsOfOneFrameAreMerged) {
  auto& w = world();
  // weapon_attach_system needs these resources. Neither system finds a WearSet at first; if one
  // inserted its own over the other's, a stem would be lost.
  testing::insert_dressing_resources(w);
  app.add_systems(engine::Update, engine::system(weapon_attach_system));
  // Walked already, so both hand their stems over in the first frame.
  const Entity who = w.spawn(look_of("hair_long", "", ""), walked(), engine::Transform{},
                             PreviewEquipment{{{"Chest", "Leather_Chest_04"}}});
  app.update();
  ASSERT_TRUE(w.has<WearSet>(who));
  auto stems = w.get<WearSet>(who)->stems;
  // Sorted because the test does not fix which system writes first.
  std::sort(stems.begin(), stems.end());
  EXPECT_EQ(stems, (std::vector<std::string>{"armor/leather_chest_m", "hair/hair_long"}));
}

TEST_F(LookTest, BodyTintChoosesByMaterialNamePrefix) {
  LogCapture log(engine::log::Level::Debug);
  // Expected colours are source times tint, channel by channel. Skin gives 0.8 x 0.5 = 0.4, 0.6 x
  // 1 = 0.6 and 0.4 x 2 = 0.8, so a factor above 1 brightens; hair gives 0.2, 0.15 and 0.1. Alpha
  // stays 0.5.
  const auto source = material(engine::Color::srgb(0.8f, 0.6f, 0.4f, 0.5f));
  const Entity who = world().spawn(look_of("", "", "", {0.5f, 1.0f, 2.0f}, {0.25f, 0.25f, 0.25f}));
  // The match is by case-sensitive prefix: the bare skin prefix is enough, "MI_Hai" is one letter
  // short and "mi_hair_long" has the wrong case.
  const struct {
    const char* name;
    std::optional<engine::Color> want;  // none: keeps the shared source
  } cases[] = {
      {"MI_Valdrinok_Skin", engine::Color::srgb(0.4f, 0.6f, 0.8f, 0.5f)},
      {"MI_Valdrinok", engine::Color::srgb(0.4f, 0.6f, 0.8f, 0.5f)},
      {"MI_Hair", engine::Color::srgb(0.2f, 0.15f, 0.1f, 0.5f)},
      {"MI_Hair_Long_F", engine::Color::srgb(0.2f, 0.15f, 0.1f, 0.5f)},
      {"MI_Hai", std::nullopt},
      {"mi_hair_long", std::nullopt},
      {"MI_Tunic", std::nullopt},
  };
  std::vector<Entity> meshes;
  for (const auto& c : cases) meshes.push_back(mesh(who, source, c.name));
  app.update();

  ASSERT_TRUE(world().has<LookTintApplied>(who));
  std::set<engine::AssetId> copies;
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    const auto& c = cases[i];
    if (!c.want) {
      EXPECT_EQ(material_of(meshes[i]), source) << c.name;
      continue;
    }
    EXPECT_NE(material_of(meshes[i]), source) << c.name;
    copies.insert(material_of(meshes[i]).id());
    const engine::Color got = color_of(meshes[i]);
    EXPECT_NEAR(got.r, c.want->r, 1e-6f) << c.name;
    EXPECT_NEAR(got.g, c.want->g, 1e-6f) << c.name;
    EXPECT_NEAR(got.b, c.want->b, 1e-6f) << c.name;
    EXPECT_EQ(got.a, c.want->a) << c.name;
  }
  EXPECT_EQ(copies.size(), 4u) << "one copy per mesh, even from one source";
  EXPECT_EQ(materials().get(source)->base_color, engine::Color::srgb(0.8f, 0.6f, 0.4f, 0.5f));
  EXPECT_EQ(log.with("look_tint: rig " + engine::to_string(who) + " recolored 4 meshes").size(),
            1u);
}

TEST_F(LookTest, BodyTintWaitsForNamedMaterialsAndSkipsWhiteLooks) {
  const auto source = material(engine::Color::white());
  const Entity white = world().spawn(look_of("", "", ""));
  // This character has no meshes and the next has one without a material name. Marking either now
  // would end the wait before anything is tinted.
  const Entity unloaded = world().spawn(look_of("", "", "", {0.5f, 0.5f, 0.5f}));
  const Entity unnamed = world().spawn(look_of("", "", "", {0.5f, 0.5f, 0.5f}));
  mesh(unnamed, source, std::nullopt);
  const Entity red_hair = world().spawn(look_of("", "", "", {1, 1, 1}, {1, 0, 0}));
  const Entity skin = mesh(red_hair, source, "MI_Valdrinok_Body");
  const Entity hair = mesh(red_hair, source, "MI_Hair_Short");
  app.update();
  app.update();
  EXPECT_TRUE(world().has<LookTintApplied>(white));
  EXPECT_FALSE(world().has<LookTintApplied>(unloaded));
  EXPECT_FALSE(world().has<LookTintApplied>(unnamed));
  EXPECT_TRUE(world().has<LookTintApplied>(red_hair));
  EXPECT_EQ(material_of(skin), source);
  EXPECT_EQ(color_of(hair), engine::Color::srgb(1, 0, 0));

  // Once the body is there, the waiting character is tinted.
  const Entity late = mesh(unloaded, source, "MI_Valdrinok_Body");
  app.update();
  EXPECT_TRUE(world().has<LookTintApplied>(unloaded));
  EXPECT_NE(material_of(late), source);
  EXPECT_EQ(materials().get(source)->base_color, engine::Color::white());
}

TEST_F(LookTest, HairPartsTakeTheHairColourWhateverTheirMaterialNames) {
  // The tint is multiplied in sRGB, not on the linear value. Linear 0.5 is about 0.735 in sRGB, so
  // red becomes about 0.735 x 0.4 = 0.294, where the raw value would give 0.2.
  const auto linear = material(engine::Color::linear(0.5f, 0.5f, 0.5f, 0.7f));
  const Entity who = world().spawn(look_of("", "", "", {1, 1, 1}, {0.4f, 0.3f, 0.2f}));
  // An owner without a Look, so even a hair part below it has no colour to take.
  const Entity nobody = world().spawn(engine::Transform{});
  // Builds a worn part under its owner with one mesh below. The leather name matches neither body
  // prefix, so only the stem can decide the tint.
  const auto part = [&](Entity owner, std::string stem) {
    const Entity p = world().spawn(WornOutfit{std::move(stem)});
    world().set_parent(p, owner);
    return std::pair{p, mesh(p, linear, "MI_Leather")};
  };
  const auto [hair, hair_mesh] = part(who, "hair/hair_long");
  const auto [armour, armour_mesh] = part(who, "armor/leather_head_m");
  // Starts with "hair" but lies outside "hair/": the slash belongs to the test for hair parts.
  const auto [hairless, hairless_mesh] = part(who, "hairdo/x");
  const auto [orphan, orphan_mesh] = part(nobody, "hair/beard");
  // The look systems mark the character in the same frame; the part has no name on its mesh.
  app.update();
  // Parts that need no tint are marked too, so the marker means handled, not recoloured.
  for (const Entity p : {hair, armour, hairless, orphan})
    EXPECT_TRUE(world().has<LookPartTintApplied>(p));
  const float srgb_half = engine::linear_to_srgb(0.5f);
  const engine::Color got = color_of(hair_mesh);
  EXPECT_NEAR(got.r, srgb_half * 0.4f, 1e-6f);
  EXPECT_NEAR(got.g, srgb_half * 0.3f, 1e-6f);
  EXPECT_NEAR(got.b, srgb_half * 0.2f, 1e-6f);
  EXPECT_EQ(got.a, 0.7f);
  for (const Entity m : {armour_mesh, hairless_mesh, orphan_mesh})
    EXPECT_EQ(material_of(m), linear);
}

}  // namespace
}  // namespace client
