// The profiler: its timing layer, the block's line formats, its file and its two-second rhythm.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/dev/profiler.hpp"
#include "engine/anim/player.hpp"
#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/style.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace client {
namespace {

namespace fs = std::filesystem;
using engine::log::Field;

// Gives an empty string when the file cannot be opened.
std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A layer is made when the profile switch is set to valid text and the timing switch is not
// exactly "0". Near misses such as "00" or " 0" leave timing on.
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
      {"1", "\xff", true},            // not valid text: unset, so timing stays on
      {"\xff", std::nullopt, false},  // not valid text: unset
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile.value_or("(unset)") + " / " + c.sys_timing.value_or("(unset)"));
    testing::ScopedEnv env;
    env.set("QUORVEL_PROFILE", c.profile);
    env.set("QUORVEL_SYS_TIMING", c.sys_timing);
    EXPECT_EQ(timing_layer() != nullptr, c.layer);
    // The profiler itself depends on the first switch alone: with "1" and "0" it is enabled
    // although there is no timing layer.
    EXPECT_EQ(profile_enabled(), c.profile && *c.profile != "\xff");
  }
}

// The wanted count of 3 is made up of one run of span 1, one of span 2 under the same name, and
// one more from span 1 being entered twice and left twice. Spans 3 to 5 and the closed span add
// nothing.
TEST(Profiler, SystemSpansAddUpPerName) {
  SysTimeLayer layer;
  // The table is shared by the whole process and outlives any layer, so whatever earlier tests
  // left in it has to be taken out first.
  take_system_times();
  const Field sys_a[] = {{"name", std::string_view("game::a_system")}};
  const Field numeric[] = {{"name", std::int64_t{4}}};
  const Field empty[] = {{"name", std::string_view("")}};
  layer.on_new_span(1, "system", sys_a);
  layer.on_new_span(2, "system_commands", sys_a);
  layer.on_new_span(3, "render", sys_a);    // not a system span
  layer.on_new_span(4, "system", numeric);  // no text name
  layer.on_new_span(5, "system", empty);
  for (engine::log::SpanId id : {1, 2, 3, 4, 5}) {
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
  // A single entry also shows that the ignored spans did not leave rows with zero runs.
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times.at("game::a_system").runs, 3u) << "run and command spans of one name add up";
  EXPECT_TRUE(take_system_times().empty()) << "taking empties the table";
}

// No run may be lost or counted twice when a take falls between two updates of the table. Six
// threads do 2000 runs each and share two names, so each name must end at 3 * 2000 = 6000.
TEST(Profiler, TheLayerCountsEveryRunWhileThreadsTimeAndTheDumpTakes) {
  // Real spans through the logging facility, from several threads at once, while another thread
  // keeps emptying the table as the dump does.
  auto layer = std::make_shared<SysTimeLayer>();
  engine::log::add_layer(layer);
  take_system_times();
  constexpr int THREADS = 6, RUNS = 2000;
  std::atomic<bool> stop{false};
  // Needs no lock: only the taker thread touches it until that thread is joined, and only the
  // test's own thread afterwards.
  std::map<std::string, SystemTime> taken;
  std::thread taker([&] {
    while (!stop.load()) {
      for (auto& [name, t] : take_system_times()) taken[name].runs += t.runs;
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < THREADS; ++t) {
    workers.emplace_back([t] {
      const std::string name = "game::system_" + std::to_string(t % 2);
      for (int i = 0; i < RUNS; ++i) {
        // The field is a view into name, which is declared outside the loop and so outlives the
        // span.
        engine::log::Span span("system", {{"name", std::string_view(name)}});
        // Declared after the span, so it is destroyed first and the span is left before it closes.
        engine::log::Entered in(span);
      }
    });
  }
  // The workers finish before the taker is told to stop, so the table keeps being emptied for as
  // long as runs are added.
  for (auto& w : workers) w.join();
  stop.store(true);
  taker.join();
  // The layer was added to the process-wide logging, so it is removed here; left in place it would
  // go on timing the spans of later tests.
  engine::log::remove_layer(layer.get());
  // Collects the runs recorded after the taker's last pass.
  for (auto& [name, t] : take_system_times()) taken[name].runs += t.runs;
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken["game::system_0"].runs, std::uint64_t(THREADS / 2 * RUNS));
  EXPECT_EQ(taken["game::system_1"].runs, std::uint64_t(THREADS / 2 * RUNS));
}

TEST(ProfilerLines, FrameLineRoundsAndListsTheCounts) {
  // The values are positional, in the same order as the line prints them, from ents to anim.
  const EntityCounts counts{1200, 2, 3, 1, 400, 350, 60, 180, 25};
  EXPECT_EQ(frame_line(143.7, 6.944, counts),
            "[profile] 144 fps 6.94 ms | ents 1200 cam 2 pl 3 dl 1 mesh 400 vis 350 text 60 uinode "
            "180 anim 25");
  EXPECT_EQ(frame_line(0, 0, {}),
            "[profile] 0 fps 0.00 ms | ents 0 cam 0 pl 0 dl 0 mesh 0 vis 0 text 0 uinode 0 anim 0");
}

// A pass is recognised by a path ending in elapsed_cpu or elapsed_gpu, and it is ranked by the
// mean of its values. Ten entries qualify here and the list is cut to eight. "fps" and the path
// ending in "_not" hold larger numbers than the real passes of the list's tail and middle, so a
// looser match would show up near the top.
TEST(ProfilerLines, PassLinesAreTheSlowestEightInMicroseconds) {
  engine::DiagnosticsStore store;
  const auto add = [&](const std::string& path, std::vector<double> values) {
    // Values go in as milliseconds and come out as microseconds: the mean of 0.6 and 1.0 is 0.8
    // ms, printed as 800 us.
    engine::Diagnostic& d = store.add(engine::Diagnostic(path, 120, "ms"));
    for (double v : values) d.add(v);
  };
  add("fps", {1000});                        // not a pass
  add("render/ui/elapsed_cpu", {0.6, 1.0});  // mean 0.8
  add("render/empty/elapsed_cpu", {});       // no values: no line
  add("render/shadow/elapsed_gpu", {2.0});
  add("render/tie_a/elapsed_cpu", {0.5});
  add("render/tie_b/elapsed_cpu", {0.5});
  add("render/elapsed_cpu_not", {9.0});  // only the ending counts
  // Six small passes bring the number of candidates above the limit of eight.
  for (int i = 0; i < 6; ++i) add("render/small_" + std::to_string(i) + "/elapsed_cpu", {0.01});

  const auto lines = pass_lines(store);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "[profile]         2000 us  render/shadow/elapsed_gpu");
  EXPECT_EQ(lines[1], "[profile]          800 us  render/ui/elapsed_cpu");
  EXPECT_EQ(lines[2], "[profile]          500 us  render/tie_a/elapsed_cpu")
      << "equal means keep order";
  EXPECT_EQ(lines[3], "[profile]          500 us  render/tie_b/elapsed_cpu");
  EXPECT_EQ(lines[4], "[profile]           10 us  render/small_0/elapsed_cpu");
  EXPECT_TRUE(pass_lines(engine::DiagnosticsStore{}).empty());
}

// Ranks by total time, not by runs: one system with 60 runs and 0.5 s comes before another with
// 12345 runs and 0.002 s. The printed name is the part after the last "::", and a name without one
// is printed whole.
TEST(ProfilerLines, SystemLinesAreTheCostliestFifteenByShortName) {
  std::map<std::string, SystemTime> times;
  // Total seconds, then runs; 0.0123 s is printed as 12.3 ms.
  times["client::update_login"] = {0.0123, 120};
  times["engine::render::render_frame_system"] = {0.5, 60};
  times["probe_span"] = {0.0001, 1};
  times["a::tie_one"] = {0.002, 7};
  times["b::tie_two"] = {0.002, 12345};
  // With the five entries above this makes 25, so ten of these cheapest ones must be cut.
  for (int i = 0; i < 20; ++i) times["filler::s" + std::to_string(100 + i)] = {0.00001, 1};

  const auto lines = system_lines(times);
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], "[profile]     500.0 ms total   60x render_frame_system");
  EXPECT_EQ(lines[1], "[profile]      12.3 ms total  120x update_login");
  EXPECT_EQ(lines[2], "[profile]       2.0 ms total    7x tie_one") << "equal totals keep order";
  // Counts are padded to four places; a five-digit one is not cut but makes the line longer.
  EXPECT_EQ(lines[3], "[profile]       2.0 ms total 12345x tie_two");
  EXPECT_EQ(lines[4], "[profile]       0.1 ms total    1x probe_span");
  EXPECT_TRUE(system_lines({}).empty());
}

// Opening is put off until there is something to write, so a run that logs no line leaves the
// previous file as it was. The first line replaces the old contents and later ones are added to
// it.
TEST(ProfilerFile, CreatedAfreshByTheFirstLineThenAppended) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "profile.txt";
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // ProfileFile is made.
  std::ofstream(path) << "an earlier run's lines\n";
  {
    ProfileFile file(path);
    EXPECT_EQ(read_all(path), "an earlier run's lines\n") << "untouched until the first line";
    file.write_line("[profile] one");
    file.write_line("[profile] two");
    // Read while the ProfileFile is still open, so this passes only if each line is flushed as it
    // is written.
    EXPECT_EQ(read_all(path), "[profile] one\n[profile] two\n") << "each line is on disk at once";
  }
  // The parent folder does not exist. The writes must be dropped without an exception, and the
  // folder must not be created.
  ProfileFile nowhere(dir.path() / "missing" / "profile.txt");
  nowhere.write_line("dropped");
  nowhere.write_line("dropped");
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

// profile_dump in an app stepped by hand, in a folder of its own (the file is "profile.txt" in the
// working directory).
class ProfileDump : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    // Has to happen before the first step, because the dump writes to a relative path.
    fs::current_path(dir_.path());
    app.insert_resource(engine::Time{});
    app.init_resource<engine::DiagnosticsStore>();
    app.add_systems(engine::Update, engine::system(profile_dump));
  }
  // Runs before the fixture's members are destroyed, so the process has left the temporary folder
  // by the time dir_ goes.
  void TearDown() override { fs::current_path(old_cwd_); }
  void step(double secs) {
    app.world().resource_mut<engine::Time>()->advance_by(engine::Duration(secs));
    app.update();
  }

  testing::TempDir dir_;
  fs::path old_cwd_;
  engine::App app;
  testing::LogCapture log;
};

TEST_F(ProfileDump, WritesABlockEveryTwoSecondsAndDropsTheRest) {
  take_system_times();
  auto frames = [&] { return log.with(" fps ").size(); };  // one frame line a block
  step(1.0);
  step(0.9);
  EXPECT_EQ(frames(), 0u);
  step(0.1);
  EXPECT_EQ(frames(), 1u) << "2 seconds gathered";
  step(2.5);
  EXPECT_EQ(frames(), 2u);
  step(1.9);
  EXPECT_EQ(frames(), 2u) << "the 0.5 s above the interval was dropped";
}

// Five spawned entities give ents 5. The point light's false visibility keeps vis at 1, and the
// text entity also has a Node, so uinode is 2.
TEST_F(ProfileDump, ABlockCountsEntitiesAndListsPassesAndSystems) {
  engine::World& w = app.world();
  w.spawn(engine::Camera3d{}, engine::InheritedVisibility{true});
  w.spawn(engine::PointLight{}, engine::InheritedVisibility{false});
  w.spawn(engine::DirectionalLight{});
  w.spawn(engine::Text{}, engine::Node{});
  w.spawn(engine::Node{});
  auto& store = *w.resource_mut<engine::DiagnosticsStore>();
  store.add(engine::Diagnostic("fps", 120)).add(60.0);
  store.add(engine::Diagnostic("frame_time", 120)).add(16.666);
  store.add(engine::Diagnostic("render/ui/elapsed_cpu", 120)).add(0.8);
  take_system_times();
  {
    // Driven by hand and not added to the logging, so it records this one span and none of the
    // app's own. The time stays in the shared table after the layer is gone.
    SysTimeLayer layer;
    const Field name[] = {{"name", std::string_view("client::chat::update_chat")}};
    layer.on_new_span(77, "system", name);
    layer.on_enter(77);
    layer.on_exit(77);
    layer.on_close(77);
  }
  // One step reaches the whole interval, so this single update writes the block.
  step(2.0);
  const std::vector<std::string> want_start = {
      "[profile] 60 fps 16.67 ms | ents 5 cam 1 pl 1 dl 1 mesh 0 vis 1 text 1 uinode 2 anim 0",
      "[profile]          800 us  render/ui/elapsed_cpu"};
  const auto lines = log.with("[profile]");
  // One frame line, one pass and one system; fps and frame_time feed the frame line and do not
  // count as passes.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, want_start[0]);
  EXPECT_EQ(lines[1].text, want_start[1]);
  // Only the end of the line is compared, since the measured time differs from run to run.
  EXPECT_NE(lines[2].text.find(" ms total    1x update_chat"), std::string::npos) << lines[2].text;
  EXPECT_EQ(lines[0].level, engine::log::Level::Info);
}

}  // namespace
}  // namespace client
