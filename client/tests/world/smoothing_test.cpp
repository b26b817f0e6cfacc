/*
 * Checks how drawn actors close in on where they should be. The first tests call the plain
 * functions with tabled numbers: ease_actor for place and heading, base_speed, the angle helpers
 * and tumble_angle. The fixtures then run the systems on a world: lerp_to_target and
 * corpse_tumble_system turn target components into a Transform, and corpse_ground_system sets a
 * corpse's height from the meshes below it. A test spawns entities, calls frame and reads the
 * Transform back, so components must be in place before the frame that is meant to see them.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "client/world/smoothing.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "support/actor_fixture.hpp"

namespace client {
namespace {

using testing::ActorWorldTest;

constexpr float PI = std::numbers::pi_v<float>;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float DEG = PI / 180.0f;

// Share of the remaining turn made in dt: 0 at dt 0, nearing 1 for long steps, so a heading does
// not pass its target. ease_actor takes the share ready made, which lets other tests pass 1.0 for
// a whole turn in one step.
float f_of(float dt) {
  return 1.0f - std::exp(-YAW_RATE * dt);
}

TEST(EaseTest, PositionSpeedsSnapAndCatchUp) {
  struct Case {
    const char* name;
    float lag;    // along x
    float speed;  // base speed
    float dt;
    float moved;  // expected distance moved
  };
  // Up to a lag of 2.5 the speed is the base plus 8 for each unit of lag over 0.5, capped at 2.5
  // times the base. At 2.4 behind that is 6 + 1.9 * 8 = 21.2, so the cap of 15 wins and 0.01 s
  // moves 0.15. A base of 0 makes the cap 0 as well, so only the jump can still move the actor.
  const Case cases[] = {
      {"beyond the snap distance: jump", 3.0f, 6.0f, 0.016f, 3.0f},
      {"2.4 behind: capped at 2.5 times", 2.4f, 6.0f, 0.01f, 2.5f * 6.0f * 0.01f},
      {"1.0 behind: min(15, 6 + 0.5*8) = 10", 1.0f, 6.0f, 0.01f, 10.0f * 0.01f},
      {"0.4 behind: base speed", 0.4f, 6.0f, 0.01f, 6.0f * 0.01f},
      {"never overshoots", 0.05f, 6.0f, 0.1f, 0.05f},
      {"dt 0 does not move", 1.0f, 6.0f, 0.0f, 0.0f},
      {"speed 0 holds", 2.4f, 0.0f, 0.1f, 0.0f},
      {"speed 0 still jumps beyond 2.5", 2.6f, 0.0f, 0.1f, 2.6f},
      {"at rest", 0.00005f, 6.0f, 0.1f, 0.0f},
  };
  for (const Case& k : cases) {
    // Starting away from the origin tells a returned place from a returned offset.
    const glm::vec3 shown{10.0f, 1.0f, 5.0f};
    const Eased e =
        ease_actor(shown, 0.0f, shown + glm::vec3(k.lag, 0, 0), 0.0f, k.speed, k.dt, f_of(k.dt));
    EXPECT_NEAR(e.translation.x - shown.x, k.moved, 1e-4f) << k.name;
    EXPECT_FLOAT_EQ(e.translation.z, shown.z) << k.name;
  }
}

TEST(EaseTest, BaseSpeedByKindAndRunFlag) {
  const EntityId player{EntityId::Player{"a:b"}}, mob{EntityId::Mob{1}}, npc{EntityId::Npc{"n"}};
  // The last flag picks between the two speeds passed in: 6 when running, 3 when walking.
  const Moving walking{0.0f, true, false}, running{0.0f, true, true};
  EXPECT_FLOAT_EQ(base_speed(player, &walking, 6.0f, 3.0f), 3.0f);
  EXPECT_FLOAT_EQ(base_speed(player, &running, 6.0f, 3.0f), 6.0f);
  EXPECT_FLOAT_EQ(base_speed(player, nullptr, 6.0f, 3.0f), 6.0f) << "no motion state: run speed";
  EXPECT_FLOAT_EQ(base_speed(npc, &running, 6.0f, 3.0f), 6.0f);
  EXPECT_FLOAT_EQ(base_speed(mob, &walking, 6.0f, 3.0f), MOB_SPEED) << "whatever the snapshot says";
  // A negative or non-finite speed in the slot being used becomes 0, which holds the actor where
  // it is until it lags far enough to jump.
  for (float bad : {-2.0f, NaN, INF, -INF}) {
    EXPECT_FLOAT_EQ(base_speed(player, &running, bad, 3.0f), 0.0f) << bad;
    EXPECT_FLOAT_EQ(base_speed(player, &walking, 6.0f, bad), 0.0f) << bad;
  }
}

TEST(EaseTest, HeadingTurnsTheShortWayAndSurvivesBadNumbers) {
  const glm::vec3 p{0.0f};
  // -179 to +179 goes through 180: the turn is -2 degrees, not +358.
  Eased e = ease_actor(p, -179.0f * DEG, p, 179.0f * DEG, 1.0f, 0.1f, 1.0f);
  // The turn is added to the old heading and the sum is not wrapped, so the result is -181
  // degrees, not 179. Compare headings by their wrapped difference.
  EXPECT_NEAR(e.yaw, -181.0f * DEG, 1e-4f);
  e = ease_actor(p, 0.5f, p, 1.5f, 1.0f, 0.0f, f_of(0.0f));
  EXPECT_FLOAT_EQ(e.yaw, 0.5f) << "dt 0 keeps the heading";
  e = ease_actor(p, 0.0f, p, 1.0f, 1.0f, 0.05f, f_of(0.05f));
  // 0.6 is YAW_RATE * 0.05, so this line also ties the rate to 12.
  EXPECT_NEAR(e.yaw, 1.0f - std::exp(-0.6f), 1e-5f);

  // Huge headings end quickly and land in range; broken ones neither stick nor spread.
  for (float target : {1.3e8f, -3.0e9f, 3.4e38f}) {
    e = ease_actor(p, 0.0f, p, target, 1.0f, 0.1f, 1.0f);
    EXPECT_TRUE(std::isfinite(e.yaw)) << target;
    // From heading 0 with a share of 1, the result is the wrapped difference itself, hence the
    // bound of PI.
    EXPECT_LE(std::abs(e.yaw), PI + 1e-5f) << target;
  }
  e = ease_actor(p, 0.3f, p, NaN, 1.0f, 0.1f, 1.0f);
  EXPECT_FLOAT_EQ(e.yaw, 0.3f) << "a broken target keeps the heading";
  // The share is only 0.5, yet the heading lands on the target at once: there is no valid start to
  // turn from. With both numbers broken, as in the next case, the heading falls back to 0.
  e = ease_actor(p, NaN, p, 0.7f, 1.0f, 0.1f, 0.5f);
  EXPECT_FLOAT_EQ(e.yaw, 0.7f) << "a broken heading resets to the target";
  e = ease_actor(p, INF, p, NaN, 1.0f, 0.1f, 0.5f);
  EXPECT_FLOAT_EQ(e.yaw, 0.0f);

  // A drawn place that is not a number jumps to the target.
  e = ease_actor(glm::vec3(NaN), 0.0f, glm::vec3(1.0f, 2.0f, 3.0f), 0.0f, 6.0f, 0.1f, 0.5f);
  // NaN fails an ordinary "greater than" test, so a lag check alone would not trigger this jump.
  // The target is taken over as it is, so exact equality holds.
  EXPECT_EQ(e.translation, glm::vec3(1.0f, 2.0f, 3.0f));
}

TEST(EaseTest, WrapAndYawExtraction) {
  EXPECT_FLOAT_EQ(wrap_angle(3.0f * PI / 2.0f), -PI / 2.0f);
  // -630 degrees needs two full turns added to reach 90, so correcting by a single turn would not
  // pass.
  EXPECT_NEAR(wrap_angle(-7.0f * PI / 2.0f), PI / 2.0f, 1e-5f);
  EXPECT_FLOAT_EQ(wrap_angle(0.25f), 0.25f);
  for (float yaw : {0.0f, 1.0f, -2.5f, 3.0f}) {
    EXPECT_NEAR(yaw_of(yaw_rotation(yaw)), yaw, 1e-5f) << yaw;
    // A tilt about X does not change the heading read back.
    const glm::quat tilted = yaw_rotation(yaw) * glm::angleAxis(0.4f, glm::vec3(1, 0, 0));
    // The product applies the tilt first and the yaw second. The tilt moves the Z axis only up or
    // down, so its direction on the ground is still the yaw.
    EXPECT_NEAR(yaw_of(tilted), yaw, 1e-5f) << yaw;
  }
}

TEST(TumbleTest, EasedAngle) {
  EXPECT_FLOAT_EQ(tumble_angle(0.0f), 0.0f);
  // Half the time gives 0.875 of the quarter turn (1 - 0.5 cubed): the fall starts fast and slows
  // towards the ground.
  EXPECT_NEAR(tumble_angle(0.5f), -78.75f * DEG, 1e-5f);
  EXPECT_FLOAT_EQ(tumble_angle(1.0f), -PI / 2.0f);
}

class SmoothingTest : public ActorWorldTest {
 protected:
  void SetUp() override {
    ActorWorldTest::SetUp();
    app.add_systems(engine::Update, engine::systems(lerp_to_target, corpse_tumble_system));
  }
  // Adds no Moving, which for a player means run speed; a test that wants walking inserts it
  // before the first frame.
  engine::Entity actor(EntityId id, glm::vec3 shown, glm::vec3 target, float yaw_target) {
    engine::Transform t = engine::Transform::from_translation(shown);
    t.rotation = glm::angleAxis(0.3f, glm::vec3(1, 0, 0));  // a tilt that the smoothing drops
    return world().spawn(std::move(id), t, RenderTarget{target}, YawTarget{yaw_target});
  }
};

TEST_F(SmoothingTest, MovesActorsButNotCorpses) {
  const auto walker = actor(EntityId{EntityId::Player{"a:b"}}, {0, 0, 0}, {1, 0, 0}, 1.0f);
  world().insert(walker, Moving{0.0f, true, false});
  const auto corpse = actor(EntityId{EntityId::Corpse{1}}, {0, 0, 0}, {1, 0, 0}, 1.0f);
  frame(0.1f);
  const auto& t = *world().get<engine::Transform>(walker);
  // Walk speed 3, lag 1.0: min(7.5, 3 + 4) = 7 units per second.
  EXPECT_NEAR(t.translation.x, 0.7f, 1e-5f);
  // The turn share for 0.1 s uses 12 * 0.1 = 1.2, read back from the rotation that the system
  // wrote.
  EXPECT_NEAR(yaw_of(t.rotation), 1.0f - std::exp(-1.2f), 1e-5f);
  // Only a pure yaw leaves the up axis unchanged, so the starting tilt of 0.3 must be gone after
  // one frame.
  EXPECT_NEAR(glm::length(t.rotation * glm::vec3(0, 1, 0) - glm::vec3(0, 1, 0)), 0.0f, 1e-6f)
      << "upright";
  // The corpse got the same place and heading targets as the walker, so it is not for want of a
  // target that it stays.
  EXPECT_EQ(world().get<engine::Transform>(corpse)->translation, glm::vec3(0.0f));
}

TEST_F(SmoothingTest, CorpseTumblesOnceToTheLyingPose) {
  const float yaw = PI / 2.0f;
  const auto corpse =
      world().spawn(EntityId{EntityId::Corpse{5}}, engine::Transform::from_xyz(1, 2, 3),
                    YawTarget{yaw}, CorpseTumble{0.0f});
  // Half of the fall, which takes 0.45 s in all: the pose expected below is that of
  // tumble_angle(0.5).
  frame(0.225f);
  const glm::quat half = world().get<engine::Transform>(corpse)->rotation;
  const glm::quat expected_half =
      yaw_rotation(yaw) * glm::angleAxis(-78.75f * DEG, glm::vec3(1, 0, 0));
  // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1.
  EXPECT_NEAR(std::abs(glm::dot(half, expected_half)), 1.0f, 1e-6f);
  EXPECT_TRUE(world().has<CorpseTumble>(corpse));
  frame(0.225f);
  EXPECT_FALSE(world().has<CorpseTumble>(corpse));
  const auto& t = *world().get<engine::Transform>(corpse);
  EXPECT_NEAR(std::abs(glm::dot(t.rotation, corpse_lying_rotation(yaw))), 1.0f, 1e-6f);
  EXPECT_EQ(t.translation, glm::vec3(1, 2, 3));
  // With CorpseTumble gone, a further long frame must not turn the body past the lying pose.
  frame(0.5f);
  EXPECT_NEAR(std::abs(glm::dot(world().get<engine::Transform>(corpse)->rotation,
                                corpse_lying_rotation(yaw))),
              1.0f, 1e-6f);
}

// Leaves corpse_tumble_system out, so a CorpseTumble inserted by a test neither advances nor goes
// away and the corpse counts as falling for as long as the test runs.
class CorpseGroundTest : public ActorWorldTest {
 protected:
  void SetUp() override {
    ActorWorldTest::SetUp();
    app.add_plugin(engine::TransformPlugin{});
    world().insert_resource(engine::Assets<engine::Mesh>{});
    app.add_systems(engine::Update, engine::system(corpse_ground_system));
  }
};

TEST_F(CorpseGroundTest, LowestCornerOfTheDescendantsRestsOnTheGround) {
  auto& meshes = *world().resource_mut<engine::Assets<engine::Mesh>>();
  const auto box = meshes.add(engine::Mesh::box(1.0f, 1.0f, 1.0f));  // half extent 0.5
  const float ground = 2.0f;
  // The deepest mesh corner starts 0.3 below the ground; that mesh sits two levels down, under a
  // node lowered by 0.5, so the corpse should end 1.0 above the ground.
  const auto corpse = world().spawn(engine::Transform::from_xyz(0.0f, ground + 1.0f - 0.3f, 0.0f),
                                    CorpseGround{ground}, engine::Visibility::Inherited);
  const auto node =
      world().spawn(engine::Transform::from_xyz(0.0f, -0.5f, 0.0f), engine::Visibility::Inherited);
  // Its centre starts at 2.7 - 0.5 = 2.2 and its lowest corner at 1.7, so the corpse must rise by
  // 0.3 to a height of 3.0.
  const auto deep =
      world().spawn(engine::Transform{}, engine::Mesh3d{box}, engine::Visibility::Inherited);
  // A second mesh whose lowest corner is far higher, at 5.2: the result has to come from the
  // minimum over both boxes, not from whichever is visited first or last.
  const auto high = world().spawn(engine::Transform::from_xyz(0.0f, 3.0f, 0.0f),
                                  engine::Mesh3d{box}, engine::Visibility::Inherited);
  world().set_parent(node, corpse);
  world().set_parent(deep, node);
  world().set_parent(high, corpse);

  frame();  // globals exist only after the first propagation
  frame();
  EXPECT_NEAR(world().get<engine::Transform>(corpse)->translation.y, ground + 1.0f, 1e-5f);
  // Further frames would show a lift that is added again from an out-of-date measurement.
  frame();
  frame();
  EXPECT_NEAR(world().get<engine::Transform>(corpse)->translation.y, ground + 1.0f, 1e-5f)
      << "then stays put";
}

// Measuring a box walks its mesh's vertices: a corpse that lies still after its fall is not
// measured again, while a falling one keeps following its boxes.
TEST_F(CorpseGroundTest, OnlyACorpseStillFallingIsMeasuredAgain) {
  struct Case {
    const char* what;
    bool falling;
    float expected_y;  // after its mesh grew from a unit box to one 3 high
  };
  const Case cases[] = {{"lying still", false, 0.5f}, {"falling", true, 1.5f}};
  for (const Case& c : cases) {
    // Corpses from earlier rows stay in the world. Each row adds its own mesh, so growing one box
    // does not touch another row's corpse.
    SCOPED_TRACE(c.what);
    auto& meshes = *world().resource_mut<engine::Assets<engine::Mesh>>();
    const auto box = meshes.add(engine::Mesh::box(1.0f, 1.0f, 1.0f));
    const auto corpse = world().spawn(engine::Transform::from_xyz(0.0f, 2.0f, 0.0f),
                                      CorpseGround{0.0f}, engine::Visibility::Inherited);
    if (c.falling) world().insert(corpse, CorpseTumble{0.5f});
    const auto body =
        world().spawn(engine::Transform{}, engine::Mesh3d{box}, engine::Visibility::Inherited);
    world().set_parent(body, corpse);
    for (int i = 0; i < 4; ++i) frame();
    // Both rows must first settle with the half height of 0.5 on ground 0, or the heights after
    // the growth would prove nothing.
    ASSERT_NEAR(world().get<engine::Transform>(corpse)->translation.y, 0.5f, 1e-5f);
    *world().resource_mut<engine::Assets<engine::Mesh>>()->get_mut(box) =
        engine::Mesh::box(1.0f, 3.0f, 1.0f);
    // The mesh was replaced behind the same handle and no component of the corpse changed. Only a
    // new measurement can find the half height of 1.5, so the lying corpse stays at 0.5.
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_NEAR(world().get<engine::Transform>(corpse)->translation.y, c.expected_y, 1e-5f);
  }
}

// The child has a Transform but no mesh, so there is no lowest corner to rest on. The corpse must
// then stay at 5 rather than move to its ground height of 1 or to some empty minimum.
TEST_F(CorpseGroundTest, WithoutMeshesTheCorpseKeepsItsHeight) {
  const auto corpse =
      world().spawn(engine::Transform::from_xyz(0.0f, 5.0f, 0.0f), CorpseGround{1.0f});
  const auto child = world().spawn(engine::Transform{});
  world().set_parent(child, corpse);
  frame();
  frame();
  EXPECT_FLOAT_EQ(world().get<engine::Transform>(corpse)->translation.y, 5.0f);
}

}  // namespace
}  // namespace client
