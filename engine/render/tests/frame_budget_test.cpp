// The backend's accounting of its driver's fixed limits, headless.
#include "frame_budget.hpp"

#include <gtest/gtest.h>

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

}  // namespace
