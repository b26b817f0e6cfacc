/*
 * Checks how text switches become numbers, timers, a zoom and login credentials. The first tests
 * call the parsers and the timer function directly, with tables of inputs and wanted results. One
 * test steps an app by hand with only the screenshot system in it. The last two set environment
 * variables and then build DevPlugin, which puts its results into the app's resources. Those two
 * depend on order: the environment has to be in place before the plugin is added.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/dev/auto_login.hpp"
#include "client/dev/dev.hpp"
#include "client/world/camera.hpp"
#include "engine/app/app.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"

namespace client {
namespace {

// A value counts only if the whole text is a number, so "5s" gives 0 and not 5. Missing and
// malformed values both give 0, which the timers take as off. One leading plus is accepted, as are
// exponents ("1e1" is 10), but not hexadecimal.
TEST(DevSwitches, NumbersParseFromTheWholeValue) {
  struct Case {
    std::optional<std::string> value;
    float want;
  };
  const Case cases[] = {
      {std::nullopt, 0.0f}, {"", 0.0f},   {"5", 5.0f},  {"2.5", 2.5f}, {"+3", 3.0f},
      {"-1", -1.0f},        {" 5", 0.0f}, {"5 ", 0.0f}, {"5s", 0.0f},  {"five", 0.0f},
      {"1e1", 10.0f},       {".5", 0.5f}, {"+", 0.0f},  {"+-1", 0.0f}, {"0x10", 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_dev_number(c.value), c.want) << (c.value ? "\"" + *c.value + "\"" : "unset");
}

// The caller keeps the running time and timer_due adds each delta to it. With limit 1.0 the sum
// goes 0, 0.5, 0.9, 1.0, so the fourth delta, index 3, is the first one due.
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
    float elapsed = 0.0f;
    int fired = -1;
    // Stops at the first hit, so fired holds the earliest index, or stays -1 if the timer is never
    // due.
    for (std::size_t i = 0; i < c.deltas.size() && fired < 0; ++i)
      if (timer_due(c.limit, c.deltas[i], elapsed)) fired = int(i);
    EXPECT_EQ(fired, c.fires_at) << "limit " << c.limit;
  }
}

TEST(DevSwitches, OneScreenshotIsRequestedWhenItsTimeHasCome) {
  engine::App app;
  app.init_resource<engine::Screenshots>();
  app.insert_resource(engine::Time{});
  app.insert_resource(ShotAfter{0.25f});
  app.add_systems(engine::Update, engine::system(screenshot_system));
  // Returns a copy of the pending list as it stands after one update, so later clearing does not
  // alter an earlier result.
  auto step = [&](double secs) {
    app.world().resource_mut<engine::Time>()->advance_by(engine::Duration(secs));
    app.update();
    return app.world().resource<engine::Screenshots>()->pending;
  };
  EXPECT_TRUE(step(0.1).empty());
  EXPECT_TRUE(step(0.1).empty());
  // The three steps add up to 0.3 s, the first total past the 0.25 s limit.
  EXPECT_EQ(step(0.1), std::vector<std::string>{"shot.png"});
  // Without this the old request would still be listed, and the next check could not tell it from
  // a second one.
  app.world().resource_mut<engine::Screenshots>()->pending.clear();
  EXPECT_TRUE(step(1.0).empty());  // at most one per run
}

// Numbers are held within 0.2 to 1.8, while text that is no number gives nullopt. That keeps "0",
// which clamps to 0.2, apart from "wide", which must not change the zoom.
TEST(DevSwitches, ZoomIsClampedAndAWordLeavesItAlone) {
  const struct {
    std::optional<std::string> value;
    std::optional<float> want;
  } cases[] = {
      {"5", 1.8f},
      {"0", 0.2f},
      {"-3", 0.2f},
      {"1.25", 1.25f},
      {"wide", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {" 1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_zoom(c.value), c.want) << c.value.value_or("(unset)");
}

// The switches DevPlugin reads once, as a run would see them.
struct BuildCase {
  const char* label;
  std::vector<std::pair<const char*, std::optional<std::string>>> env;
  // Expected contents of QuitAfter, ShotAfter and CameraZoom. A negative time is stored as it was
  // parsed, so -1 stays -1 here, and it is the timer that treats it as off.
  float quit, shot, zoom;
};

TEST(DevSwitches, BuildReadsTheSwitchesOnce) {
  const BuildCase cases[] = {
      {"nothing set", {}, 0.0f, 0.0f, 1.0f},
      {"timers and zoom",
       {{"QUORVEL_QUIT_AFTER", "30"}, {"QUORVEL_SCREENSHOT", "2.5"}, {"QUORVEL_ZOOM", "5"}},
       30.0f,
       2.5f,
       1.8f},
      {"bad numbers are off",
       {{"QUORVEL_QUIT_AFTER", " 5"}, {"QUORVEL_SCREENSHOT", "-1"}, {"QUORVEL_ZOOM", "near"}},
       0.0f,
       -1.0f,
       1.0f},
  };
  const char* all[] = {"QUORVEL_QUIT_AFTER", "QUORVEL_SCREENSHOT", "QUORVEL_ZOOM",
                       "QUORVEL_AUTOLOGIN"};
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.label);
    testing::ScopedEnv env;
    // Clears every switch checked below first, so that values inherited from the shell cannot
    // change a case.
    for (const char* name : all) env.set(name, std::nullopt);
    for (const auto& [name, value] : c.env) env.set(name, value);
    engine::App app;
    app.init_resource<CameraZoom>();  // the world scene's default
    app.add_plugin(DevPlugin{});
    EXPECT_EQ(app.world().resource<QuitAfter>()->secs, c.quit);
    EXPECT_EQ(app.world().resource<ShotAfter>()->secs, c.shot);
    EXPECT_EQ(app.world().resource<CameraZoom>()->zoom, c.zoom);
    EXPECT_FALSE(app.world().resource<AutoLogin>()->credentials);
  }
}

// Building the plugin is what triggers the reports. A broken value must leave one log line that
// gives the variable's name and the reason but not the value, since a login switch may hold a
// password.
TEST(DevSwitches, AValueThatIsNotTextOrDoesNotParseIsReportedOnceByNameOnly) {
  const struct {
    const char* name;
    std::string value;
    const char* why;
  } cases[] = {
      {"QUORVEL_AUTOLOGIN", "hunter2-no-colon", "does not parse"},
      {"QUORVEL_AUTOLOGIN", "acc:hunter2\xff", "is not valid UTF-8 text"},
      {"QUORVEL_ZOOM", "hunter2", "does not parse"},
      {"QUORVEL_QUIT_AFTER", "hunter2", "does not parse"},
      {"QUORVEL_ADDR", "hunter2\xfe", "is not valid UTF-8 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.why);
    testing::ScopedEnv env;
    env.set(c.name, c.value);
    // Reports are remembered across apps in the same process. Two rows share one variable name, so
    // without this the second of them would log nothing.
    forget_switch_reports();
    testing::LogCapture log;
    for (int run = 0; run < 2; ++run) {
      engine::App app;
      app.add_plugin(DevPlugin{});
      EXPECT_FALSE(app.world().resource<AutoLogin>()->credentials);
    }
    const auto lines = log.with(c.name);
    // Stops the test here on a wrong count, because the next check indexes the first line.
    ASSERT_EQ(lines.size(), 1u) << "one line a run, however often the value is read";
    EXPECT_EQ(lines[0].text, std::string("[dev] ") + c.name + " " + c.why + "; treated as unset");
    EXPECT_TRUE(log.with("hunter2").empty()) << "the value is never written";
  }
  forget_switch_reports();
}

}  // namespace
}  // namespace client
