#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/dev/dev.hpp"
#include "engine/app/app.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"

namespace client {
namespace {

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
  auto step = [&](double secs) {
    app.world().resource_mut<engine::Time>()->advance_by(engine::Duration(secs));
    app.update();
    return app.world().resource<engine::Screenshots>()->pending;
  };
  EXPECT_TRUE(step(0.1).empty());
  EXPECT_TRUE(step(0.1).empty());
  EXPECT_EQ(step(0.1), std::vector<std::string>{"shot.png"});
  app.world().resource_mut<engine::Screenshots>()->pending.clear();
  EXPECT_TRUE(step(1.0).empty());  // at most one per run
}

// Sets or unsets environment variables for one scope and puts the old values back.
class ScopedEnv {
 public:
  void set(const char* name, const std::optional<std::string>& value) {
    if (const char* old = std::getenv(name)) {
      saved_.emplace_back(name, std::string(old));
    } else {
      saved_.emplace_back(name, std::nullopt);
    }
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Profiler, TimingLayerOnlyWithTheProfilerAndWithoutTimingSwitchedOff) {
  const struct {
    std::optional<std::string> profile, sys_timing;
    bool layer;
  } cases[] = {
      {std::nullopt, std::nullopt, false},
      {"", std::nullopt, true},  // an empty value is set
      {"1", "0", false},
      {"1", "00", true},
      {"1", " 0", true},
      {"1", "", true},
      {"\xff", std::nullopt, false},  // not valid text: unset
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile.value_or("(unset)") + " / " + c.sys_timing.value_or("(unset)"));
    ScopedEnv env;
    env.set("QUORVEL_PROFILE", c.profile);
    env.set("QUORVEL_SYS_TIMING", c.sys_timing);
    EXPECT_EQ(timing_layer() != nullptr, c.layer);
  }
}

TEST(Profiler, SystemSpansAddUpPerName) {
  using engine::log::Field;
  SysTimeLayer layer;
  take_system_times();
  const Field sys_a[] = {{"name", std::string_view("game::a_system")}};
  const Field numeric[] = {{"name", std::int64_t{4}}};
  layer.on_new_span(1, "system", sys_a);
  layer.on_new_span(2, "system_commands", sys_a);
  layer.on_new_span(3, "render", sys_a);    // not a system span
  layer.on_new_span(4, "system", numeric);  // no text name
  for (engine::log::SpanId id : {1, 2, 3, 4}) {
    layer.on_enter(id);
    layer.on_exit(id);
  }
  // Entered twice before one exit: the clock restarts and the second exit finds no start.
  layer.on_enter(1);
  layer.on_enter(1);
  layer.on_exit(1);
  layer.on_exit(1);
  layer.on_close(1);
  layer.on_enter(1);  // closed: no longer tracked
  layer.on_exit(1);

  const auto times = take_system_times();
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times.at("game::a_system").runs, 3u) << "run and command spans of one name add up";
  EXPECT_TRUE(take_system_times().empty()) << "taking empties the table";
}

}  // namespace
}  // namespace client
