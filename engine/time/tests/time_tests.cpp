/*
 * Checks the clock, the bounded history and the store, then both diagnostics plugins inside a
 * running App. Apart from the real-clock test, the apps use a fixed manual step, so each
 * app.update() adds a known amount of time and the expected rates can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "engine/time/diagnostics.hpp"
#include "engine/time/time.hpp"

namespace {

using namespace engine;

TEST(Time, ManualStepsAdvanceDeltaAndElapsed) {
  App app;
  app.add_plugin(TimePlugin{}).insert_resource(TimeUpdateStrategy::manual_duration(Duration(0.25)));
  // The clock cannot yield -1, so this value would show that the system never ran.
  float seen_in_update = -1;
  app.add_systems(Update, [&](Res<Time> t) { seen_in_update = t->delta_secs(); });
  for (int i = 0; i < 3; ++i) app.update();
  const Time& t = *app.world().resource<Time>();
  EXPECT_FLOAT_EQ(seen_in_update, 0.25f);
  EXPECT_DOUBLE_EQ(t.elapsed_secs_f64(), 0.75);
  EXPECT_EQ(app.world().resource<FrameCount>()->value, 3u);
}

TEST(Time, RealClockStartsWithAZeroDeltaAndNeverGoesBack) {
  App app;
  app.add_plugin(TimePlugin{});
  app.update();
  // No earlier time point exists on the first run, so the step is zero however long startup took.
  EXPECT_EQ(app.world().resource<Time>()->delta_secs_f64(), 0.0);
  app.update();
  EXPECT_GE(app.world().resource<Time>()->delta_secs_f64(), 0.0);
  Time t;
  t.advance_by(Duration(-1.0));
  EXPECT_EQ(t.elapsed_secs_f64(), 0.0);
}

TEST(Diagnostics, HistoryIsBoundedAndAveraged) {
  struct Case {
    std::size_t max;
    std::vector<double> values;
    std::optional<double> average;
    std::optional<double> latest;
  };
  // A limit of 3 leaves 3, 4, 5 of the five values: mean 4, latest 5.
  const Case cases[] = {
      {3, {}, std::nullopt, std::nullopt},
      {3, {1, 2}, 1.5, 2},
      {3, {1, 2, 3, 4, 5}, 4, 5},
      {0, {7, 9}, 9, 9},  // a zero history still keeps the latest value
  };
  for (auto& c : cases) {
    Diagnostic d("x", c.max);
    for (double v : c.values) d.add(v);
    EXPECT_EQ(d.average(), c.average);
    EXPECT_EQ(d.value(), c.latest);
  }
}

TEST(Diagnostics, StoreKeepsInsertionOrderAndIgnoresUnknownPaths) {
  DiagnosticsStore s;
  s.add(Diagnostic("b"));
  s.add(Diagnostic("a"));
  // The outer add records 1.0 on the "b" stored first; the limit of 5 is dropped with the
  // temporary.
  s.add(Diagnostic("b", 5)).add(1.0);  // the existing one is returned
  s.add_measurement("nope", 3.0);
  ASSERT_EQ(s.all().size(), 2u);
  EXPECT_EQ(s.all()[0].path(), "b");
  EXPECT_EQ(s.all()[0].history().size(), 1u);
  EXPECT_EQ(s.get("nope"), nullptr);
}

TEST(Diagnostics, FrameTimeAndEntityCount) {
  App app;
  app.add_plugin(TimePlugin{})
      .insert_resource(TimeUpdateStrategy::manual_duration(Duration(0.02)))
      .add_plugin(FrameTimeDiagnosticsPlugin{})
      .add_plugin(EntityCountDiagnosticsPlugin{});
  app.world().spawn();
  app.world().spawn();
  for (int i = 0; i < 4; ++i) app.update();
  auto& s = *app.world().resource<DiagnosticsStore>();
  // Without PresentedFrames the clock's step is used: 1 / 0.02 = 50 a second, 20 ms each.
  EXPECT_NEAR(*s.get("fps")->average(), 50.0, 1e-9);
  EXPECT_NEAR(*s.get("frame_time")->average(), 20.0, 1e-9);
  EXPECT_EQ(*s.get("entity_count")->value(), 2.0);
  EXPECT_EQ(*s.get("frame_count")->value(), 4.0);
}

TEST(Diagnostics, WithARendererFramesAreTheDrawnOnes) {
  // 50 runs of the game a second; the renderer draws every fifth: 10 frames a second, 100 ms.
  App app;
  app.add_plugin(TimePlugin{})
      .insert_resource(TimeUpdateStrategy::manual_duration(Duration(0.02)))
      .init_resource<PresentedFrames>()
      .add_plugin(FrameTimeDiagnosticsPlugin{});
  // The count rises after runs 0, 5, 10, 15, 20 and 25, and the following run sees it. Run 1 sets
  // the starting point, runs 6, 11, 16 and 21 each measure 5 * 0.02 = 0.1 s, and the last rise is
  // still unseen.
  for (int i = 0; i < 26; ++i) {
    app.update();
    if (i % 5 == 0) ++app.world().resource_mut<PresentedFrames>()->count;
  }
  auto& s = *app.world().resource<DiagnosticsStore>();
  EXPECT_NEAR(*s.get("fps")->average(), 10.0, 1e-6);
  EXPECT_NEAR(*s.get("frame_time")->average(), 100.0, 1e-6);
  EXPECT_EQ(s.get("fps")->history().size(), 4u)
      << "one measurement per drawn frame after the first";
  EXPECT_EQ(*s.get("frame_count")->value(), 26.0) << "the game's own frames are still counted";

  // The renderer stops drawing: every two seconds of the game read as one frame that long.
  for (int i = 0; i < 250; ++i) app.update();
  // The tolerance of 20 ms is one step, since rounding in the summed time may delay the report by
  // a run.
  EXPECT_NEAR(*s.get("frame_time")->value(), 2000.0, 20.0);
  EXPECT_NEAR(*s.get("fps")->value(), 0.5, 0.01);
}

}  // namespace
