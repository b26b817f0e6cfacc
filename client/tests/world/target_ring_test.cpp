/*
 * Checks the ring that marks the selected target, from its parts up to its whole life. Plain
 * functions come first: the two meshes, the colour for each kind and the strict parsing of ids.
 * RingTest then writes CurrentTarget, runs a frame and reads the ring's Transform, Visibility and
 * materials; the ring exists only once spawn_target_ring has run in the first frame. The last test
 * takes TargetRingPlugin through state changes and counts meshes and materials, to show that each
 * entry builds its own and leaving releases them.
 */
#include <gtest/gtest.h>

#include "client/world/target_ring.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/render/components.hpp"
#include "quorvel/island.hpp"
#include "support/actor_fixture.hpp"

namespace client {
namespace {

using quorvel::TargetType;

TEST(RingMeshTest, FanAndBandFaceUp) {
  struct Case {
    const char* name;
    engine::Mesh mesh;
    std::size_t vertices;
    std::size_t triangles;
  };
  // Both go round in 48 steps and store the point at the seam twice. The disc is a centre and 49
  // edge points with one triangle a step; the rim is 49 pairs of an inner and an outer point with
  // two triangles a step.
  const Case cases[] = {{"disc", ring_disc_mesh(), 50, 48}, {"rim", ring_rim_mesh(), 98, 96}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto& p = k.mesh.positions();
    ASSERT_EQ(p.size(), k.vertices);
    ASSERT_EQ(k.mesh.indices().size(), 3 * k.triangles);
    EXPECT_TRUE(k.mesh.valid_triangles());
    for (const glm::vec3& n : k.mesh.normals()) EXPECT_EQ(n, glm::vec3(0, 1, 0));
    for (const glm::vec3& v : p) EXPECT_EQ(v.y, 0.0f);
    const auto& idx = k.mesh.indices();
    for (std::size_t t = 0; t < idx.size(); t += 3) {
      // Uses the winding as stored, so a triangle that faces down gives a negative y and one
      // without area gives 0; both fail.
      const glm::vec3 n = glm::cross(p[idx[t + 1]] - p[idx[t]], p[idx[t + 2]] - p[idx[t]]);
      EXPECT_GT(n.y, 0.0f) << "triangle " << t / 3;
    }
  }
  const engine::Mesh rim = ring_rim_mesh();
  EXPECT_NEAR(glm::length(rim.positions()[0]), RING_INNER, 1e-6f);
  EXPECT_NEAR(glm::length(rim.positions()[1]), RING_OUTER, 1e-6f);
  // Points come as inner and outer pairs, so index 96 is the inner point of the 49th pair and must
  // lie on that of the first.
  EXPECT_NEAR(glm::length(rim.positions()[96] - rim.positions()[0]), 0.0f, 1e-5f)
      << "closed circle";
}

TEST(RingTextTest, ColoursAndIds) {
  EXPECT_EQ(ring_color(TargetType::Mob), engine::Color::srgb(1.0f, 0.22f, 0.12f));
  EXPECT_EQ(ring_color(TargetType::Node), engine::Color::srgb(0.3f, 0.9f, 0.3f));
  EXPECT_EQ(ring_color(TargetType::Corpse), engine::Color::srgb(1.0f, 0.78f, 0.2f));
  EXPECT_EQ(ring_color(TargetType::Player), engine::Color::srgb(0.3f, 0.55f, 1.0f));
  EXPECT_EQ(ring_color(TargetType::Npc), ring_color(TargetType::Player));
  // No target means no colour, so a caller has to check the result before using it.
  EXPECT_FALSE(ring_color(TargetType::None));

  using Node = std::optional<std::pair<std::int32_t, std::int32_t>>;
  // The whole text must be two numbers with one comma, each with at most one sign. The last two
  // rows pin the range: 2147483648 is one too many for 32 bits, but its negative fits, so the sign
  // has to count in the range check.
  const std::pair<const char*, Node> nodes[] = {
      {"12,34", std::pair{12, 34}},
      {"-3,7", std::pair{-3, 7}},
      {"+5,-6", std::pair{5, -6}},
      {"1,2,3", std::nullopt},
      {"1;2", std::nullopt},
      {",4", std::nullopt},
      {"4,", std::nullopt},
      {" 1,2", std::nullopt},
      {"+-1,2", std::nullopt},
      {"2147483648,0", std::nullopt},
      {"-2147483648,0", std::pair{INT32_MIN, 0}},
  };
  for (const auto& [text, want] : nodes) EXPECT_EQ(parse_node_id(text), want) << text;

  // A minus is refused rather than wrapped to a large id, and one above the largest 32-bit value
  // is refused rather than wrapped to 0.
  const std::pair<const char*, std::optional<std::uint32_t>> ids[] = {
      {"42", 42u},
      {"+7", 7u},
      {"-7", std::nullopt},
      {"7x", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
  };
  for (const auto& [text, want] : ids) EXPECT_EQ(parse_u32(text), want) << text;
}

class RingTest : public testing::ActorWorldTest {
 protected:
  // The asset stores and both target resources go in before the first frame, because that frame
  // already runs the spawning and the updating system.
  void SetUp() override {
    ActorWorldTest::SetUp();
    world().insert_resource(engine::Assets<engine::Mesh>{});
    world().insert_resource(engine::Assets<engine::StandardMaterial>{});
    world().insert_resource(CurrentTarget{});
    world().insert_resource(DepletedNodes{});
    app.add_systems(engine::Update, engine::system(update_target_ring));
    // The ring as entering the world spawns it.
    auto& w = world();
    app.add_systems(engine::Startup, engine::system(spawn_target_ring));
    // Runs the startup system. The ring can only be looked up after this, and the tests rely on
    // the entity stored here.
    frame();
    for (auto [e, r] : w.query<engine::Entity, const TargetRing&>()) {
      (void)r;
      ring = e;
    }
  }
  // Replaces the whole selection and runs a frame, so the ring has already reacted when this
  // returns.
  void select(TargetType type, std::string id) {
    *world().resource_mut<CurrentTarget>() = CurrentTarget{type, std::move(id)};
    frame();
  }
  // Reads the ring's own setting, so Inherited counts as shown too.
  bool shown() { return *world().get<engine::Visibility>(ring) != engine::Visibility::Hidden; }
  glm::vec3 place() { return world().get<engine::Transform>(ring)->translation; }
  // Goes through RingMats to the stored material on each call, so it sees the colour as the last
  // frame left it.
  engine::Color edge() {
    const auto& mats = *world().resource<RingMats>();
    return world().resource<engine::Assets<engine::StandardMaterial>>()->get(mats.edge)->base_color;
  }
  engine::Color fill() {
    const auto& mats = *world().resource<RingMats>();
    return world().resource<engine::Assets<engine::StandardMaterial>>()->get(mats.fill)->base_color;
  }
  engine::Entity ring;
};

TEST_F(RingTest, SpawnsHiddenWithTwoUnshadowedChildren) {
  EXPECT_FALSE(shown());
  const auto* kids = world().get<engine::Children>(ring);
  ASSERT_NE(kids, nullptr);
  ASSERT_EQ(kids->size(), 2u);
  // Checked on the children, since the marker sits on them and not just on the ring entity.
  for (engine::Entity k : *kids) EXPECT_TRUE(world().has<engine::NotShadowCaster>(k));
  const auto& mats = *world().resource<RingMats>();
  const auto* m = world().resource<engine::Assets<engine::StandardMaterial>>()->get(mats.fill);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->unlit);
  EXPECT_EQ(m->alpha_mode, engine::AlphaMode::blend());
  EXPECT_EQ(m->cull_mode, engine::CullMode::None);
  EXPECT_FLOAT_EQ(m->base_color.a, RING_FILL_ALPHA);
}

TEST_F(RingTest, FollowsTheTargetByKind) {
  // The mob and the corpse share the number 5 but stand 2 apart, so a lookup by number alone would
  // put the ring in the wrong place.
  world().spawn(EntityId{EntityId::Mob{5}}, RenderTarget{{150.0f, 9.0f, 480.0f}});
  world().spawn(EntityId{EntityId::Corpse{5}}, RenderTarget{{152.0f, 9.0f, 480.0f}});
  world().spawn(EntityId{EntityId::Npc{"smith"}}, RenderTarget{{154.0f, 9.0f, 481.0f}});
  const auto player =
      world().spawn(EntityId{EntityId::Player{"ann:hero"}}, RenderTarget{{156.0f, 9.0f, 482.0f}});

  struct Case {
    TargetType type;
    const char* id;
    glm::vec2 at;
  };
  // Nodes need no entity: the place is the middle of the tile named by the id, so "-3,7" gives
  // (-2.5, 7.5). The "+5" row shows that ids are compared as numbers, not as text.
  const Case cases[] = {
      {TargetType::Mob, "5", {150.0f, 480.0f}},
      {TargetType::Corpse, "+5", {152.0f, 480.0f}},
      {TargetType::Npc, "smith", {154.0f, 481.0f}},
      {TargetType::Player, "ann:hero", {156.0f, 482.0f}},
      {TargetType::Node, "-3,7", {-2.5f, 7.5f}},
      {TargetType::Node, "160,480", {160.5f, 480.5f}},
  };
  for (const Case& k : cases) {
    select(k.type, k.id);
    SCOPED_TRACE(k.id);
    ASSERT_TRUE(shown());
    // The height comes from the ground below plus RING_LIFT; the 9.0 in the actors' targets must
    // not show up here.
    EXPECT_EQ(place(),
              glm::vec3(k.at.x, quorvel::ground_height(k.at.x, k.at.y) + RING_LIFT, k.at.y));
    // Edge and fill share the kind's colour and differ only in alpha. Both are checked for each
    // row, since the same two materials are recoloured as the selection changes.
    engine::Color c = *ring_color(k.type);
    EXPECT_EQ(edge(), c);
    c.a = RING_FILL_ALPHA;
    EXPECT_EQ(fill(), c);
  }

  // Hidden, but still selected, when the id does not parse or the actor is gone.
  for (const Case& k : {Case{TargetType::Mob, "five", {}}, Case{TargetType::Mob, "6", {}},
                        Case{TargetType::Npc, "SMITH", {}}, Case{TargetType::Node, "1;2", {}},
                        Case{TargetType::None, "", {}}}) {
    select(k.type, k.id);
    EXPECT_FALSE(shown()) << k.id;
    // Hiding must leave the selection alone, or the ring could not come back when the target does.
    EXPECT_EQ(world().resource<CurrentTarget>()->target_id, k.id);
  }
  select(TargetType::Player, "ann:hero");
  EXPECT_TRUE(shown());
  world().despawn(player);
  frame();
  EXPECT_FALSE(shown());
  EXPECT_EQ(world().resource<CurrentTarget>()->target_type, TargetType::Player);
  // This is a new entity with the same EntityId, so the target has to be found by id again and not
  // through a remembered entity.
  world().spawn(EntityId{EntityId::Player{"ann:hero"}}, RenderTarget{{156.0f, 9.0f, 482.0f}});
  frame();
  EXPECT_TRUE(shown()) << "back when the character returns";
}

TEST_F(RingTest, ADepletedNodeIsDroppedSilently) {
  select(TargetType::Node, "12,34");
  EXPECT_TRUE(shown());
  // The pair is the tile that the id "12,34" parses to, which is how the selection and the
  // depleted set meet.
  world().resource_mut<DepletedNodes>()->tiles.insert({12, 34});
  frame();
  // Unlike an actor that is gone, a depleted node clears the selection itself, both type and id.
  EXPECT_EQ(world().resource<CurrentTarget>()->target_type, TargetType::None);
  EXPECT_EQ(world().resource<CurrentTarget>()->target_id, "");
  EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace client

namespace client {
namespace {

TEST(RingPluginTest, EachEntryMakesOneRingWithFreshAssetsThatGoOnLeaving) {
  engine::App app;
  app.init_state<AppState>(AppState::Intro);
  engine::init_asset<engine::Mesh>(app);
  engine::init_asset<engine::StandardMaterial>(app);
  app.insert_resource(CurrentTarget{});
  app.insert_resource(DepletedNodes{});
  app.add_plugin(TargetRingPlugin{});
  auto& w = app.world();
  // Setting the next state only asks for the change; the update that follows carries it out, so
  // the checks after a call see the new state.
  auto go = [&](AppState s) {
    w.resource_mut<engine::NextState<AppState>>()->set(s);
    app.update();
  };
  go(AppState::Game);
  // Noted before leaving, to be compared with the material made on the second entry.
  const engine::AssetId first_edge = w.resource<RingMats>()->edge.id();
  EXPECT_EQ(w.resource<engine::Assets<engine::StandardMaterial>>()->size(), 2u);
  EXPECT_EQ(w.resource<engine::Assets<engine::Mesh>>()->size(), 2u);
  // Leaving the world despawns the ring with every other scene entity.
  for (auto [e, r] : w.query<engine::Entity, const TargetRing&>()) {
    (void)r;
    w.despawn(e);
  }
  go(AppState::Intro);
  // One more update after the change of state, so that the released meshes and materials have left
  // their stores before they are counted.
  app.update();
  EXPECT_EQ(w.resource<engine::Assets<engine::Mesh>>()->size(), 0u) << "the meshes went";
  EXPECT_EQ(w.resource<engine::Assets<engine::StandardMaterial>>()->size(), 0u)
      << "the materials went";
  go(AppState::Game);
  app.update();
  // Several updates have run in the game state by now, so a ring made on each update rather than
  // on each entry would show up as more than one.
  EXPECT_EQ(w.query<const TargetRing&>().count(), 1u);
  EXPECT_NE(w.resource<RingMats>()->edge.id(), first_edge) << "fresh materials";
  // Assets left over from the first entry would make this 4.
  EXPECT_EQ(w.resource<engine::Assets<engine::StandardMaterial>>()->size(), 2u)
      << "the old ones are gone";
  EXPECT_EQ(w.resource<engine::Assets<engine::Mesh>>()->size(), 2u);
}

}  // namespace
}  // namespace client
