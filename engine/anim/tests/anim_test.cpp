/*
 * Checks the animation code from the bottom up: ids from names, curve sampling, refusal of
 * malformed curves, playback time, the player's controls and finally blended poses. No World is
 * involved; the tests call the functions directly. Small helpers build curves and quaternions for
 * tables of cases, and each case's name is printed when it fails. The PlayerEvaluation tests share
 * a clip store and one bone id, and go through the order a frame uses: fill the store, build a
 * graph, play its nodes, advance, evaluate.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/anim/clip.hpp"
#include "engine/anim/graph.hpp"
#include "engine/anim/player.hpp"

using namespace engine;

namespace {

// Builds the curve without checking it, so the tests can make malformed ones as well.
VariableCurve curve(AnimatedProperty p, Interpolation i, std::vector<float> times,
                    std::vector<glm::vec4> values) {
  return VariableCurve{p, i, std::move(times), std::move(values)};
}

// Puts w last, the order in which curves store rotations; angle is in radians.
glm::vec4 quat_vec(float angle, glm::vec3 axis) {
  glm::quat q = glm::angleAxis(angle, axis);
  return {q.x, q.y, q.z, q.w};
}

// Compares component by component, so q and -q count as different although they are the same
// rotation. A test that accepts either must settle the sign first.
void expect_near(glm::vec4 a, glm::vec4 b, float eps, const std::string& what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], eps) << what << " component " << i;
}

}  // namespace

TEST(AnimationTargetId, DerivedFromTheNameOnly) {
  // The id depends on the characters alone, whatever kind of string holds them.
  EXPECT_EQ(AnimationTargetId::from_name("hips"),
            AnimationTargetId::from_name(std::string("hips")));
  EXPECT_NE(AnimationTargetId::from_name("hips"), AnimationTargetId::from_name("Hips"));
  EXPECT_NE(AnimationTargetId::from_name("hand_l"), AnimationTargetId::from_name("hand_r"));
  EXPECT_NE(AnimationTargetId::from_name(""), AnimationTargetId{});
  auto s = AnimationTargetId::from_name("neck").debug_string();
  EXPECT_EQ(s.rfind("AnimationTargetId(", 0), 0u);
  // Two 64-bit halves of 16 hex digits each make 32. Without zero padding the length would vary
  // with the id.
  EXPECT_EQ(s.size(), std::string("AnimationTargetId()").size() + 32);
}

TEST(SampleCurve, InterpolationModesAndEnds) {
  const auto T = AnimatedProperty::Translation;
  auto step =
      curve(T, Interpolation::Step, {0, 1, 2}, {{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}});
  // The first key sits at 1, not 0, so time must be measured from the key: t = 1.5 is a quarter of
  // the way from 1 to 3 and gives (1, 2).
  auto linear = curve(T, Interpolation::Linear, {1, 3}, {{0, 0, 0, 0}, {4, 8, 0, 0}});
  // Cubic with zero tangents: smoothstep between the two values.
  auto cubic =
      curve(T, Interpolation::CubicSpline, {0, 2},
            {{9, 9, 9, 9}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {10, 0, 0, 0}, {9, 9, 9, 9}});
  // Cubic with tangents only: value 0 at both ends, slope 1 at the start.
  auto cubic_tan =
      curve(T, Interpolation::CubicSpline, {0, 1},
            {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  auto single = curve(T, Interpolation::Linear, {0.5f}, {{7, 7, 7, 0}});
  // The 9s in `cubic` fill the first in-tangent and the last out-tangent, which no segment reads,
  // so a mix-up in the key layout shows at once. At t = 0.5 of 2, s is 0.25 and the value is 10 *
  // 0.15625. For `cubic_tan` at s = 0.5 the start tangent weighs 0.125 - 0.5 + 0.5 = 0.125.
  struct Case {
    const char* name;
    const VariableCurve* c;
    float t;
    glm::vec4 want;
  } cases[] = {
      {"step before start", &step, -1, {0, 0, 0, 0}},
      {"step inside holds left key", &step, 1.99f, {10, 0, 0, 0}},
      {"step on a key", &step, 1, {10, 0, 0, 0}},
      {"step after end", &step, 5, {20, 0, 0, 0}},
      {"linear before first key", &linear, 0, {0, 0, 0, 0}},
      {"linear middle", &linear, 2, {2, 4, 0, 0}},
      {"linear quarter", &linear, 1.5f, {1, 2, 0, 0}},
      {"linear after", &linear, 9, {4, 8, 0, 0}},
      {"cubic start uses the value not the tangent", &cubic, 0, {0, 0, 0, 0}},
      {"cubic middle", &cubic, 1, {5, 0, 0, 0}},
      {"cubic quarter", &cubic, 0.5f, {10 * 0.15625f, 0, 0, 0}},
      {"cubic end", &cubic, 2, {10, 0, 0, 0}},
      {"cubic tangent", &cubic_tan, 0.5f, {0.125f, 0, 0, 0}},
      {"single key", &single, 3, {7, 7, 7, 0}},
  };
  for (const auto& c : cases) {
    // sample_curve indexes keys without checking the curve, so a bad one must stop the test before
    // it is sampled.
    ASSERT_TRUE(c.c->valid()) << c.name;
    expect_near(sample_curve(*c.c, c.t), c.want, 1e-5f, c.name);
  }
}

TEST(SampleCurve, RotationsSlerpAndComeOutNormalised) {
  const glm::vec3 y{0, 1, 0};
  auto lin = curve(AnimatedProperty::Rotation, Interpolation::Linear, {0, 1},
                   {quat_vec(0, y), quat_vec(2.0f, y)});
  // Half way can't tell a slerp from a normalised straight blend, as both give 1 radian. The
  // quarter can: the straight blend would reach about 0.47 instead of 0.5.
  expect_near(sample_curve(lin, 0.5f), quat_vec(1.0f, y), 1e-5f, "slerp half way");
  expect_near(sample_curve(lin, 0.25f), quat_vec(0.5f, y), 1e-5f,
              "slerp keeps constant angular speed");
  // The same end rotation stored with the opposite sign still takes the short way.
  auto flipped = curve(AnimatedProperty::Rotation, Interpolation::Linear, {0, 1},
                       {quat_vec(0, y), -quat_vec(2.0f, y)});
  // The keys' dot product is -cos(1), about -0.54, so slerp negates the second one. Either sign of
  // the result is accepted here.
  glm::vec4 q = sample_curve(flipped, 0.25f);
  if (q.w < 0) q = -q;
  expect_near(q, quat_vec(0.5f, y), 1e-5f, "short way");
  // Keys almost equal: no division by a vanishing sine.
  auto close = curve(AnimatedProperty::Rotation, Interpolation::Linear, {0, 1},
                     {quat_vec(0, y), quat_vec(1e-4f, y)});
  // The dot product of these keys rounds to 1 in a float, which would make the sine 0; slerp
  // blends them in a straight line instead.
  expect_near(sample_curve(close, 0.5f), quat_vec(0.5e-4f, y), 1e-6f, "nearly equal keys");
  // Spline output is normalised even when the raw cubic is not unit length.
  auto cub = curve(
      AnimatedProperty::Rotation, Interpolation::CubicSpline, {0, 1},
      {{0, 0, 0, 0}, quat_vec(0, y), {0, 0, 0, 0}, {0, 0, 0, 0}, quat_vec(2.0f, y), {0, 0, 0, 0}});
  // With zero tangents the raw value at the middle is the mean of both keys, only cos(0.5), about
  // 0.88, long.
  EXPECT_NEAR(glm::length(sample_curve(cub, 0.5f)), 1.0f, 1e-5f);
}

TEST(VariableCurve, MalformedCurvesAreRefused) {
  const auto T = AnimatedProperty::Translation;
  AnimationClip clip;
  auto id = AnimationTargetId::from_name("bone");
  struct Case {
    const char* name;
    VariableCurve c;
  } bad[] = {
      {"no keys", curve(T, Interpolation::Linear, {}, {})},
      {"fewer values than keys", curve(T, Interpolation::Linear, {0, 1}, {{0, 0, 0, 0}})},
      {"cubic needs three values per key", curve(T, Interpolation::CubicSpline, {0, 1}, {{}, {}})},
      {"times go back", curve(T, Interpolation::Linear, {1, 0}, {{}, {}})},
      {"time not a number", curve(T, Interpolation::Step, {NAN}, {{}})},
  };
  for (auto& b : bad) EXPECT_FALSE(clip.add_curve_to_target(id, b.c)) << b.name;
  // A refused curve must not leave an empty entry behind: sample_clip takes a found list to mean
  // that the clip drives the bone.
  EXPECT_EQ(clip.curves_for_target(id), nullptr);
  EXPECT_TRUE(clip.add_curve_to_target(id, curve(T, Interpolation::Linear, {0, 1.5f}, {{}, {}})));
  EXPECT_FLOAT_EQ(clip.duration(), 1.5f);
}

TEST(ActiveAnimation, RepeatPauseSeekResume) {
  struct Case {
    // Each case runs on a clip of length 1. Forever: 0.6, then 1.2 wraps to 0.2, then 0.8. Count
    // 2: 0.9, then 1.8 wraps to 0.8 with one completion, then 1.7 is the second and is clamped to
    // 1.
    const char* name;
    RepeatAnimation repeat;
    std::vector<float> steps;
    float want_time;
    bool want_finished;
    std::uint32_t want_completions;
  } cases[] = {
      {"once stops at the end", RepeatAnimation::never(), {0.6f, 0.6f}, 1.0f, true, 1},
      {"forever wraps", RepeatAnimation::forever(), {0.6f, 0.6f, 0.6f}, 0.8f, false, 1},
      {"count 2 plays twice", RepeatAnimation::times(2), {0.9f, 0.9f, 0.9f}, 1.0f, true, 2},
      {"not yet at the end", RepeatAnimation::never(), {0.25f}, 0.25f, false, 0},
  };
  for (const auto& c : cases) {
    ActiveAnimation a;
    a.set_repeat(c.repeat);
    for (float s : c.steps) a.update(s, 1.0f);
    EXPECT_NEAR(a.seek_time(), c.want_time, 1e-5f) << c.name;
    EXPECT_EQ(a.is_finished(), c.want_finished) << c.name;
    EXPECT_EQ(a.completions(), c.want_completions) << c.name;
  }

  ActiveAnimation a;
  a.repeat();
  a.update(0.3f, 1.0f);
  a.pause().seek_to(0.75f);
  // A seek keeps the position it left as the last seek time.
  EXPECT_FLOAT_EQ(a.last_seek_time(), 0.3f);
  a.update(0.5f, 1.0f);  // paused: time holds
  EXPECT_FLOAT_EQ(a.seek_time(), 0.75f);
  // 0.75 + 0.5 = 1.25 wraps to 0.25 because the animation repeats; without repeat() it would stop
  // at 1.
  a.resume().update(0.5f, 1.0f);
  EXPECT_NEAR(a.seek_time(), 0.25f, 1e-5f);
}

TEST(AnimationPlayer, PlayStartStopAll) {
  AnimationPlayer p;
  p.play(1).repeat();
  // Updated directly with a length given by hand, so no graph or clip is needed.
  p.animation_mut(1)->update(0.4f, 1.0f);
  p.play(1);  // already playing: goes on
  EXPECT_NEAR(p.animation(1)->seek_time(), 0.4f, 1e-6f);
  EXPECT_EQ(p.animation(1)->repeat_mode(), RepeatAnimation::forever());
  // Unlike play, start drops the running state, so both the time and the repeat mode set above are
  // gone.
  p.start(1);  // from the beginning, settings reset
  EXPECT_EQ(p.animation(1)->seek_time(), 0.0f);
  EXPECT_EQ(p.animation(1)->repeat_mode(), RepeatAnimation::never());
  p.play(2);
  p.pause_all();
  EXPECT_TRUE(p.all_paused());
  p.resume_all();
  EXPECT_FALSE(p.all_paused());
  p.stop_all();
  EXPECT_FALSE(p.is_playing_animation(1));
  EXPECT_TRUE(p.playing_animations().empty());
}

class PlayerEvaluation : public ::testing::Test {
 protected:
  Assets<AnimationClip> clips;
  AnimationTargetId arm = AnimationTargetId::from_name("arm_l");

  // Adds a clip that slides the arm along x from 0 to to_x in `length` seconds: slide(4, 1) is at
  // 2 after 0.5 s.
  Handle<AnimationClip> slide(float to_x, float length) {
    AnimationClip c;
    c.add_curve_to_target(arm, curve(AnimatedProperty::Translation, Interpolation::Linear,
                                     {0, length}, {{0, 0, 0, 0}, {to_x, 0, 0, 0}}));
    return clips.add(std::move(c));
  }
};

TEST_F(PlayerEvaluation, ClipStillLoadingWaitsAtItsStart) {
  Handle<AnimationClip> loading = clips.reserve_handle();  // never filled
  auto [graph, nodes] = AnimationGraph::from_clips({loading});
  AnimationPlayer p;
  p.play(nodes[0]).repeat();
  advance_player(p, graph, clips, 0.5f);
  // The half second must not count while the clip is missing, or it would begin in the middle once
  // loaded.
  EXPECT_EQ(p.animation(nodes[0])->seek_time(), 0.0f);
  BonePose pose;
  // A pose that differs from the default shows that a false result leaves it alone.
  pose.translation = {1, 2, 3};
  EXPECT_FALSE(evaluate_target(p, graph, clips, arm, pose));
  EXPECT_EQ(pose.translation, glm::vec3(1, 2, 3));
  // Once the clip is in the store the same handle plays.
  AnimationClip c;
  c.add_curve_to_target(
      arm, curve(AnimatedProperty::Translation, Interpolation::Linear, {0, 1}, {{}, {2, 0, 0, 0}}));
  // Filling the reserved handle is enough: the graph node and the player stay as they are. Time
  // starts from 0, so 0.5 s on a slide from 0 to 2 gives 1.
  clips.insert(loading, std::move(c));
  advance_player(p, graph, clips, 0.5f);
  EXPECT_TRUE(evaluate_target(p, graph, clips, arm, pose));
  EXPECT_NEAR(pose.translation.x, 1.0f, 1e-5f);
  // The whole translation is replaced, so the y of 2 set above goes to 0.
  EXPECT_EQ(pose.translation.y, 0.0f);
}

TEST_F(PlayerEvaluation, WeightsBlendAndOtherTargetsStayPut) {
  auto a = slide(4, 1);
  auto b = slide(-4, 1);
  AnimationGraph graph;
  auto na = graph.add_clip(a, 3.0f);
  auto nb = graph.add_clip(b, 1.0f);
  AnimationPlayer p;
  p.play(na);
  p.play(nb);
  advance_player(p, graph, clips, 0.5f);
  BonePose pose;
  ASSERT_TRUE(evaluate_target(p, graph, clips, arm, pose));
  // Half way the clips stand at 2 and -2; the sum 6 - 2 is divided by the total weight 4, which
  // gives 1.
  EXPECT_NEAR(pose.translation.x, (3 * 2.0f + 1 * -2.0f) / 4.0f, 1e-5f);
  BonePose other;
  // Both clips have samples but no curves for this bone, so nothing drives it.
  EXPECT_FALSE(evaluate_target(p, graph, clips, AnimationTargetId::from_name("arm_r"), other));
  // A zero weight node does not count.
  AnimationGraph g2;
  auto n0 = g2.add_clip(a, 0.0f);
  AnimationPlayer p2;
  p2.play(n0);
  // The clip does drive the arm, but collect_clip_samples drops a weight of 0, so no sample is
  // left to evaluate.
  EXPECT_FALSE(evaluate_target(p2, g2, clips, arm, other));
}
