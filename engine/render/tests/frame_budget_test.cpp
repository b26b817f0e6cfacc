// The backend's accounting of its driver's fixed limits, headless.
#include "frame_budget.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine::detail;

DriverLimits small_limits() {
  DriverLimits l;
  l.command_ring = 3u << 20;
  l.command_reserve = 1u << 20;
  l.handles = {160, 160, 160};  // an eighth is kept for the engine: 140 usable
  return l;
}

TEST(FrameBudget, CommandsAreHandedOverLongBeforeTheReserveFills) {
  FrameBudget b(small_limits());
  std::size_t commands = 0;
  while (!b.issue(1)) ++commands;
  EXPECT_LE(b.since_flush(), small_limits().command_reserve / 2);
  EXPECT_GT(commands, 100u);
  b.flushed();
  EXPECT_EQ(b.since_flush(), 0u);
}

TEST(FrameBudget, ADestroyedHandleCountsUntilTheDriverPassedItsFrame) {
  FrameBudget b(small_limits());
  const HandleCost primitives = cost::kPrimitive * 140;
  ASSERT_TRUE(b.can_make(primitives));
  b.made(primitives);
  EXPECT_FALSE(b.can_make(cost::kPrimitive)) << "the engine's share stays free";

  b.dropped(cost::kPrimitive * 40);
  EXPECT_FALSE(b.can_make(cost::kPrimitive)) << "the destroy is not read by the driver yet";
  b.fence_issued();
  b.dropped(cost::kPrimitive * 10);  // after the frame: behind the next fence
  b.fence_issued();
  EXPECT_EQ(b.used(HandleClass::Medium), 140u);
  b.fence_passed();
  EXPECT_EQ(b.used(HandleClass::Medium), 100u);
  EXPECT_TRUE(b.can_make(cost::kPrimitive * 40));
  EXPECT_FALSE(b.can_make(cost::kPrimitive * 41));
  b.fence_passed();
  EXPECT_EQ(b.used(HandleClass::Medium), 90u);
  b.dropped(cost::kPrimitive * 90);
  b.all_passed();
  EXPECT_EQ(b.used(HandleClass::Medium), 0u);
}

TEST(FrameBudget, AFrameMustFitTheRingWithTheReserveToSpare) {
  FrameBudget b(small_limits());
  EXPECT_TRUE(b.draw_fits(1u << 20));
  EXPECT_FALSE(b.draw_fits((1u << 20) + 1));
}

TEST(FrameBudget, DistanceIsToTheNearestPointOfTheBox) {
  struct Case {
    glm::vec3 eye, center, half;
    float distance;
  };
  const Case cases[] = {
      {{1, 2, 3}, {0, 0, 0}, {5, 5, 5}, 0.0f},          // inside
      {{0, 20, 0}, {0, 0, 0}, {32, 1, 32}, 19.0f},      // above a wide flat box
      {{40, 20, 0}, {0, 0, 0}, {32, 1, 32}, 20.6155f},  // beside it: 8 and 19 off its edge
      {{10, 0, 0}, {0, 0, 0}, {1, 1, 1}, 9.0f},         // a small box: nearly its centre
      {{-4, -5, 0}, {0, 0, 0}, {1, 1, 1}, 5.0f},        // off a corner: 3, 4, 0
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(distance_to_box(c.eye, c.center, c.half), c.distance, 1e-4f)
        << c.eye.x << " " << c.eye.y << " " << c.eye.z;
  }
}

// A frame that cannot draw all in view keeps the nearest: the ground and water under the eye
// are large boxes whose centres lie farther away than the crowd standing on them.
TEST(FrameBudget, AFullFrameLeavesOutTheFarthestButNeverTheGroundUnderTheEye) {
  struct Object {
    std::string name;
    glm::vec3 center, half;
  };
  const glm::vec3 eye(10, 20, 10);
  std::vector<Object> scene = {
      {"ground", {32, -1, 32}, {32, 1, 32}},
      {"water", {-60, -0.5f, 10}, {64, 0.1f, 64}},
      {"far ground", {32, -1, 160}, {32, 1, 32}},
  };
  // A crowd on a line away from the eye, its first eight nearer than the ground's centre.
  for (int i = 0; i < 40; ++i)
    scene.push_back(
        {"actor " + std::to_string(i), {10, 1, 20.0f + 3.0f * float(i)}, {0.5f, 1, 0.5f}});

  struct Seen {
    float distance;
    const Object* object;
  };
  struct Case {
    std::size_t keep;
    std::vector<std::string> kept, left_out;
  };
  const Case cases[] = {
      {5, {"ground", "water", "actor 0", "actor 1", "actor 2"}, {"actor 3", "far ground"}},
      {20, {"ground", "water", "actor 17"}, {"actor 18", "actor 39", "far ground"}},
      {scene.size(), {"ground", "water", "far ground", "actor 39"}, {}},  // all fit
      {scene.size() + 10, {"far ground", "actor 39"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<Seen> seen;
    for (const Object& o : scene) seen.push_back({distance_to_box(eye, o.center, o.half), &o});
    const auto end = keep_nearest(seen.begin(), seen.end(), c.keep);
    EXPECT_EQ(std::size_t(end - seen.begin()), std::min(c.keep, scene.size()));
    auto kept = [&](const std::string& name) {
      for (auto it = seen.begin(); it != end; ++it)
        if (it->object->name == name) return true;
      return false;
    };
    for (const auto& name : c.kept) EXPECT_TRUE(kept(name)) << name << " of " << c.keep;
    for (const auto& name : c.left_out) EXPECT_FALSE(kept(name)) << name << " of " << c.keep;
  }
}

}  // namespace
