/*
 * Checks the rig debugger from its pure functions up to its systems. The first tests call the
 * start state, key handling, shaft geometry, line drawing and report text directly, with hand-made
 * bones and matrices, so a failure there points to one function. The last fixture runs the same
 * logic as systems in an app without a window, where state passes between frames through the
 * RigDebug resource. Its frame helper plays the part of the engine: it presses keys, moves the
 * clock, empties the gizmos and updates, in that order. Most numbers build on one shaft, the
 * identity matrix's, which runs from y -0.8 to 0.7.
 */
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "client/world/rig_debug.hpp"
#include "engine/anim/plugin.hpp"
#include "engine/app/app.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"

namespace client {
namespace {

using engine::KeyCode;

// ---- start state ----

TEST(RigDebugTest, StartStateFromTheEnvironment) {
  struct Case {
    std::optional<std::string> rigdbg, pose_t;
    bool enabled, frozen;
    float pose;
  };
  // The first value decides whether the debugger is on at all: when it is unset, the pose time of
  // 2 is dropped and stays 0. The word freeze is searched for inside the value and its case
  // counts, so "on,freeze!" freezes while "FREEZE" only switches on. A pose time that is not a
  // plain finite number falls back to 0 without touching the other flags.
  const Case cases[] = {
      {std::nullopt, "2", false, false, 0.0f},
      {"", std::nullopt, true, false, 0.0f},
      {"1", "0.5", true, false, 0.5f},
      {"freeze", "0.5", true, true, 0.5f},
      {"on,freeze!", "+1.25", true, true, 1.25f},
      {"FREEZE", std::nullopt, true, false, 0.0f},
      {"freeze", " 1", true, true, 0.0f},  // numbers are not trimmed
      {"freeze", "abc", true, true, 0.0f},
      {"freeze", "nan", true, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rigdbg.value_or("<unset>") + " / " + c.pose_t.value_or("<unset>"));
    const RigDebug d = rig_debug_from(c.rigdbg, c.pose_t);
    EXPECT_EQ(d.enabled, c.enabled);
    EXPECT_EQ(d.frozen, c.frozen);
    EXPECT_FLOAT_EQ(d.pose_t, c.pose);
    // No value of either variable can start attack mode or claim that the players are already
    // paused.
    EXPECT_FALSE(d.attack);
    EXPECT_FALSE(d.paused);
  }
}

// ---- keys and time ----

RigKeys keys_of(std::string_view spec) {
  // One character stands for one key group: 8, 9 and 0 are F8, F9 and F10, and the angle brackets
  // are the steps. A string is one frame, so "<>" means both steps in the same frame.
  RigKeys k;
  for (const char c : spec) {
    switch (c) {
      case '8':
        k.toggle = true;
        break;
      case '9':
        k.freeze = true;
        break;
      case '0':
        k.attack = true;
        break;
      case '<':
        k.back = true;
        break;
      case '>':
        k.forward = true;
        break;
      default:
        // ADD_FAILURE marks the test as failed but does not leave the function, so the remaining
        // characters are still read.
        ADD_FAILURE() << "bad key " << c;
    }
  }
  return k;
}

// Each case plays its frames through one RigDebug and compares the state at the end, so a case can
// depend on what an earlier frame switched on.
TEST(RigDebugTest, KeysAndPoseTime) {
  struct Case {
    const char* name;
    RigDebug start;
    std::vector<std::string> frames;  // keys pressed per frame
    RigDebug end;
    bool last_attack;  // the last frame asked for attacks
  };
  const RigDebug off{};
  const RigDebug on{.enabled = true};
  const RigDebug frozen{.enabled = true, .frozen = true};
  // A step prints as 0.042 s in the hint test, so a hundred of them would reach about 4.2 s. The
  // expected 4 is therefore the upper bound at work, not the sum.
  const std::vector<std::string> hundred_steps(100, ">");
  // The two "<>" cases fix the order of work: back goes first and is cut at 0, then forward is
  // added. From 1.0 the two cancel, but from 0 the back step is lost and one whole step remains.
  // F8 off clears the freeze yet keeps the pose time.
  const Case cases[] = {
      {"F9 while off does nothing", off, {"9"}, off, false},
      {"F8 then F9 freezes", off, {"8", "9"}, frozen, false},
      {"steps need a frozen pose", on, {">", ">"}, on, false},
      {"back at 0 stays 0", frozen, {"<"}, frozen, false},
      {"one step",
       frozen,
       {">"},
       {.pose_t = RIG_STEP_SECS, .enabled = true, .frozen = true},
       false},
      {"a hundred steps end at 4",
       frozen,
       hundred_steps,
       {.pose_t = 4.0f, .enabled = true, .frozen = true},
       false},
      {"both groups at once cancel",
       {.pose_t = 1.0f, .enabled = true, .frozen = true},
       {"<>"},
       {.pose_t = 1.0f, .enabled = true, .frozen = true},
       false},
      {"both groups at 0: the bound cuts in",
       frozen,
       {"<>"},
       {.pose_t = RIG_STEP_SECS, .enabled = true, .frozen = true},
       false},
      {"F10 not frozen attacks once, time and mode stay",
       {.pose_t = 2.0f, .enabled = true},
       {"0"},
       {.pose_t = 2.0f, .enabled = true},
       true},
      {"F10 frozen: attack mode from time 0",
       {.pose_t = 2.0f, .enabled = true, .frozen = true},
       {"0"},
       {.pose_t = 0.0f, .enabled = true, .frozen = true, .attack = true},
       true},
      {"F9 off ends attack mode",
       {.enabled = true, .frozen = true, .attack = true},
       {"9"},
       on,
       false},
      {"F8 off while frozen unfreezes",
       {.pose_t = 1.0f, .enabled = true, .frozen = true},
       {"8"},
       {.pose_t = 1.0f},
       false},
      {"F10 while off does nothing", off, {"0"}, off, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RigDebug d = c.start;
    RigKeyOutcome out;
    // The state carries over from frame to frame while the outcome is overwritten, so last_attack
    // speaks only for the final frame.
    for (const std::string& f : c.frames) out = apply_rig_keys(d, keys_of(f));
    EXPECT_FLOAT_EQ(d.pose_t, c.end.pose_t);
    EXPECT_EQ(d.enabled, c.end.enabled);
    EXPECT_EQ(d.frozen, c.end.frozen);
    EXPECT_EQ(d.attack, c.end.attack);
    EXPECT_EQ(out.attack, c.last_attack);
    // The hint follows the state after the keys were applied, so the frame in which F8 switches
    // off already asks for no hint.
    EXPECT_EQ(out.hint, d.enabled);
  }
}

TEST(RigDebugTest, HintText) {
  RigDebug d{.enabled = true};
  EXPECT_EQ(rig_hint_text(d),
            "RIG DBG  t=0.000s   [F8] bones  [F9] freeze  [,/.] step  [F10] attack");
  // The freeze has to come first: a step on a running pose would be ignored and the time would
  // still read 0.000.
  apply_rig_keys(d, keys_of("9"));
  apply_rig_keys(d, keys_of(">"));
  EXPECT_EQ(rig_hint_text(d),
            "RIG DBG  t=0.042s  (FROZEN)   [F8] bones  [F9] freeze  [,/.] step  [F10] attack");
}

// ---- geometry ----

void expect_vec(glm::vec3 got, glm::vec3 want) {
  // The tolerance leaves room for the rounding of rotations and normalising, which exact
  // comparison would trip over.
  EXPECT_NEAR(got.x, want.x, 1e-5f);
  EXPECT_NEAR(got.y, want.y, 1e-5f);
  EXPECT_NEAR(got.z, want.z, 1e-5f);
}

TEST(RigGeometryTest, ShaftFollowsTheModelWithoutItsScale) {
  // The centre sits 0.05 below the model's origin and the shaft reaches 0.75 to each side: -0.05 -
  // 0.75 = -0.8 and -0.05 + 0.75 = 0.7.
  const Shaft plain = shaft_world(glm::mat4(1.0f));
  expect_vec(plain.center, {0, -0.05f, 0});
  expect_vec(plain.dir, {0, 1, 0});
  expect_vec(plain.start, {0, -0.8f, 0});
  expect_vec(plain.end, {0, 0.7f, 0});

  // Lying along +X at (1, 2, 3), scaled by 2: the centre scales, the shaft stays 1.5 long.
  engine::Transform t = engine::Transform::from_xyz(1, 2, 3);
  // A turn of -90 degrees about Z takes +Y to +X. The centre offset of -0.05 is doubled by the
  // scale and turned to -0.1 along X, which gives 1 - 0.1 = 0.9.
  t.rotation = glm::angleAxis(-glm::half_pi<float>(), glm::vec3(0, 0, 1));
  t.scale = glm::vec3(2.0f);
  const Shaft s = shaft_world(t.compute_matrix());
  expect_vec(s.dir, {1, 0, 0});
  expect_vec(s.center, {0.9f, 2, 3});
  EXPECT_NEAR(glm::distance(s.start, s.end), 1.5f, 1e-5f);
}

TEST(RigGeometryTest, HandToAxisAndBodySegments) {
  const Shaft s = shaft_world(glm::mat4(1.0f));  // y from -0.8 to 0.7 on the y axis
  // On the axis beyond the end: 0 to the axis, but 0.3 to the segment.
  const glm::vec3 beyond{0, 1.0f, 0};
  // axis_distance measures to the endless line through the shaft, so height does not matter,
  // whereas closest_on_segment stops at the ends: t is held at 1 and 1.0 - 0.7 leaves 0.3.
  EXPECT_NEAR(axis_distance(beyond, s), 0.0f, 1e-6f);
  const SegmentPoint p = closest_on_segment(beyond, s.start, s.end);
  EXPECT_FLOAT_EQ(p.t, 1.0f);
  EXPECT_NEAR(glm::distance(beyond, p.point), 0.3f, 1e-5f);
  EXPECT_NEAR(axis_distance({0.2f, 5.0f, 0}, s), 0.2f, 1e-6f);

  struct Case {
    const char* name;
    glm::vec3 a, b;
    // u is the place on the way from a to b where the minimum was found, 0 at a and 1 at b.
    float min, u;
  };
  // For the last case the nearest shaft point is the end at y 0.7, so the distance is the root of
  // 0.3² + 0.4², which is 0.5. The crossing case needs a sample exactly at the middle, since u is
  // compared as 0.5.
  const Case cases[] = {
      {"touching at the hand end", {1, 0, 0}, {0, 0, 0}, 0.0f, 1.0f},
      {"crossing in the middle", {-0.5f, 0.2f, 0}, {0.5f, 0.2f, 0}, 0.0f, 0.5f},
      {"parallel: the first sample wins", {0.3f, -0.5f, 0}, {0.3f, 0.5f, 0}, 0.3f, 0.0f},
      {"past the end measures to the end point", {0, 1.0f, 0.4f}, {0, 1.0f, 0.8f}, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SegmentMin m = segment_min(c.a, c.b, s);
    EXPECT_NEAR(m.min, c.min, 1e-5f);
    EXPECT_FLOAT_EQ(m.u, c.u);
  }
}

// ---- drawing ----

std::vector<BoneRecord> two_hand_bones(glm::vec3 hand_l) {
  // The entities are bare ids without a world; they only let a record name its parent. Ids 8 and 9
  // belong to no record, which leaves both hands without a bone line.
  const auto e = [](std::uint32_t i) { return engine::Entity{i, 0}; };
  return {
      {"hips", e(1), {0, 1, 0}, std::nullopt},
      {"spine_pivot", e(2), {0, 1.2f, 0}, e(1)},
      {"neck", e(3), {0, 1.5f, 0}, e(2)},
      {"shoulder_l", e(4), {0.1f, 1.4f, 0}, e(2)},
      {"hand_l", e(5), hand_l, e(9)},  // its forearm is no recorded bone: no line
      {"shoulder_r", e(6), {-0.1f, 1.4f, 0}, e(2)},
      {"hand_r", e(7), {-0.3f, 1.0f, 0.2f}, e(8)},
  };
}

TEST(RigDrawTest, BonesCrossesHandLinesAndShaft) {
  const Shaft s = shaft_world(glm::mat4(1.0f));
  const auto bones = two_hand_bones({0.05f, 0.2f, 0});  // 0.05 from the shaft: held
  engine::Gizmos g;
  draw_actor_rig(g, bones, true, std::span(&s, 1));
  const auto& lines = g.lines();
  // 4 bone lines (spine, neck, two shoulders), 3 per cross, one hand line.
  ASSERT_EQ(lines.size(), 4u + 3u * bones.size() + 1u);
  // The bone lines come before the crosses and in record order. The hips have no parent to join,
  // so index 0 is the spine, 1 the neck, and 2 and 3 the shoulders.
  EXPECT_EQ(lines[0].color_srgb, glm::vec4(0.85f, 0.85f, 0.85f, 1.0f)) << "spine";
  EXPECT_EQ(lines[2].color_srgb, glm::vec4(0.35f, 0.85f, 1.0f, 1.0f)) << "shoulder_l";
  EXPECT_EQ(lines[3].color_srgb, glm::vec4(1.0f, 0.55f, 0.25f, 1.0f)) << "shoulder_r";
  // The hand line is drawn last and belongs to hand_l, which is why moving that hand alone changes
  // its colour below.
  EXPECT_EQ(lines.back().color_srgb, glm::vec4(0.3f, 1.0f, 0.4f, 1.0f));

  engine::Gizmos far_hand;
  draw_actor_rig(far_hand, two_hand_bones({0.5f, 0.2f, 0}), true, std::span(&s, 1));
  // At 0.5 from the shaft the hand still gets its line, but in red: it is near enough to matter
  // and too far to count as holding.
  EXPECT_EQ(far_hand.lines().back().color_srgb, glm::vec4(1.0f, 0.15f, 0.15f, 1.0f));
  engine::Gizmos one_handed;
  // Same bones and same shaft, only the two-handed flag is off: exactly the hand line must go.
  draw_actor_rig(one_handed, bones, false, std::span(&s, 1));
  EXPECT_EQ(one_handed.lines().size(), lines.size() - 1);
  engine::Gizmos away;
  draw_actor_rig(away, two_hand_bones({3.0f, 0.2f, 0}), true, std::span(&s, 1));
  EXPECT_EQ(away.lines().size(), lines.size() - 1) << "a shaft beyond 1.5 draws no hand line";

  engine::Gizmos shaft;
  draw_shaft(shaft, s);
  ASSERT_EQ(shaft.lines().size(), 1u);
  EXPECT_EQ(shaft.lines()[0].color_srgb, glm::vec4(1.0f, 0.2f, 0.8f, 1.0f));
  ASSERT_EQ(shaft.spheres().size(), 1u);
  // The sphere marks the upper end, so the drawing also tells which way the shaft points.
  expect_vec(shaft.spheres()[0].center, s.end);
  EXPECT_FLOAT_EQ(shaft.spheres()[0].radius, 0.05f);
  EXPECT_EQ(shaft.spheres()[0].segments, 32);
}

// ---- report ----

TEST(RigReportTest, GateReportsOnNewTimesAndEvery30Frames) {
  // due does the counting itself, while last is written by the caller once a report has gone out.
  // The loop below plays that caller.
  RigReportGate gate;
  RigDebug d{.pose_t = 0.5f, .enabled = true, .frozen = true};
  std::vector<int> reported;
  for (int frame = 0; frame < 65; ++frame) {
    // The report at frame 40 also restarts the count: the next one would fall on frame 70. If the
    // count ran on from frame 30, 60 would show up in the list, which is why the loop runs to 65.
    if (frame == 40) d.pose_t += RIG_STEP_SECS;  // a step reports on that frame
    if (gate.due(d)) {
      reported.push_back(frame);
      gate.last = d.pose_t;
    }
  }
  EXPECT_EQ(reported, (std::vector<int>{0, 30, 40}));

  RigReportGate never_written;  // no actor had both hands: the time is never remembered
  int count = 0;
  for (int frame = 0; frame < 5; ++frame) count += never_written.due(d) ? 1 : 0;
  EXPECT_EQ(count, 5);

  RigReportGate thawed;
  // A report needs the debugger to be both on and frozen. With one of them missing, due returns
  // early and must not count the frame either.
  EXPECT_FALSE(thawed.due(RigDebug{.enabled = true}));
  EXPECT_FALSE(thawed.due(RigDebug{.frozen = true}));
  EXPECT_EQ(thawed.counter, 0u);
}

engine::VariableCurve still_curve() {
  // A single key at time 0 is enough for a curve to be accepted; the binding report looks at which
  // targets have curves, not at their values.
  engine::VariableCurve c;
  c.times = {0.0f};
  c.values = {glm::vec4(0.0f)};
  return c;
}

TEST(RigReportTest, BindingOfTheTwoHandedIdle) {
  engine::AnimationClip clip;
  std::unordered_set<engine::AnimationTargetId> rig;
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "bone" + std::to_string(i);
    ASSERT_TRUE(
        clip.add_curve_to_target(engine::AnimationTargetId::from_name(name), still_curve()));
    // Only the first 57 of 60 names go into the rig, so bone57 to bone59 have a channel but no
    // target and become the three orphans.
    if (i < 57) {
      rig.insert(engine::AnimationTargetId::from_name(name));
      names.push_back(name);
    }
  }
  names.push_back("");  // a target without a name
  const auto lines = rig_binding_lines(&clip, rig, names);
  // One summary, three orphans and one list of the rig's names.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "[rigdbg] BIND idle_2h: 60 channels, 57 bound, 3 orphan");
  // The order of the orphan lines is not promised, so both sides are sorted before they are
  // compared.
  std::vector<std::string> orphans(lines.begin() + 1, lines.begin() + 4);
  std::sort(orphans.begin(), orphans.end());
  std::vector<std::string> want;
  for (const char* n : {"bone57", "bone58", "bone59"})
    want.push_back("[rigdbg]   orphan target " +
                   engine::AnimationTargetId::from_name(n).debug_string());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(orphans, want);
  EXPECT_TRUE(lines[4].starts_with("[rigdbg]   rig targets: [\"bone0\", \"bone1\", "));
  EXPECT_TRUE(lines[4].ends_with(", \"bone56\", \"\"]"));

  // A null clip is a valid argument, and gives this one line in place of the whole report.
  EXPECT_EQ(rig_binding_lines(nullptr, rig, names),
            std::vector<std::string>{"[rigdbg] BIND idle_2h: clip asset NOT loaded"});
}

TEST(RigReportTest, HandBoneAndShaftLines) {
  const Shaft near = shaft_world(glm::mat4(1.0f));
  const Shaft far = shaft_world(glm::translate(glm::mat4(1.0f), glm::vec3(9, 0, 0)));
  // The far shaft comes first on purpose: the report has to choose the shaft by distance and would
  // print a centre at x 9 if it took the first.
  const Shaft shafts[] = {far, near};
  const auto lines = rig_geometry_lines(0.5f, two_hand_bones({0.05f, 0.2f, 0}), shafts);
  // hand_r is 0.361 from the axis, the root of 0.3² + 0.2², but 0.469 from the segment, because
  // its height of 1.0 lies 0.3 beyond the end at 0.7. The torso's 0.300 is the hips at y 1.0 above
  // that same end. Bones print in a fixed order, with the neck last, not in record order.
  const std::vector<std::string> want = {
      "[rigdbg] t=0.500 hand_l=(0.050,0.200,0.000) hand_r=(-0.300,1.000,0.200)",
      "[rigdbg]   hips=(0.000,1.000,0.000)",
      "[rigdbg]   spine_pivot=(0.000,1.200,0.000)",
      "[rigdbg]   shoulder_l=(0.100,1.400,0.000)",
      "[rigdbg]   shoulder_r=(-0.100,1.400,0.000)",
      "[rigdbg]   neck=(0.000,1.500,0.000)",
      "[rigdbg]   shaft c=(0.000,-0.050,0.000) dir=(0.000,1.000,0.000)",
      "[rigdbg]   hand_l->shaft=0.050  hand_r->shaft=0.361",
      "[rigdbg]   seg arm_l: min=0.050 at t=1.00",
      "[rigdbg]   seg arm_r: min=0.469 at t=1.00",
      "[rigdbg]   seg torso: min=0.300 at t=0.00",
  };
  EXPECT_EQ(lines, want);

  // hand_r is the last record, so pop_back removes just that hand. The report needs both hands and
  // gives no lines at all without them.
  std::vector<BoneRecord> one_hand = two_hand_bones({0, 0, 0});
  one_hand.pop_back();
  EXPECT_TRUE(rig_geometry_lines(0.5f, one_hand, shafts).empty());
}

// ---- the systems in a headless app ----

class RigSystemsTest : public ::testing::Test {
 protected:
  enum class Set { Rig };
  void SetUp() override {
    auto& w = app.world();
    w.insert_resource(engine::Time{});
    w.insert_resource(engine::ButtonInput<engine::KeyCode>{});
    w.insert_resource(KeyboardCaptured{});
    w.insert_resource(RigDebug{});
    w.insert_resource(engine::Gizmos{});
    // The test app loads no plugins here, so the resources the systems work on are put in by hand
    // first.
    add_rig_debug_systems(app, Set::Rig);
  }
  // The keys are released only after the update, so the systems see them as pressed and a later
  // frame can press the same key afresh. The second clear drops the traces of the release before
  // the next frame begins.
  void frame(std::initializer_list<KeyCode> keys = {}, float dt = 0.1f) {
    auto& w = app.world();
    auto& input = *w.resource_mut<engine::ButtonInput<engine::KeyCode>>();
    for (KeyCode k : keys) input.press(k);
    w.resource_mut<engine::Time>()->advance_by(engine::Duration(dt));
    w.resource_mut<engine::Gizmos>()->clear();
    app.update();
    input.clear();
    for (KeyCode k : keys) input.release(k);
    input.clear();
  }
  const RigDebug& dbg() { return *app.world().resource<RigDebug>(); }
  std::size_t hints() {
    return app.world().query<engine::Entity, engine::With<RigDebugHint>>().count();
  }
  std::string hint_text() {
    for (auto t : app.world().query<const engine::Text&, engine::With<RigDebugHint>>())
      return t.text;
    return "<none>";
  }
  // TwoHanded is the only difference from the one-handed actor in the attack test, so it alone
  // decides who is asked to attack.
  engine::Entity two_handed_actor() {
    return app.world().spawn(AnimCtl{}, AnimClips{}, TwoHanded{});
  }
  engine::App app;
};

TEST_F(RigSystemsTest, KeysIgnoredWhileTheKeyboardIsCaptured) {
  app.world().resource_mut<KeyboardCaptured>()->captured = true;
  frame({KeyCode::F8});
  EXPECT_FALSE(dbg().enabled);
  EXPECT_EQ(hints(), 0u);
  app.world().resource_mut<KeyboardCaptured>()->captured = false;
  frame({KeyCode::F8});
  EXPECT_TRUE(dbg().enabled);
  // The hint gets one more frame to appear after the key, so the test does not depend on which of
  // the two frames spawns it.
  frame();
  EXPECT_EQ(hints(), 1u);
  frame({KeyCode::F9});
  frame({KeyCode::Period});
  frame();
  EXPECT_EQ(hint_text(),
            "RIG DBG  t=0.042s  (FROZEN)   [F8] bones  [F9] freeze  [,/.] step  [F10] attack");
  frame({KeyCode::F8});
  frame();
  EXPECT_EQ(hints(), 0u) << "switching off removes the hint";
  EXPECT_FALSE(dbg().frozen);
}

TEST_F(RigSystemsTest, FreezeHoldsEveryPlayerAndResumes) {
  engine::AnimationPlayer player;
  // One looping and one plain animation: the freeze has to reach each animation of a player, not
  // just the first.
  player.start(1).repeat();
  player.start(2);
  const engine::Entity p = app.world().spawn(std::move(player));
  *app.world().resource_mut<RigDebug>() =
      RigDebug{.pose_t = 0.75f, .enabled = true, .frozen = true};
  frame();
  for (const auto& [node, anim] :
       app.world().get<engine::AnimationPlayer>(p)->playing_animations()) {
    EXPECT_TRUE(anim.is_paused()) << node;
    EXPECT_FLOAT_EQ(anim.seek_time(), 0.75f) << node;
  }
  // paused records that the players are being held. It has to fall back to false once they run
  // again, which the frames after F9 check.
  EXPECT_TRUE(dbg().paused);
  frame({KeyCode::F9});
  frame();
  EXPECT_FALSE(dbg().paused);
  for (const auto& [node, anim] : app.world().get<engine::AnimationPlayer>(p)->playing_animations())
    EXPECT_FALSE(anim.is_paused()) << node;
}

TEST_F(RigSystemsTest, AttacksRepeatEveryThreeTenthsWhileFrozen) {
  const engine::Entity a = two_handed_actor();
  const engine::Entity one_handed = app.world().spawn(AnimCtl{}, AnimClips{});
  const auto attack_frames = [&](RigDebug start, bool env) {
    *app.world().resource_mut<RigDebug>() = start;
    // Declared outside the if so that the variable stays set for the whole run of 14 frames and is
    // put back when the lambda returns.
    testing::ScopedEnv scoped;
    if (env) scoped.set("QUORVEL_ATTACK", "");
    std::vector<int> out;
    for (int f = 0; f < 14; ++f) {
      frame({}, 0.125f);  // exact in binary, so the 0.3 s steps land on known frames
      AnimCtl& ctl = *app.world().get_mut<AnimCtl>(a);
      if (ctl.attack_pending) out.push_back(f);
      ctl.attack_pending = false;  // the state machine would take it
    }
    return out;
  };
  const RigDebug frozen{.enabled = true, .frozen = true};
  RigDebug attacking = frozen;
  attacking.attack = true;
  // Two frames make 0.25 s and three make 0.375 s, so an attack comes on each third frame. The
  // wait starts over at every attack: if the spare 0.075 s were carried along, the third attack
  // would land on frame 5 instead of 6.
  EXPECT_EQ(attack_frames(attacking, false), (std::vector<int>{0, 3, 6, 9, 12}));
  EXPECT_TRUE(attack_frames(frozen, false).empty());
  RigDebug thawed = attacking;
  thawed.frozen = false;
  EXPECT_TRUE(attack_frames(thawed, false).empty());
  // The switch turns attack mode on as well; the first attack after a pause comes at once.
  EXPECT_EQ(attack_frames(frozen, true).front(), 0);
  // Nothing clears this actor's flag between the runs, so one check at the end covers all four.
  EXPECT_FALSE(app.world().get<AnimCtl>(one_handed)->attack_pending);
}

TEST_F(RigSystemsTest, F10AsksEveryTwoHandedActorOnce) {
  const engine::Entity a = two_handed_actor();
  const engine::Entity b = two_handed_actor();
  *app.world().resource_mut<RigDebug>() = RigDebug{.pose_t = 2.0f, .enabled = true};
  frame({KeyCode::F10});
  EXPECT_TRUE(app.world().get<AnimCtl>(a)->attack_pending);
  EXPECT_TRUE(app.world().get<AnimCtl>(b)->attack_pending);
  EXPECT_FALSE(dbg().attack);
  EXPECT_FLOAT_EQ(dbg().pose_t, 2.0f);
}

TEST_F(RigSystemsTest, DrawsTheRigAndReportsTheTwoHandedActor) {
  auto& w = app.world();
  const engine::Entity actor = two_handed_actor();
  // hips -> spine -> neck, shoulders, hands: a small skeleton under the actor.
  const auto bone = [&](const char* name, glm::vec3 pos, engine::Entity parent) {
    // Each bone gets its world position directly, so the parent link does not move it. The links
    // serve to find the actor's bones and to join them with lines.
    const engine::Entity b =
        w.spawn(engine::Name(name), engine::GlobalTransform(glm::translate(glm::mat4(1.0f), pos)));
    w.set_parent(b, parent);
    return b;
  };
  const engine::Entity hips = bone("hips", {0, 1, 0}, actor);
  const engine::Entity spine = bone("spine_pivot", {0, 1.2f, 0}, hips);
  bone("neck", {0, 1.5f, 0}, spine);
  bone("hand_l", {0.05f, 0.2f, 0}, bone("shoulder_l", {0.1f, 1.4f, 0}, spine));
  const engine::Entity hand_r =
      bone("hand_r", {-0.3f, 1.0f, 0.2f}, bone("shoulder_r", {-0.1f, 1.4f, 0}, spine));
  // The weapon keeps an identity transform although it hangs on hand_r, which gives the same shaft
  // as in the geometry tests and puts hand_l 0.05 from it.
  const engine::Entity sword = w.spawn(WeaponModel{"Greatsword"}, engine::GlobalTransform());
  w.set_parent(sword, hand_r);

  testing::LogCapture log;
  *w.resource_mut<RigDebug>() = RigDebug{.pose_t = 0.5f, .enabled = true, .frozen = true};
  app.update();  // the gizmos are read before the next frame clears them
  const engine::Gizmos& g = *w.resource<engine::Gizmos>();
  // Bones: spine, neck, two shoulders, two hands; 7 crosses; one hand line; the shaft.
  EXPECT_EQ(g.lines().size(), 6u + 3u * 7u + 1u + 1u);
  EXPECT_EQ(g.spheres().size(), 1u);
  EXPECT_EQ(log.with("[rigdbg] t=0.500").size(), 1u);
  // One line each for the left arm, the right arm and the torso.
  EXPECT_EQ(log.with("[rigdbg]   seg ").size(), 3u);
  EXPECT_TRUE(log.with("BIND").empty()) << "no two-handed idle clip, no binding lines";
  // The pose time has not changed and only one frame has passed, so the gate holds the next report
  // back.
  frame();
  EXPECT_EQ(log.with("[rigdbg] t=").size(), 1u) << "the same time is not reported again at once";
}

}  // namespace
}  // namespace client
