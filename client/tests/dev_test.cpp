/*
 * Tests number parsing, the timer and the single screenshot request. The first two are called
 * directly with tables of cases, and the third goes through an app whose clock the test moves
 * itself, so no result depends on real time.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dev.hpp"
#include "engine/app/app.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"

namespace client {
namespace {

// Parsing is all or nothing: a space or letter on either side turns the value into 0, the same as
// an unset switch.
TEST(DevSwitches, NumbersParseFromTheWholeValue) {
  struct Case {
    std::optional<std::string> value;
    float want;
  };
  const Case cases[] = {
      {std::nullopt, 0.0f}, {"", 0.0f},   {"5", 5.0f},     {"2.5", 2.5f},   {"+3", 3.0f}, {"-1", -1.0f},
      {" 5", 0.0f},         {"5 ", 0.0f}, {"5s", 0.0f},    {"five", 0.0f},  {"1e1", 10.0f},
      {".5", 0.5f},         {"+", 0.0f},  {"+-1", 0.0f},   {"0x10", 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_dev_number(c.value), c.want) << (c.value ? "\"" + *c.value + "\"" : "unset");
}

TEST(DevSwitches, TimersFireOnceTheRunningTimeReachesTheLimit) {
  struct Case {
    float limit;
    std::vector<float> deltas;
    int fires_at;  // index of the first delta after which it is due; -1: never
  };
  const Case cases[] = {
      {1.0f, {0.0f, 0.5f, 0.4f, 0.1f, 0.1f}, 3},  // the first frame's zero delta counts nothing
      {0.5f, {0.5f}, 0},                          // reaching the limit exactly is enough
      {0.0f, {5.0f, 5.0f}, -1},                   // 0 is off
      {-1.0f, {5.0f, 5.0f}, -1},                  // below 0 is off
  };
  for (const Case& c : cases) {
    // Starts again for every case, since timer_due adds to it on each call.
    float elapsed = 0.0f;
    int fired = -1;
    for (std::size_t i = 0; i < c.deltas.size() && fired < 0; ++i)
      if (timer_due(c.limit, c.deltas[i], elapsed)) fired = int(i);
    EXPECT_EQ(fired, c.fires_at) << "limit " << c.limit;
  }
}

// The limit of 0.25 s lies between the second step's total of 0.2 and the third's 0.3, so the
// request must appear on the third.
TEST(DevSwitches, OneScreenshotIsRequestedWhenItsTimeHasCome) {
  engine::App app;
  app.init_resource<engine::Screenshots>();
  app.insert_resource(engine::Time{});
  app.insert_resource(ShotAfter{0.25f});
  app.add_systems(engine::Update, engine::system(screenshot_system));
  auto step = [&](double secs) {
    app.world().resource_mut<engine::Time>()->advance_by(engine::Duration(secs));
    app.update();
    return app.world().resource<engine::Screenshots>()->pending;
  };
  EXPECT_TRUE(step(0.1).empty());
  EXPECT_TRUE(step(0.1).empty());
  EXPECT_EQ(step(0.1), std::vector<std::string>{"shot.png"});
  // Emptied as if the request had been served, so that a repeated one would be seen even though
  // the time is well past the limit.
  app.world().resource_mut<engine::Screenshots>()->pending.clear();
  EXPECT_TRUE(step(1.0).empty());  // at most one per run
}

}  // namespace
}  // namespace client
