// The viewer's rules one by one: the orbit camera, clip lists and keys, strip planning and
// finishing, framing, labels and the gear report's frame.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/viewer/systems.hpp"
#include "support/fake_assets.hpp"
#include "support/temp_dir.hpp"

namespace client::viewer {
namespace {

namespace fs = std::filesystem;
using testing::fake_handle;

// ---- orbit ----

TEST(Orbit, StartFromTheConfiguration) {
  ViewerCfg cfg;
  Orbit o = Orbit::from(cfg);
  // 0.6 * pi / 180 = 0.0105. The configuration holds degrees, the orbit radians; the default pitch
  // of 0.4363 is 25 degrees.
  EXPECT_NEAR(o.yaw, 0.0105f, 1e-4f) << "0.6 degrees, not radians";
  EXPECT_NEAR(o.pitch, 0.4363f, 1e-4f);
  EXPECT_EQ(o.dist, 4.0f);
  EXPECT_EQ(o.focus, glm::vec3(0, 0.8f, 0));
  EXPECT_FALSE(o.pinned);
  cfg.pitch = 30.0f;
  EXPECT_NEAR(Orbit::from(cfg).pitch, 0.5236f, 1e-4f);
  cfg.focus = glm::vec3(1, 2, 3);
  EXPECT_TRUE(Orbit::from(cfg).pinned) << "a focus alone pins the view";
  // Cleared so that the next check shows the distance pinning the view without help from the
  // focus.
  cfg.focus.reset();
  cfg.dist = 7.0f;
  EXPECT_TRUE(Orbit::from(cfg).pinned);
}

TEST(Orbit, DragPanZoomAndKeys) {
  Orbit o;
  // One unit of drag turns by 0.008 radians: 10 gives 0.08 and -20 gives -0.16.
  orbit_turn(o, {10.0f, -20.0f});
  EXPECT_NEAR(o.yaw, 0.08f, 1e-6f);
  EXPECT_NEAR(o.pitch, -0.16f, 1e-6f) << "dragging up lowers the pitch";
  // Far beyond the limit on purpose. The pitch stops at 1.55 on either side, just short of a
  // quarter turn (1.5708), so the eye does not tip over the pole.
  orbit_turn(o, {0.0f, -1000.0f});
  EXPECT_EQ(o.pitch, -1.55f);
  orbit_turn(o, {0.0f, 5000.0f});
  EXPECT_EQ(o.pitch, 1.55f);

  Orbit p;  // yaw 0, pitch 0: x right, z towards the camera
  // At this distance one unit of drag moves the focus by 1.5, far above the tolerance of the
  // checks.
  p.dist = 1000.0f;
  orbit_pan(p, {1.0f, 0.0f});
  EXPECT_NEAR(p.focus.x, 1.5f, 1e-5f);
  // Vertical drag slides the focus along the ground, away from the camera, and leaves its height
  // alone.
  orbit_pan(p, {0.0f, 1.0f});
  EXPECT_NEAR(p.focus.z, -1.5f, 1e-5f);
  EXPECT_NEAR(p.focus.y, 0.8f, 1e-6f) << "no lift at pitch 0";

  Orbit z;
  // One step in takes off 12 percent: 4 * 0.88 = 3.52. Zooming also pins the view, so that the
  // automatic framing does not undo what the user chose.
  orbit_zoom(z, 1.0f);
  EXPECT_NEAR(z.dist, 3.52f, 1e-5f);
  EXPECT_TRUE(z.pinned);
  // Large steps end at the limits, 1000 outwards and 0.02 inwards; the distance can reach neither
  // zero nor a negative value.
  orbit_zoom(z, -200.0f);
  EXPECT_EQ(z.dist, 1000.0f);
  orbit_zoom(z, 400.0f);
  EXPECT_EQ(z.dist, 0.02f);

  struct Case {
    MoveKeys keys;
    glm::vec3 move;  // per second at distance 1 and yaw 0
  };
  // Two keys add up without being normalised: forward and right give 0.8 on both axes, so the
  // diagonal is faster, about 1.13 a second.
  const Case cases[] = {
      {{.forward = true}, {0, 0, -0.8f}}, {{.back = true}, {0, 0, 0.8f}},
      {{.left = true}, {-0.8f, 0, 0}},    {{.right = true}, {0.8f, 0, 0}},
      {{.up = true}, {0, 0.8f, 0}},       {{.forward = true, .right = true}, {0.8f, 0, -0.8f}},
  };
  for (const Case& c : cases) {
    Orbit m;
    m.dist = 1.0f;
    m.focus = glm::vec3(0);
    // The last argument is the elapsed time in seconds; a full second makes the result equal to
    // the speed.
    orbit_move(m, c.keys, 1.0f);
    EXPECT_NEAR(glm::distance(m.focus, c.move), 0.0f, 1e-6f);
  }
  Orbit low;
  // Starts 0.1 above the floor, less than a second's movement, so the step has to be cut off at
  // -50.
  low.focus.y = -49.9f;
  orbit_move(low, {.down = true}, 1.0f);
  EXPECT_EQ(low.focus.y, -50.0f);

  Orbit eye;
  eye.focus = glm::vec3(1, 2, 3);
  eye.dist = 2.0f;
  // A quarter turn moves the eye from the z axis to the x axis: the focus (1, 2, 3) plus 2 along x
  // is (3, 2, 3).
  eye.yaw = 1.5707964f;
  EXPECT_NEAR(glm::distance(orbit_eye(eye), glm::vec3(3, 2, 3)), 0.0f, 1e-5f);
}

TEST(Labels, SameSizeAndHeightInTheWorldAtAnyScale) {
  // Both values are divided by the subject's scale, which cancels it again in the world: height
  // 2.05 / 2 = 1.025. Scales below 0.01, negative ones included, count as 0.01, which gives 0.35 /
  // 0.01 = 35 and 2.05 / 0.01 = 205 and avoids a division by zero.
  EXPECT_FLOAT_EQ(label_placement(1.0f).font_size, 0.35f);
  EXPECT_FLOAT_EQ(label_placement(2.0f).height, 1.025f);
  EXPECT_FLOAT_EQ(label_placement(0.0f).font_size, 35.0f) << "drawn as for scale 0.01";
  EXPECT_FLOAT_EQ(label_placement(-3.0f).height, 205.0f);
}

// ---- clips ----

struct ClipFile {
  engine::Gltf gltf;
  // Kept in file order, so that tests can tell which clip a sorted list entry refers to.
  std::vector<engine::Handle<engine::AnimationClip>> h;
  // Walk and Idle named, a third clip unnamed, as in a file whose clips are 0 Walk, 1 Idle, 2.
  ClipFile() {
    for (int i = 0; i < 3; ++i) h.push_back(fake_handle<engine::AnimationClip>());
    gltf.animations = h;
    gltf.named_animations = {{"Walk", h[0]}, {"Idle", h[1]}};
  }
};

std::vector<std::string> names(const std::vector<NamedClip>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.first);
  return out;
}

TEST(Clips, ListAndStartClip) {
  const ClipFile f;
  const auto list = clip_list(f.gltf, nullptr);
  // Named clips are sorted by name and the unnamed one follows, called by its index in the file.
  // Plain text sorting would put '#' before the letters.
  EXPECT_EQ(names(list), (std::vector<std::string>{"Idle", "Walk", "#2"}));
  EXPECT_EQ(list[2].second, f.h[2]);

  engine::Gltf extra;
  const auto extra_walk = fake_handle<engine::AnimationClip>();
  extra.named_animations = {{"Walk", extra_walk}, {"Attack", fake_handle<engine::AnimationClip>()}};
  const auto both = clip_list(f.gltf, &extra);
  // Clips of the same name are both kept, so the extra file adds to the list and hides nothing.
  EXPECT_EQ(names(both), (std::vector<std::string>{"Attack", "Idle", "Walk", "Walk", "#2"}));
  EXPECT_EQ(both[2].second, f.h[0]) << "the subject's own clip comes first on a tie";
  EXPECT_EQ(both[3].second, extra_walk);

  struct Case {
    std::optional<std::string> request;
    std::size_t index;
    bool warned;
  };
  // A number after '#' is a position in the sorted list, so #1 is Walk although the file has Idle
  // there. Beyond the end it becomes the last entry: #9 gives 2. Text matches a part of a name in
  // any case, as "AL" does in Walk. A malformed number falls back to the first clip silently; an
  // unmatched name does so with a warning.
  const Case cases[] = {
      {std::nullopt, 0, false}, {"", 0, false},    {"#1", 1, false}, {"#+1", 1, false},
      {"#9", 2, false},         {"#-1", 0, false}, {"#x", 0, false}, {"walk", 1, false},
      {"AL", 1, false},         {"dl", 0, false},  {"run", 0, true},
  };
  for (const Case& c : cases) {
    const StartClip s = choose_clip(list, c.request);
    EXPECT_EQ(s.index, c.index) << c.request.value_or("<none>");
    EXPECT_EQ(s.warning.has_value(), c.warned) << c.request.value_or("<none>");
  }
  EXPECT_EQ(choose_clip(list, std::string("run")).warning,
            "[viewer] no clip matching 'run' — playing 'Idle'");
}

TEST(Clips, KeysStepAndWrap) {
  using engine::KeyCode;
  struct Case {
    std::vector<KeyCode> keys;
    int step;
  };
  // When keys for both directions are pressed in one frame, the step back wins.
  const Case cases[] = {{{}, 0},
                        {{KeyCode::KeyN}, 1},
                        {{KeyCode::ArrowRight}, 1},
                        {{KeyCode::KeyM}, -1},
                        {{KeyCode::ArrowLeft}, -1},
                        {{KeyCode::KeyN, KeyCode::KeyM}, -1}};
  for (const Case& c : cases) {
    engine::ButtonInput<KeyCode> input;
    for (KeyCode k : c.keys) input.press(k);
    EXPECT_EQ(clip_step(input), c.step);
  }
  // The arguments are current index, number of clips and step. Past the last clip follows the
  // first, and before the first comes the last.
  EXPECT_EQ(stepped_clip(2, 3, 1), 0u);
  EXPECT_EQ(stepped_clip(0, 3, -1), 2u);
  EXPECT_EQ(stepped_clip(1, 3, -1), 0u);
  EXPECT_EQ(stepped_clip(1, 3, 0), 1u);
}

TEST(Clips, StatusLine) {
  const std::string help =
      "[drag] orbit  [r-drag] pan  [wheel] zoom  [wasd/qe] move  [n/m] clip  [F8-F10] rigdbg";
  EXPECT_EQ(status_text(nullptr, false), help);
  EXPECT_EQ(status_text(nullptr, true), help + "   — loading…");
  SubjectAnim anim;
  // The loading flag is true below, but a subject with clips takes precedence over the loading
  // text. The index counts from 0 and is shown from 1, so cur = 1 reads 2/2.
  anim.clips = {{"Idle", {}, 1}, {"Walk", {}, 2}};
  anim.cur = 1;
  EXPECT_EQ(status_text(&anim, true), help + "   — clip 2/2: Walk");
}

// ---- strips ----

TEST(Strip, YawSuffixesKeepTenths) {
  // The angle is rounded to tenths and a zero tenth is dropped: 359.96 becomes 3600 tenths,
  // written 360. NaN counts as 0, and a huge angle stops at 2147483647 tenths, the largest 32-bit
  // integer, instead of overflowing.
  const std::pair<std::optional<float>, const char*> cases[] = {
      {std::nullopt, ""},         {0.0f, "_yaw0"},      {45.0f, "_yaw45"},
      {-22.5f, "_yaw-22.5"},      {22.5f, "_yaw22.5"},  {22.7f, "_yaw22.7"},
      {-0.5f, "_yaw-0.5"},        {359.96f, "_yaw360"}, {std::nanf(""), "_yaw0"},
      {1e30f, "_yaw214748364.7"},
  };
  for (const auto& [yaw, want] : cases) EXPECT_EQ(yaw_suffix(yaw), want);
}

std::vector<std::string> files(const std::vector<ShotSpec>& shots) {
  std::vector<std::string> out;
  for (const ShotSpec& s : shots) out.push_back(s.path.filename().string());
  return out;
}

TEST(Strip, PlannedShots) {
  StripCfg cfg;
  cfg.dir = "out";
  cfg.frames = 3;
  auto shots = plan_shots(cfg, 2.0f);
  EXPECT_EQ(files(shots),
            (std::vector<std::string>{"shot_f000.png", "shot_f001.png", "shot_f002.png"}));
  EXPECT_EQ(shots[0].path, fs::path("out") / "shot_f000.png");
  // Three shots over 2 seconds have two gaps of 1 second, so they fall at 0, 1 and 2.
  EXPECT_EQ(shots[1].time, 1.0f);
  EXPECT_EQ(shots[2].time, 2.0f) << "the last shot lands exactly on the clip's end";
  EXPECT_FALSE(shots[0].yaw);

  // A single shot has no gap to divide the length by; it is taken at the start.
  cfg.frames = 1;
  shots = plan_shots(cfg, 2.0f);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].time, 0.0f);

  // A frame count of 0 still yields one shot for each yaw, here at the fixed time, cut from 5 to
  // the 2 seconds there are.
  cfg.frames = 0;
  cfg.time = 5.0f;
  cfg.yaws = {0.0f, 90.0f};
  shots = plan_shots(cfg, 2.0f);
  EXPECT_EQ(files(shots), (std::vector<std::string>{"shot_yaw0_f000.png", "shot_yaw90_f000.png"}));
  EXPECT_EQ(shots[1].time, 2.0f) << "never past the longest clip";
  EXPECT_EQ(shots[1].yaw, 90.0f);

  cfg.time.reset();
  cfg.frames = 2;
  // Shots are grouped by yaw, with the frames inside. The tenths keep 22.5 and 22.7 apart, and the
  // repeated 45 gets _2, as its files would otherwise overwrite the first ones.
  cfg.yaws = {45.0f, -22.5f, 22.5f, 22.7f, 45.0f};
  EXPECT_EQ(files(plan_shots(cfg, 1.0f)),
            (std::vector<std::string>{"shot_yaw45_f000.png", "shot_yaw45_f001.png",
                                      "shot_yaw-22.5_f000.png", "shot_yaw-22.5_f001.png",
                                      "shot_yaw22.5_f000.png", "shot_yaw22.5_f001.png",
                                      "shot_yaw22.7_f000.png", "shot_yaw22.7_f001.png",
                                      "shot_yaw45_2_f000.png", "shot_yaw45_2_f001.png"}))
      << "no two shots share a file";

  cfg.yaws.clear();
  cfg.frames = 13;
  EXPECT_EQ(files(plan_shots(cfg, 1.0f)).back(), "shot_f012.png");
}

TEST(Strip, FinishesOnThisRunsFilesOnly) {
  testing::TempDir dir;
  // An earlier run left PNG files, among them one under a planned name that this run never wrote.
  for (const char* stale : {"shot_f000.png", "shot_f001.png", "old.png", "other.png"})
    std::ofstream(dir.path() / stale) << "png";
  StripCfg cfg;
  cfg.dir = dir.path();
  cfg.frames = 2;
  const auto shots = plan_shots(cfg, 1.0f);
  std::vector<engine::ScreenshotResult> results;

  // No value means keep waiting. Once there is one, it is the exit code: 0 for a complete strip, 1
  // otherwise. The last argument is the number of frames waited.
  EXPECT_FALSE(strip_finish(shots, results, 1)) << "the renderer still owes both";
  EXPECT_EQ(strip_finish(shots, results, STRIP_WAIT_FRAMES + 1), 1)
      << "after the time-out the stale files do not count";

  results.push_back({shots[0].path.string(), true, ""});
  EXPECT_FALSE(strip_finish(shots, results, 2));
  // A failed shot is an answer too, so the strip ends here without waiting for the time-out.
  results.push_back({shots[1].path.string(), false, "disk full"});
  EXPECT_EQ(strip_finish(shots, results, 3), 1) << "one of two written";

  // A shot counts when it is both reported as written and present on disk. With the report now
  // good, the missing file alone lowers the count to 1.
  results[1].ok = true;
  fs::remove(shots[1].path);
  EXPECT_EQ(shots_on_disk(shots, results), 1u) << "reported written but gone";
  std::ofstream(shots[1].path) << "png";
  EXPECT_EQ(strip_finish(shots, results, 4), 0);
}

// ---- framing and the gear report ----

TEST(Framing, CentreRadiusAndDistance) {
  WorldBox box;
  EXPECT_TRUE(box.empty());
  engine::Aabb unit{{-0.5f, 0.0f, -0.5f}, {0.5f, 2.0f, 0.5f}};
  box.add(unit, glm::mat4(1.0f));
  Framing f = framing(box);
  EXPECT_EQ(f.center, glm::vec3(0, 1, 0));
  // The radius is half the diagonal: the box measures 1 by 2 by 1, and sqrt(1 + 4 + 1) / 2 is
  // about 1.22.
  EXPECT_NEAR(f.radius, std::sqrt(6.0f) / 2.0f, 1e-5f);
  EXPECT_NEAR(f.dist, 2.2f * f.radius, 1e-5f);

  // A subject far off widens the box and pushes the camera back; a scaled, moved box counts as
  // placed.
  box.add(unit, glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(20, 0, 0)), glm::vec3(2)));
  f = framing(box);
  EXPECT_NEAR(f.center.x, 10.25f, 1e-5f);  // from -0.5 to 21
  EXPECT_EQ(box.max.y, 4.0f);
  EXPECT_GT(f.dist, 20.0f);

  // The distance is kept between 0.5 and 300. A box without extent would put the camera on its
  // centre, and the huge one, with radius 500, would ask for 1100.
  WorldBox tiny;
  tiny.add(engine::Aabb{}, glm::mat4(1.0f));
  EXPECT_EQ(framing(tiny).dist, 0.5f);
  WorldBox huge;
  huge.add(engine::Aabb{{-500, 0, 0}, {500, 0, 0}}, glm::mat4(1.0f));
  EXPECT_EQ(framing(huge).dist, 300.0f);
}

TEST(GearReport, TheTwoHundredAndFortiethFrameWithTheSwitchSet) {
  GearCounter c;
  int at = -1, reports = 0;
  // The switch is first set in frame 101, so its 240th frame is 340. The loop runs on past 580,
  // where a counter that started over would report again.
  for (int frame = 1; frame <= 800; ++frame) {
    if (c.due(frame > 100)) {
      at = frame;
      ++reports;
    }
  }
  EXPECT_EQ(at, 340);
  EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace client::viewer
