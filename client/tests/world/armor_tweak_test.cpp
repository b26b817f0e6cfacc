// Armour tweaks: the vertex maths, the mirrored boots, and the system that writes tweaks into the
// shared armour meshes from their untouched vertices.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "client/world/actor.hpp"
#include "client/world/armor_tweak.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "support/temp_dir.hpp"

namespace client {
namespace {

using engine::Entity;
using engine::Handle;
using engine::Mesh;

// Checks armour reshaping at two levels. The maths tests hand small vertex lists to tweak_vertices
// and compare the result with positions worked out by hand. The fixture tests run
// armor_tweak_system in an app: they spawn worn parts, change the ArmorTweaks map, call
// app.update() and read the meshes back from the store. The tweaks are keyed by outfit stem, but
// ArmorOriginals and ArmorApplied by mesh id, so parts sharing a mesh share one record.
void expect_near(const std::vector<glm::vec3>& got, const std::vector<glm::vec3>& want,
                 const std::string& what) {
  // A size mismatch returns from this helper before the loop, which could otherwise index past the
  // end of the shorter list; the calling test itself carries on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[i][a], want[i][a], 1e-5f) << what << " #" << i;
}

ArmorTweak tweak(float inflate, glm::vec3 scale, glm::vec3 offset, glm::vec3 rotate) {
  ArmorTweak t;
  t.inflate = inflate;
  t.scale = scale;
  t.offset = offset;
  t.rotate = rotate;
  return t;
}

// A bar from x = 0 to 2 (centre x = 1, y = 1, z = 0), normals pointing up.
ArmorVertices bar() {
  // The third vertex is the centre of the box, so scaling or turning must leave it in place; if it
  // moves, the pivot is wrong.
  return {{{0, 0, 0}, {2, 2, 0}, {1, 1, 0}}, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}};
}

TEST(ArmorTweakMaths, ReshapesAboutTheBoxCentre) {
  const float s45 = std::sqrt(0.5f);
  // With the pivot at y = 1, a y scale of 2 sends y = 0 to 1 - 2 = -1 and y = 2 to 1 + 2 = 3. In
  // the offset case x = 0 becomes 1 - 2 = -1 and then -0.5; adding the offset before scaling would
  // give 0 instead.
  const struct {
    const char* what;
    ArmorTweak tweak;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
  } cases[] = {
      {"neutral", ArmorTweak{}, bar().positions, bar().normals},
      {"inflate moves along the normal",
       tweak(0.02f, glm::vec3(1), {}, {}),
       {{0, 0.02f, 0}, {2, 2.02f, 0}, {1, 1.02f, 0}},
       bar().normals},
      {"scale y stretches about the centre; normals take the inverse scale",
       tweak(0, {1, 2, 1}, {}, {}),
       {{0, -1, 0}, {2, 3, 0}, {1, 1, 0}},
       bar().normals},
      {"scale x of zero flattens onto the centre plane",
       tweak(0, {0, 1, 1}, {}, {}),
       {{1, 0, 0}, {1, 2, 0}, {1, 1, 0}},
       bar().normals},
      {"a quarter turn about y sends +x to -z",
       tweak(0, glm::vec3(1), {}, {0, 90, 0}),
       {{1, 0, 1}, {1, 2, -1}, {1, 1, 0}},
       bar().normals},
      {"the offset comes last",
       tweak(0, glm::vec3(2), {0.5f, 0, 0}, {}),
       {{-0.5f, -1, 0}, {3.5f, 3, 0}, {1.5f, 1, 0}},
       bar().normals},
      {"a turn about x turns the normals",
       tweak(0, glm::vec3(1), {}, {45, 0, 0}),
       {{0, 1 - s45, -s45}, {2, 1 + s45, s45}, {1, 1, 0}},
       {{0, s45, s45}, {0, s45, s45}, {0, s45, s45}}},
  };
  for (const auto& c : cases) {
    const ArmorVertices out = tweak_vertices(bar(), c.tweak, false);
    expect_near(out.positions, c.positions, c.what);
    expect_near(out.normals, c.normals, c.what);
  }
  // Normals are divided by the scale before normalising, with 0.05 as the smallest factor.
  const ArmorVertices slanted{{{0, 0, 0}}, {{s45, s45, 0}}};
  // The scale of 0 is raised to 0.05, so x becomes s45 / 0.05 = 20 * s45 while y stays s45.
  // Without that floor the division would give infinity, and normalising it NaN.
  const ArmorVertices flat = tweak_vertices(slanted, tweak(0, {0, 1, 1}, {}, {}), false);
  expect_near(flat.normals, {glm::normalize(glm::vec3(20 * s45, s45, 0))}, "inverse scale 20");
}

TEST(ArmorTweakMaths, BootsTurnAndMoveAsMirrorImages) {
  // Two boots: the low one from x = -3 to -1, the high one from 1 to 3; the middle vertex on the
  // centre (x = 0) counts with the high boot.
  const ArmorVertices boots{{{-3, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, {}};
  // The low boot takes the x offset and the y turn with their signs flipped. The vertex at x = 3
  // lies 1.5 from its pivot and lands at 1.5 + 1.5c + 0.05; the one at x = -3 lies -1 from its
  // pivot and lands at -2 - c - 0.05.
  const ArmorVertices out =
      tweak_vertices(boots, tweak(0, glm::vec3(1), {0.05f, 0, 0}, {0, 10, 0}), true);
  const float c = std::cos(10 * 0.017453292f), s = std::sin(10 * 0.017453292f);
  // High pivot x = 1.5 (0..3), low pivot x = -2 (-3..-1).
  expect_near(out.positions,
              {{-2 - c - 0.05f, 0, -s},
               {-2 + c - 0.05f, 0, s},
               {1.5f - 1.5f * c + 0.05f, 0, 1.5f * s},
               {1.5f - 0.5f * c + 0.05f, 0, 0.5f * s},
               {1.5f + 1.5f * c + 0.05f, 0, -1.5f * s}},
              "boots");
  EXPECT_TRUE(out.normals.empty());
}

TEST(ArmorTweakMaths, MissingNormalsCountAsZero) {
  const ArmorVertices short_normals{{{0, 0, 0}, {2, 0, 0}}, {{0, 1, 0}}};
  // The first vertex rises by 0.5 along its normal; the second has none and stays at y = 0. The
  // normals list keeps its length of one instead of being padded.
  const ArmorVertices out = tweak_vertices(short_normals, tweak(0.5f, glm::vec3(1), {}, {}), false);
  expect_near(out.positions, {{0, 0.5f, 0}, {2, 0, 0}}, "inflated where a normal exists");
  EXPECT_EQ(out.normals.size(), 1u);
}

class ArmorTweakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add_plugin(engine::AssetPlugin{dir.path()});
    app.init_resource<ArmorTweaks>().init_resource<ArmorOriginals>().init_resource<ArmorApplied>();
    app.add_systems(engine::Update, engine::system(armor_tweak_system));
  }
  engine::World& world() { return app.world(); }
  engine::Assets<Mesh>& meshes() { return *world().resource_mut<engine::Assets<Mesh>>(); }
  ArmorTweaks& tweaks() { return *world().resource_mut<ArmorTweaks>(); }

  Handle<Mesh> bar_mesh() {
    Mesh m;
    m.set_positions(bar().positions).set_normals(bar().normals);
    return meshes().add(std::move(m));
  }
  // A bound part whose mesh sits one node below its root.
  Entity wear(std::string stem, Handle<Mesh> mesh) {
    const Entity part = world().spawn(WornOutfit{std::move(stem)});
    const Entity holder = world().spawn();
    world().set_parent(holder, part);
    const Entity m = world().spawn(engine::Mesh3d{mesh});
    world().set_parent(m, holder);
    return part;
  }
  std::vector<glm::vec3> positions(Handle<Mesh> h) {
    return world().resource<engine::Assets<Mesh>>()->get(h)->positions();
  }
  std::uint64_t revision(Handle<Mesh> h) {
    return world().resource<engine::Assets<Mesh>>()->get(h)->revision();
  }

  // Declared before app, so it is destroyed after it and outlives the plug-in that was given its
  // path.
  testing::TempDir dir;
  engine::App app;
};

TEST_F(ArmorTweakTest, TweaksAreWrittenFromTheUntouchedVerticesAndRemovedAgain) {
  const auto chest = bar_mesh();
  const auto boots = bar_mesh();
  const auto hair = bar_mesh();
  wear("armor/leather_chest_m", chest);
  wear("armor/leather_chest_m", chest);  // a second character with the same model
  wear("armor/leather_feet_m", boots);
  wear("hair/hair_long", hair);
  app.update();
  EXPECT_TRUE(world().resource<ArmorOriginals>()->meshes.empty()) << "nothing read without tweaks";
  const auto untouched = revision(chest);

  tweaks().tweaks["armor/leather_chest_m"] = tweak(0, {1, 2, 1}, {}, {});
  app.update();
  expect_near(positions(chest), {{0, -1, 0}, {2, 3, 0}, {1, 1, 0}}, "chest tweaked");
  expect_near(positions(boots), bar().positions, "other armour rewritten unchanged");
  // Two records for three worn armour parts, because both leather chests use one mesh. The boots
  // have a record although no tweak names them.
  EXPECT_EQ(world().resource<ArmorOriginals>()->meshes.size(), 2u);
  EXPECT_EQ(positions(hair), bar().positions);
  EXPECT_FALSE(world().resource<ArmorOriginals>()->meshes.contains(hair.id()));
  const auto first = revision(chest);
  EXPECT_GT(first, untouched);
  ASSERT_TRUE(meshes().get(chest)->compute_aabb().has_value());
  EXPECT_NEAR(meshes().get(chest)->compute_aabb()->max.y, 3.0f, 1e-5f) << "the box follows";

  // Tweaks never pile up, and an unchanged tweak writes nothing.
  tweaks().tweaks["armor/leather_chest_m"] = tweak(0, {1, 3, 1}, {}, {});
  // Scaling the kept vertices by 3 puts y = 2 at 1 + 3 = 4. Scaling the already stretched mesh,
  // where that vertex is at 3, would put it at 1 + 2 * 3 = 7.
  app.update();
  expect_near(positions(chest), {{0, -2, 0}, {2, 4, 0}, {1, 1, 0}}, "from the untouched data");
  const auto second = revision(chest);
  app.update();
  EXPECT_EQ(revision(chest), second);

  // Removing the entry restores the model; setting it again gives the same vertices.
  tweaks().tweaks.clear();
  // An empty map is not a reason to skip the pass here: the chest still carries a tweak, so its
  // kept vertices must be written back.
  app.update();
  expect_near(positions(chest), bar().positions, "restored");
  tweaks().tweaks["armor/leather_chest_m"] = tweak(0, {1, 3, 1}, {}, {});
  app.update();
  expect_near(positions(chest), {{0, -2, 0}, {2, 4, 0}, {1, 1, 0}}, "again");
}

TEST_F(ArmorTweakTest, WhatWasKeptForAMeshGoesWhenTheMeshGoes) {
  Handle<Mesh> chest = bar_mesh();
  const engine::AssetId id = chest.id();
  const Entity part = wear("armor/leather_chest_m", chest);
  // Drops the test's own handle, leaving the worn entity's Mesh3d to hold the mesh; the id was
  // saved first for the later lookups.
  chest.reset();
  tweaks().tweaks["armor/leather_chest_m"] = tweak(0, {1, 2, 1}, {}, {});
  app.update();
  ASSERT_TRUE(world().resource<ArmorOriginals>()->meshes.contains(id));
  ASSERT_TRUE(world().resource<ArmorApplied>()->meshes.contains(id));

  world().despawn(part);  // the character that wore it left
  for (int i = 0; i < 3; ++i) app.update();
  EXPECT_FALSE(meshes().contains(id));
  EXPECT_TRUE(world().resource<ArmorOriginals>()->meshes.empty());
  EXPECT_TRUE(world().resource<ArmorApplied>()->meshes.empty());
}

TEST_F(ArmorTweakTest, MeshesOutOfTheStoreArePassedOver) {
  const auto gone = bar_mesh();
  wear("armor/leather_head_m", gone);
  // The worn part still has its handle, but the store holds nothing for it, so the system must
  // cope with a failed lookup.
  meshes().remove(gone);
  tweaks().tweaks["armor/leather_head_m"] = tweak(1, glm::vec3(1), {}, {});
  app.update();
  EXPECT_TRUE(world().resource<ArmorOriginals>()->meshes.empty());
  EXPECT_TRUE(world().resource<ArmorApplied>()->meshes.empty());
}

}  // namespace
}  // namespace client
