/*
 * Checks how a world snapshot becomes engine entities. Tests built on SyncTest edit the snapshot
 * kept in the world, run a frame so that sync_entities applies it, then look an actor up by its
 * EntityId and read its components. One world lives through a test, so later steps act on entities
 * that earlier steps spawned. For players and monsters the target components follow the snapshot,
 * while the engine Transform stays at its spawn place unless a test moves it by hand, and some
 * tests lean on that gap.
 */
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_set>

#include <gtest/gtest.h>

#include "client/world/actors.hpp"
#include "client/world/scene.hpp"
#include "client/world/smoothing.hpp"
#include "engine/gltf/scene.hpp"
#include "quorvel/island.hpp"
#include "support/actor_fixture.hpp"

namespace client {
namespace {

using quorvel::HouseFacing;
using quorvel::HouseKind;
using quorvel::MobKind;
using testing::ActorWorldTest;

constexpr float PI = std::numbers::pi_v<float>;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Puts sync_entities into the Update schedule with no smoothing system beside it, so a frame
// changes an actor's target but does not carry its drawn place there.
class SyncTest : public ActorWorldTest {
 protected:
  void SetUp() override {
    ActorWorldTest::SetUp();
    app.add_systems(engine::Update, engine::system(sync_entities));
  }
};

TEST(EntityIdTest, EqualityAndHashCoverKindAndPayload) {
  // Both carry number 7 on purpose: a corpse can bear the id of the monster that died, as in the
  // tumble test with 9, so the kind has to take part in equality and in the hash.
  const EntityId mob{EntityId::Mob{7}}, corpse{EntityId::Corpse{7}};
  EXPECT_NE(mob, corpse);
  EXPECT_NE(EntityIdHash{}(mob), EntityIdHash{}(corpse));
  EXPECT_EQ(EntityId{EntityId::Player{"a:b"}}, EntityId{EntityId::Player{"a:b"}});
  EXPECT_NE(EntityId{EntityId::Player{"a:b"}}, EntityId{EntityId::Npc{"a:b"}});
  EXPECT_NE((EntityId{EntityId::House{1, 2}}), (EntityId{EntityId::Node{1, 2}}));
  EXPECT_NE((EntityId{EntityId::House{1, 2}}), (EntityId{EntityId::House{2, 1}}));
  std::unordered_set<EntityId, EntityIdHash> set{mob, corpse, EntityId{EntityId::Chest{}}};
  EXPECT_TRUE(set.contains(EntityId{EntityId::Mob{7}}));
  EXPECT_FALSE(set.contains(EntityId{EntityId::Mob{8}}));
}

TEST(SyncScratchTest, FindsEveryKeyAfterGrowing) {
  SyncScratch map;
  // Started at 2 and then given 600 distinct keys, so the table has to grow while entries are
  // already in it.
  map.reset(2);
  // The strings are all made before the first key is built and stay put until the end, so a key
  // that merely views its text remains valid. Growing this vector between inserts could move them.
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) texts.push_back("p" + std::to_string(i));
  for (std::uint32_t i = 0; i < 300; ++i) {
    map.put(key_of(EntityId{EntityId::Mob{i}})).seen = true;
    map.put(EntityIdKey{id_kind<EntityId::Player>, texts[i], 0, 0}).seen = true;
  }
  for (std::uint32_t i = 0; i < 300; ++i) {
    ASSERT_NE(map.find(key_of(EntityId{EntityId::Mob{i}})), nullptr) << i;
    ASSERT_NE(map.find(EntityIdKey{id_kind<EntityId::Player>, texts[i], 0, 0}), nullptr) << i;
  }
  EXPECT_EQ(map.find(key_of(EntityId{EntityId::Corpse{5}})), nullptr);
  map.reset(4);
  EXPECT_EQ(map.find(key_of(EntityId{EntityId::Mob{5}})), nullptr)
      << "a reset forgets the last run";
}

TEST(NpcDressingTest, KnownAndUnknownIdentifiers) {
  const NpcDressing studded = npc_dressing("vendor_studded");
  EXPECT_EQ(studded.look.body, "f");
  EXPECT_EQ(studded.look.hair, "hair_buzzed_f");
  EXPECT_EQ(studded.look.beard, "");
  EXPECT_EQ(studded.look.skin, (std::array<float, 3>{1.05f, 0.90f, 0.72f}));
  EXPECT_EQ(studded.parts,
            (std::vector<std::string>{"outfits/female_ranger_body", "outfits/female_ranger_arms",
                                      "outfits/female_ranger_legs", "outfits/female_ranger_feet",
                                      "outfits/female_ranger_acc", "outfits/female_ranger_head"}));
  const NpcDressing orsvane = npc_dressing("orsvane");
  EXPECT_EQ(orsvane.look.beard, "beard");
  EXPECT_EQ(orsvane.parts.size(), 4u);

  // The lookup is exact, letter case included: "Vendor_studded" misses the entry that
  // "vendor_studded" finds and gets the same fallback as "smith", a male body in four peasant
  // parts with hair colour 1, 1, 1.
  for (const char* other : {"smith", "Vendor_studded", ""}) {
    const NpcDressing d = npc_dressing(other);
    EXPECT_EQ(d.look.body, "m") << other;
    EXPECT_EQ(d.look.hair, "hair_simple_parted") << other;
    EXPECT_EQ(d.look.hair_color, (std::array<float, 3>{1.0f, 1.0f, 1.0f})) << other;
    EXPECT_EQ(d.parts,
              (std::vector<std::string>{"outfits/male_peasant_body", "outfits/male_peasant_arms",
                                        "outfits/male_peasant_legs", "outfits/male_peasant_feet"}))
        << other;
  }
}

TEST_F(SyncTest, NothingHappensWithoutAssetsOrSnapshot) {
  snap().mobs[1] = mob(1, 150.0f, 490.0f);
  // The mob stays in the snapshot from here on, and one precondition is missing per frame: first
  // the received flag, then the assets. Once both are there it spawns, so a skipped frame loses
  // nothing.
  world().resource_mut<WorldState>()->received = false;
  frame();
  EXPECT_FALSE(find(EntityId{EntityId::Mob{1}}));
  world().resource_mut<WorldState>()->received = true;
  world().remove_resource<WorldAssets>();
  frame();
  EXPECT_FALSE(find(EntityId{EntityId::Mob{1}}));
  world().insert_resource(testing::fake_world_assets());
  frame();
  EXPECT_TRUE(find(EntityId{EntityId::Mob{1}}));
}

TEST_F(SyncTest, SpawnsEachKindWithItsParts) {
  auto c = character(150.0f, 490.0f, "Rogue");
  c.look.body = "f";
  c.seated = true;
  c.facing = 1.0f;
  snap().characters["ann:hero"] = c;
  snap().characters["bob:other"] = character(151.0f, 490.0f);
  snap().mobs[3] = mob(3, 152.0f, 491.0f, MobKind::Orc);
  snap().npcs["vendor_chain"] =
      quorvel::NpcSnapshot{"vendor_chain", "Chain", 1, {153.0f, 492.0f}, 0.5f, true};
  frame();

  const EntityId me{EntityId::Player{"ann:hero"}};
  const auto me_e = find(me);
  ASSERT_TRUE(me_e);
  const auto [body, clips] = assets().hero_for("Rogue", "f");
  EXPECT_EQ(get<engine::SceneRoot>(me).scene, body);
  EXPECT_EQ(get<AnimClips>(me).clips, clips);
  EXPECT_FLOAT_EQ(get<engine::Transform>(me).scale.x, PLAYER_SCALE);
  EXPECT_EQ(get<RenderTarget>(me).pos,
            glm::vec3(150.0f, quorvel::ground_height(150.0f, 490.0f), 490.0f));
  EXPECT_FLOAT_EQ(get<YawTarget>(me).yaw, 1.0f);
  EXPECT_TRUE(get<Seated>(me).seated);
  EXPECT_TRUE(get<Moving>(me).running) << "a new actor starts running";
  EXPECT_EQ(get<Look>(me).body, "f");
  EXPECT_TRUE(world().has<LocalPlayer>(*me_e));
  EXPECT_TRUE(world().has<GearAttach>(*me_e));
  EXPECT_TRUE(world().has<GameEntity>(*me_e));
  EXPECT_FALSE(world().has<LocalPlayer>(*find(EntityId{EntityId::Player{"bob:other"}})));

  const EntityId orc{EntityId::Mob{3}};
  const auto orc_e = find(orc);
  ASSERT_TRUE(orc_e);
  const MobClips& mc = assets().mob_clips[static_cast<std::size_t>(MobKind::Orc)];
  EXPECT_EQ(get<engine::SceneRoot>(orc).scene, assets().mob_scene_for(MobKind::Orc));
  // A monster has three clips for eight slots: mc[0] fills the first two, mc[1] the third and
  // mc[2] the next two. The last three stay empty handles, and build_anim_graph supplies fallbacks
  // for them.
  EXPECT_EQ(get<AnimClips>(orc).clips, (HeroClips{mc[0], mc[0], mc[1], mc[2], mc[2], {}, {}, {}}));
  EXPECT_FLOAT_EQ(get<engine::Transform>(orc).scale.x, MOB_SCALE);
  EXPECT_FALSE(world().has<Seated>(*orc_e));
  EXPECT_FALSE(world().has<GearAttach>(*orc_e));
  EXPECT_FALSE(world().has<Look>(*orc_e));

  const EntityId npc{EntityId::Npc{"vendor_chain"}};
  const auto npc_e = find(npc);
  ASSERT_TRUE(npc_e);
  EXPECT_EQ(get<engine::SceneRoot>(npc).scene, assets().hero_for("Priest", "m").first);
  EXPECT_EQ(get<WearSet>(npc).stems.size(), 6u);
  EXPECT_EQ(get<Look>(npc).hair, "hair_long");
  EXPECT_TRUE(world().has<GearAttach>(*npc_e));
  EXPECT_FALSE(world().has<Seated>(*npc_e));
  EXPECT_FLOAT_EQ(get<engine::Transform>(npc).scale.x, PLAYER_SCALE);

  // Everything animated waits out of sight until it is dressed and posed.
  for (const auto e : {*me_e, *orc_e, *npc_e}) {
    EXPECT_TRUE(world().has<Unrevealed>(e));
    EXPECT_EQ(*world().get<engine::Visibility>(e), engine::Visibility::Hidden);
  }
}

TEST_F(SyncTest, LocalPlayerNeedsTheExactKey) {
  snap().characters["Ann:Hero"] = character(150.0f, 490.0f);
  frame();
  EXPECT_EQ(world().query<const LocalPlayer&>().count(), 0u);
  engine::Query<const EntityId&, const RenderTarget&> q =
      world().query<const EntityId&, const RenderTarget&>();
  EXPECT_FALSE(local_pos(*world().resource<Session>(), q));
}

TEST_F(SyncTest, UpdatesExistingActorsAndDespawnsTheMissing) {
  snap().characters["ann:hero"] = character(150.0f, 490.0f);
  snap().mobs[1] = mob(1, 150.0f, 480.0f);
  snap().houses.push_back({10, 20, HouseKind::House, HouseFacing::South, "", ""});
  frame();
  const auto me = find(EntityId{EntityId::Player{"ann:hero"}});
  ASSERT_TRUE(me);

  auto& c = snap().characters["ann:hero"];
  c.position = {151.0f, 490.0f};
  c.facing = 2.0f;
  c.seated = true;
  c.running = false;
  c.class_name = "Priest";  // an existing actor keeps its model
  frame();
  EXPECT_EQ(find(EntityId{EntityId::Player{"ann:hero"}}), me) << "updated in place, not respawned";
  const EntityId me_id{EntityId::Player{"ann:hero"}};
  EXPECT_FLOAT_EQ(get<RenderTarget>(me_id).pos.x, 151.0f);
  EXPECT_FLOAT_EQ(get<YawTarget>(me_id).yaw, 2.0f);
  EXPECT_TRUE(get<Seated>(me_id).seated);
  EXPECT_FALSE(get<Moving>(me_id).running);
  EXPECT_EQ(get<engine::SceneRoot>(me_id).scene, assets().hero_for("Warrior", "m").first);

  // The same snapshot applied again keeps everything; an empty one clears the world.
  frame();
  EXPECT_EQ(world().query<const EntityId&>().count(), 3u);
  // WorldState's received flag stays true, so this counts as a real snapshot with nobody in it
  // rather than as no news, and each id it lacks is despawned.
  snap() = quorvel::WorldSnapshot{};
  frame();
  EXPECT_EQ(world().query<const EntityId&>().count(), 0u);
}

TEST_F(SyncTest, MovingHoldsThenFollowsTheDrawnActor) {
  snap().mobs[1] = mob(1, 150.0f, 480.0f);
  frame();
  const EntityId id{EntityId::Mob{1}};
  const auto e = *find(id);
  EXPECT_FALSE(get<Moving>(id).moving);

  snap().mobs[1].position = {151.0f, 480.0f};
  frame(0.05f);
  EXPECT_TRUE(get<Moving>(id).moving);
  EXPECT_FLOAT_EQ(get<Moving>(id).timer, 0.0f);

  // Target stays put; the drawn actor has not moved (no smoothing here): moving after 0.18 s too.
  for (int i = 0; i < 5; ++i) frame(0.05f);
  EXPECT_GT(get<Moving>(id).timer, MOVING_HOLD_SECS);
  EXPECT_TRUE(get<Moving>(id).moving) << "the drawn actor still lags";
  // Within sqrt(0.004) of the target it stops.
  world().get_mut<engine::Transform>(e)->translation =
      get<RenderTarget>(id).pos + glm::vec3(0.06f, 0.0f, 0.0f);
  // An offset of 0.06 gives a squared distance of 0.0036, just under 0.004, and the hold has run
  // out too, so both reasons to keep moving are gone.
  frame(0.05f);
  EXPECT_FALSE(get<Moving>(id).moving);
  // Fresh after a change, it holds for 0.18 s even when caught up.
  snap().mobs[1].position = {151.5f, 480.0f};
  frame(0.05f);
  world().get_mut<engine::Transform>(e)->translation = get<RenderTarget>(id).pos;
  // The timer went back to 0 when the target changed, so it is 0.05 s now and the hold still wins
  // although the distance is 0. Three more frames make it 0.20 s, which is past 0.18.
  frame(0.05f);
  EXPECT_TRUE(get<Moving>(id).moving);
  for (int i = 0; i < 3; ++i) frame(0.05f);
  EXPECT_FALSE(get<Moving>(id).moving);
  EXPECT_TRUE(get<Moving>(id).running) << "monsters keep running";
}

TEST_F(SyncTest, CorpseTumblesOnlyWhereAMonsterJustVanished) {
  struct Case {
    const char* name;
    float offset;       // corpse distance from the monster's drawn place
    bool left_earlier;  // the monster left a frame before the corpse came
    bool tumbles;
  };
  // The rows fix a strict limit of 3 units, since 3.0 itself gives no tumble, and tie the tumble
  // to a monster that leaves in the very snapshot that brings the corpse.
  const Case cases[] = {
      {"2.9 units, same snapshot", 2.9f, false, true},
      {"3.0 units, same snapshot", 3.0f, false, false},
      {"2.9 units, monster gone earlier", 2.9f, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    snap() = quorvel::WorldSnapshot{};
    // This frame despawns the previous case's corpse. Without it corpse 9 would still exist, and
    // since corpses do not change after spawning, the next case would read the old outcome.
    frame();
    snap().mobs[9] = mob(9, 150.0f, 480.0f);
    frame();
    const auto m = find(EntityId{EntityId::Mob{9}});
    ASSERT_TRUE(m);
    // Taken as a copy, because the mob and its Transform are gone once the snapshot without it is
    // applied.
    const glm::vec3 shown = world().get<engine::Transform>(*m)->translation;
    snap().mobs.erase(9);
    if (k.left_earlier) frame();
    // Along x only, so the ground height difference does not change the distance much: the
    // corpse is placed so that the 3D distance is exactly the offset.
    quorvel::CorpseSnapshot corpse;
    corpse.id = 9;
    float x = shown.x + k.offset;
    // The distance is 3D but x also decides the height, so x is refined in rounds. With an offset
    // of 2.9 and a height difference of 0.5, the step along x is sqrt(8.41 - 0.25), about 2.857,
    // and the next round uses the height found there. The max keeps the root's argument from going
    // negative on steep ground.
    for (int i = 0; i < 20; ++i) {
      const float dy = quorvel::ground_height(x, shown.z) - shown.y;
      x = shown.x + std::sqrt(std::max(0.0f, k.offset * k.offset - dy * dy));
    }
    corpse.position = {x, shown.z};
    snap().corpses[9] = corpse;
    frame();
    const EntityId cid{EntityId::Corpse{9}};
    ASSERT_TRUE(find(cid));
    EXPECT_EQ(world().has<CorpseTumble>(*find(cid)), k.tumbles);
    EXPECT_FALSE(find(EntityId{EntityId::Mob{9}}));
  }
}

TEST_F(SyncTest, CorpsesFaceByIdAndNeverChange) {
  // Starting at 4 shows that the heading wraps after four quarter turns: id 4 expects 0 rather
  // than 2 pi, and id 7 expects 3 pi / 2.
  for (std::uint32_t id = 4; id <= 7; ++id) {
    quorvel::CorpseSnapshot c;
    c.id = id;
    c.position = {150.0f + static_cast<float>(id), 480.0f};
    snap().corpses[id] = c;
  }
  frame();
  for (std::uint32_t id = 4; id <= 7; ++id) {
    const EntityId cid{EntityId::Corpse{id}};
    const float yaw = static_cast<float>(id - 4) * PI / 2.0f;
    EXPECT_FLOAT_EQ(get<YawTarget>(cid).yaw, yaw) << id;
    const auto& t = get<engine::Transform>(cid);
    // Lying flat: the model's up axis points along its own -Z, turned by the heading.
    const glm::vec3 up = t.rotation * glm::vec3(0, 1, 0);
    const glm::vec3 expected = yaw_rotation(yaw) * glm::vec3(0, 0, -1);
    // Comparing a rotated axis avoids comparing quaternions, where q and -q are the same rotation
    // but compare as unequal.
    EXPECT_NEAR(glm::length(up - expected), 0.0f, 1e-5f) << id;
    EXPECT_FLOAT_EQ(t.scale.x, CORPSE_SCALE);
    EXPECT_FLOAT_EQ(get<CorpseGround>(cid).height, quorvel::ground_height(150.0f + id, 480.0f));
    EXPECT_FALSE(world().has<Moving>(*find(cid)));
  }
  const glm::vec3 before = get<RenderTarget>(EntityId{EntityId::Corpse{4}}).pos;
  snap().corpses[4].position = {100.0f, 400.0f};
  snap().corpses[4].kind = MobKind::Lich;
  frame();
  EXPECT_EQ(get<RenderTarget>(EntityId{EntityId::Corpse{4}}).pos, before);
}

TEST_F(SyncTest, HousesStandCentredOnTheirFootprint) {
  struct Case {
    HouseKind kind;
    HouseFacing facing;
    glm::vec2 centre;
    float yaw;
  };
  // The centre lies half a footprint away from the corner (10, 20). A chapel facing south is
  // centred on (12, 23), so it covers 4 by 6; facing east the sides swap to 6 by 4 and the centre
  // moves to (13, 22). A house facing south covers 2 by 3, and a tavern turned east 4 by 7.
  const Case cases[] = {
      {HouseKind::Chapel, HouseFacing::South, {12.0f, 23.0f}, 0.0f},
      {HouseKind::Chapel, HouseFacing::East, {13.0f, 22.0f}, PI / 2.0f},
      {HouseKind::House, HouseFacing::South, {11.0f, 21.5f}, 0.0f},
      {HouseKind::Tavern, HouseFacing::East, {12.0f, 23.5f}, PI / 2.0f},
  };
  for (const Case& k : cases) {
    snap().houses = {quorvel::HouseSnapshot{10, 20, k.kind, k.facing, "", ""}};
    frame();
    const EntityId id{EntityId::House{10, 20}};
    ASSERT_TRUE(find(id));
    const glm::vec3 at = get<RenderTarget>(id).pos;
    EXPECT_FLOAT_EQ(at.x, k.centre.x);
    EXPECT_FLOAT_EQ(at.z, k.centre.y);
    EXPECT_FLOAT_EQ(at.y, quorvel::ground_height(k.centre.x, k.centre.y));
    EXPECT_FLOAT_EQ(get<YawTarget>(id).yaw, k.yaw);
    const SceneHandle scene = k.kind == HouseKind::Chapel  ? assets().chapel_scene
                              : k.kind == HouseKind::House ? assets().house_scene
                                                           : assets().tavern_scene;
    EXPECT_EQ(get<engine::SceneRoot>(id).scene, scene);
    // Every case uses the same id (10, 20), and a standing house ignores changes, so the old one
    // has to be despawned before the next kind is tried.
    snap().houses.clear();
    frame();
    EXPECT_FALSE(find(id));
  }
  // A changed record keeps the house as it stands; twin records give one house.
  snap().houses = {quorvel::HouseSnapshot{10, 20, HouseKind::House, HouseFacing::South, "", ""},
                   quorvel::HouseSnapshot{10, 20, HouseKind::House, HouseFacing::South, "", ""}};
  frame();
  // A house id is made of its corner alone, so this record with another kind and facing still
  // means the standing house, which keeps its scene.
  snap().houses = {quorvel::HouseSnapshot{10, 20, HouseKind::Tavern, HouseFacing::East, "", ""}};
  frame();
  EXPECT_EQ(find_all(EntityId{EntityId::House{10, 20}}).size(), 1u);
  EXPECT_EQ(get<engine::SceneRoot>(EntityId{EntityId::House{10, 20}}).scene, assets().house_scene);
}

TEST_F(SyncTest, NothingStandsWhereTheSceneHasNoGround) {
  // Beyond the map and the water around it, huge or not a number: no actor stands there.
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  // Two entries miss by little: -12.5 and 589 lie just past the limits -12 and 588 that the last
  // step accepts. The others are not finite or lie far away.
  const quorvel::Vec2 nowhere[] = {{NaN, 480.0f},    {1e30f, 1e30f}, {-12.5f, 480.0f},
                                   {150.0f, 589.0f}, {INF, 480.0f},  {150.0f, -INF}};
  std::uint32_t id = 1;
  for (const quorvel::Vec2 p : nowhere) {
    snap().mobs[id] = mob(id, p.x, p.y);
    quorvel::CorpseSnapshot c;
    c.id = id;
    c.position = p;
    snap().corpses[id] = c;
    ++id;
  }
  // The first two corners sit at the ends of the int32 range, where adding a footprint to the
  // larger one in 32 bits would overflow. The smallest value is written -big - 1 because its
  // positive counterpart does not fit.
  snap().houses = {
      quorvel::HouseSnapshot{big, big, HouseKind::Tavern, HouseFacing::South, "", ""},
      quorvel::HouseSnapshot{-big - 1, -big - 1, HouseKind::Tavern, HouseFacing::East, "", ""},
      quorvel::HouseSnapshot{340, 100, HouseKind::House, HouseFacing::South, "", ""}};
  frame();
  EXPECT_EQ(world().query<const EntityId&>().count(), 0u);

  // The edge of the water still counts.
  snap().mobs[99] = mob(99, -12.0f, 588.0f);
  frame();
  const glm::vec3 at = get<RenderTarget>(EntityId{EntityId::Mob{99}}).pos;
  EXPECT_FLOAT_EQ(at.y, quorvel::ground_height(-12.0f, 588.0f));
}

TEST_F(SyncTest, BrokenServerNumbersNeverStick) {
  // A first report that is not a place spawns nothing; a later good one does.
  snap().mobs[1] = mob(1, NaN, 480.0f);
  frame();
  EXPECT_FALSE(find(EntityId{EntityId::Mob{1}}));
  snap().mobs[1] = mob(1, 150.0f, 480.0f);
  snap().mobs[1].facing = 0.5f;
  frame();
  const EntityId id{EntityId::Mob{1}};
  ASSERT_TRUE(find(id));
  const glm::vec3 good = get<RenderTarget>(id).pos;

  struct Case {
    float x, z, facing;
  };
  // The cases run on one actor with no reset between them, so the last good values have to outlive
  // five bad reports in a row. 1e30 and -2e9 are finite, so a check for NaN and infinity alone
  // would let them through.
  for (const Case k : {Case{NaN, 480.0f, NaN}, Case{INF, 480.0f, INF}, Case{150.0f, -INF, -INF},
                       Case{1e30f, 1e30f, 0.5f}, Case{-2e9f, 480.0f, 0.5f}}) {
    snap().mobs[1].position = {k.x, k.z};
    snap().mobs[1].facing = k.facing;
    frame();
    ASSERT_TRUE(find(id)) << "still in the snapshot, still shown";
    EXPECT_EQ(get<RenderTarget>(id).pos, good);
    EXPECT_FLOAT_EQ(get<YawTarget>(id).yaw, 0.5f);
  }
  // A new actor with a broken heading faces 0.
  snap().mobs[2] = mob(2, 151.0f, 480.0f);
  snap().mobs[2].facing = NaN;
  frame();
  EXPECT_FLOAT_EQ(get<YawTarget>(EntityId{EntityId::Mob{2}}).yaw, 0.0f);
  const glm::quat r = get<engine::Transform>(EntityId{EntityId::Mob{2}}).rotation;
  EXPECT_TRUE(std::isfinite(r.w));
}

TEST_F(SyncTest, LocalPosIsTheTargetNotTheDrawnPlace) {
  engine::Query<const EntityId&, const RenderTarget&> q =
      world().query<const EntityId&, const RenderTarget&>();
  EXPECT_FALSE(local_pos(*world().resource<Session>(), q)) << "before the first snapshot";
  snap().characters["ann:hero"] = character(150.0f, 490.0f);
  snap().characters["bob:x"] = character(10.0f, 10.0f);
  frame();
  snap().characters["ann:hero"].position = {152.0f, 491.0f};
  frame();
  q = world().query<const EntityId&, const RenderTarget&>();
  const auto p = local_pos(*world().resource<Session>(), q);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->first, "ann:hero");
  // The result pairs the character key with a flat position, x and z of the target, without the
  // height.
  EXPECT_EQ(p->second, glm::vec2(152.0f, 491.0f));
  EXPECT_EQ(
      world().get<engine::Transform>(*find(EntityId{EntityId::Player{"ann:hero"}}))->translation.x,
      150.0f)
      << "nothing smoothed here, so the drawn place lags";
}

}  // namespace
}  // namespace client
