// The viewer's systems in a headless app: wiring clips and stepping them, a strip's planning and
// rhythm, and the automatic framing.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/viewer/systems.hpp"
#include "client/world/movement.hpp"
#include "engine/app/app.hpp"
#include "support/fake_assets.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace client::viewer {
namespace {

namespace fs = std::filesystem;
using testing::fake_handle;

// Runs the viewer's systems in an app without window or renderer, one test per chain of work:
// wiring clips and stepping them, driving a strip, and framing the subjects. SetUp provides the
// engine resources, start() adds the viewer's own from a configuration, and a test then adds the
// systems it wants and calls frame() to advance. The systems talk to each other through resources
// such as ViewerRt, Orbit and StripState, so the tests steer them by writing these and read the
// results there.
class ViewerSystems : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& w = app.world();
    w.insert_resource(engine::Time{});
    w.insert_resource(engine::ButtonInput<engine::KeyCode>{});
    w.init_resource<engine::Assets<engine::AnimationGraph>>();
    w.init_resource<engine::Assets<engine::Gltf>>();
    w.init_resource<engine::Assets<engine::AnimationClip>>();
    w.init_resource<engine::Assets<engine::Mesh>>();
    w.init_resource<engine::Screenshots>();
    w.insert_resource(KeyboardCaptured{});
  }
  void start(ViewerCfg cfg) {
    auto& w = app.world();
    // The orbit and the strip settings are taken from cfg before the last line moves it into
    // ViewerRt; moving it earlier would leave them reading an emptied object.
    w.insert_resource(Orbit::from(cfg));
    StripState strip;
    strip.cfg = cfg.strip;
    w.insert_resource(std::move(strip));
    w.insert_resource(ViewerRt{std::move(cfg)});
  }
  void frame() {
    auto& w = app.world();
    // Time moves by a fixed sixtieth of a second, independent of the real clock, so results depend
    // on the number of frames alone.
    w.resource_mut<engine::Time>()->advance_by(engine::Duration(1.0 / 60.0));
    app.update();
    // Cleared after the update, so a key pressed before frame() is seen in that one frame and does
    // not step again in the next.
    w.resource_mut<engine::ButtonInput<engine::KeyCode>>()->clear();
  }
  engine::Handle<engine::Gltf> clip_file() {
    engine::Gltf g;
    for (int i = 0; i < 3; ++i) g.animations.push_back(fake_handle<engine::AnimationClip>());
    g.named_animations = {{"Walk", g.animations[0]}, {"Idle", g.animations[1]}};
    // Stored in the app's assets, unlike a bare fake_handle, so that the wiring can look the file
    // up.
    return app.world().resource_mut<engine::Assets<engine::Gltf>>()->add(std::move(g));
  }
  // A subject whose scene holds a root node, a player below it and a second player deeper down.
  engine::Entity instanced_subject(engine::Handle<engine::Gltf> gltf, engine::Entity& player) {
    auto& w = app.world();
    // Both nodes below the subject carry an AnimationPlayer, which forces the wiring to choose.
    // The deeper one is handed back through `player` for the test to compare.
    const engine::Entity s = w.spawn(SubjectTag{}, SubjectWire{gltf, std::nullopt, WIRE_TRIES});
    const engine::Entity root = w.spawn(engine::Name("Armature"), engine::AnimationPlayer{});
    w.set_parent(root, s);
    player = w.spawn(engine::Name("mixamorig:Hips"), engine::AnimationPlayer{},
                     engine::AnimationTarget{});
    w.set_parent(player, root);
    return s;
  }
  // Runs frames 2 to `last` (the first one has run) and gives those in which the strip asked for
  // a screenshot; with `answer`, the renderer's part: each request is answered after the frame
  // that made it.
  std::vector<int> shot_requests(int last, bool answer) {
    std::vector<int> requests;
    for (int f = 2; f <= last; ++f) {
      frame();
      auto& shots = *app.world().resource_mut<engine::Screenshots>();
      // The answer is added after the update, so the strip driver sees it in the following frame
      // at the earliest.
      for (const std::string& path : shots.pending) {
        requests.push_back(f);
        if (answer) shots.completed.push_back({path, true, ""});
      }
      // Emptied by hand in place of a renderer; otherwise the same request would be counted again
      // in the next frame.
      shots.pending.clear();
    }
    return requests;
  }
  // One subject with a body mesh beside the origin and a label far above it, which never counts.
  void framing_case(bool pinned) {
    ViewerCfg cfg;
    cfg.subjects.resize(1);
    // A distance in the configuration makes Orbit::from pin the view.
    if (pinned) cfg.dist = 9.0f;
    start(cfg);
    app.add_systems(engine::Update, engine::system(autoframe));
    auto& w = app.world();
    // Equals the number of subjects, so the scene counts as settled without the wiring system
    // having run.
    w.resource_mut<ViewerRt>()->wired = 1;
    const engine::Entity subject = w.spawn(SubjectTag{});
    frame();
    EXPECT_FALSE(w.resource<ViewerRt>()->framed) << "no box yet";
    engine::Mesh box;
    // Two opposite corners are enough for the bounds: 2 units a side with the centre at height 1.
    // Half the diagonal is sqrt(12) / 2, the 1.73 in the log line.
    box.set_positions({{-1, 0, -1}, {1, 2, 1}});
    const auto mesh = w.resource_mut<engine::Assets<engine::Mesh>>()->add(std::move(box));
    // The world transform is set directly, so the boxes stand where the test says without a local
    // transform.
    const auto at = [](glm::vec3 p) {
      return engine::GlobalTransform(glm::translate(glm::mat4(1.0f), p));
    };
    w.set_parent(w.spawn(engine::Mesh3d{mesh}, at({4, 0, 0})), subject);
    // If the label counted, the boxes would reach up to 92 and the centre would rise from 1 to 46.
    w.set_parent(w.spawn(ViewerLabel{}, engine::Mesh3d{mesh}, at({0, 90, 0})), subject);
    testing::LogCapture log;
    frame();
    EXPECT_TRUE(w.resource<ViewerRt>()->framed);
    // Logged for a pinned view as well; pinning keeps the camera where it is but does not stop the
    // measuring.
    EXPECT_EQ(log.with("[viewer] autoframe: center=(4.000, 1.000, 0.000) radius=1.73").size(), 1u);
    const Orbit& o = *w.resource<Orbit>();
    if (pinned) {
      EXPECT_EQ(o.dist, 9.0f);
      EXPECT_EQ(o.focus, DEFAULT_FOCUS);
    } else {
      EXPECT_EQ(o.focus, glm::vec3(4, 1, 0));
      EXPECT_NEAR(o.dist, 2.2f * std::sqrt(3.0f), 1e-4f);
    }
  }
  engine::App app;
};

TEST_F(ViewerSystems, WiringStartsTheChosenClipAndEverySubjectIsCountedOnce) {
  ViewerCfg cfg;
  // Three, to match the entities spawned below; settled() compares this number with the subjects
  // dealt with.
  cfg.subjects.resize(3);
  cfg.clip = "walk";
  cfg.paused = true;
  start(cfg);
  app.add_systems(engine::Update, engine::systems(subject_wire, clip_keys));
  auto& w = app.world();
  const engine::Entity status = w.spawn(ViewerStatusText{}, engine::Text{});
  engine::Entity player;
  const engine::Entity wired = instanced_subject(clip_file(), player);
  const engine::Entity unloaded =
      w.spawn(SubjectTag{}, SubjectWire{fake_handle<engine::Gltf>(), std::nullopt, WIRE_TRIES});
  w.set_parent(w.spawn(engine::AnimationPlayer{}), unloaded);
  // Its file is loaded but no scene hangs below it, so the wiring has to try again. Two tries keep
  // the wait short.
  const engine::Entity empty = w.spawn(SubjectTag{}, SubjectWire{clip_file(), std::nullopt, 2});

  testing::LogCapture log;
  frame();
  const SubjectAnim* anim = w.get<SubjectAnim>(wired);
  ASSERT_NE(anim, nullptr);
  EXPECT_FALSE(w.has<SubjectWire>(wired));
  EXPECT_EQ(anim->player, player) << "the player found last in the walk";
  ASSERT_EQ(anim->clips.size(), 3u);
  EXPECT_EQ(anim->clips[1].name, "Walk");
  // "walk" finds Walk at index 1 of the sorted list Idle, Walk, #2.
  EXPECT_EQ(anim->cur, 1u);
  EXPECT_TRUE(w.has<engine::AnimationGraphHandle>(player));
  const auto& playing = w.get<engine::AnimationPlayer>(player)->playing_animations();
  ASSERT_EQ(playing.size(), 1u);
  EXPECT_EQ(playing.begin()->first, anim->clips[1].node);
  EXPECT_TRUE(playing.begin()->second.is_paused());
  // The three entities are the subject, its root node and the player below; the player alone has
  // an AnimationTarget.
  EXPECT_EQ(log.with("[viewer] census " + engine::to_string(wired) +
                     ": 3 ents, 0 skinned, 1 anim-targets")
                .size(),
            1u);
  EXPECT_EQ(
      log.with("[viewer] wired " + engine::to_string(wired) + ": 3 clips, playing 'Walk'").size(),
      1u);
  EXPECT_FALSE(w.has<SubjectWire>(unloaded)) << "its file is not in the store: given up at once";
  EXPECT_FALSE(w.has<SubjectAnim>(unloaded));
  // Counts subjects that are dealt with, given up or not. Otherwise one broken file would keep the
  // scene from ever being settled.
  EXPECT_EQ(w.resource<ViewerRt>()->wired, 2u);
  EXPECT_EQ(w.get<SubjectWire>(empty)->tries, 1u);
  frame();
  EXPECT_TRUE(w.get<engine::Text>(status)->text.ends_with("   — clip 2/3: Walk"))
      << "the first wired subject's clip, also while others still load";
  frame();
  EXPECT_FALSE(w.has<SubjectWire>(empty)) << "no scene after its tries: given up";
  EXPECT_EQ(w.resource<ViewerRt>()->wired, 3u);
  EXPECT_TRUE(w.resource<ViewerRt>()->settled());

  // One step on from Walk at index 1 is the unnamed clip at index 2, shown as 3/3.
  w.resource_mut<engine::ButtonInput<engine::KeyCode>>()->press(engine::KeyCode::KeyN);
  frame();
  frame();  // the status line may be written before the step in a frame
  EXPECT_EQ(w.get<SubjectAnim>(wired)->cur, 2u);
  EXPECT_TRUE(w.get<engine::AnimationPlayer>(player)->is_playing_animation(anim->clips[2].node));
  EXPECT_TRUE(w.get<engine::Text>(status)->text.ends_with("   — clip 3/3: #2"));

  w.resource_mut<KeyboardCaptured>()->captured = true;
  // Without the capture this key would step back to 1.
  w.resource_mut<engine::ButtonInput<engine::KeyCode>>()->press(engine::KeyCode::KeyM);
  frame();
  EXPECT_EQ(w.get<SubjectAnim>(wired)->cur, 2u) << "keys are ignored while the keyboard is taken";
}

TEST_F(ViewerSystems, StripClearsItsOwnOldFilesAndShootsOnceEachShotIsTaken) {
  testing::TempDir dir;
  for (const char* f : {"shot_f000.png", "keep.png"}) std::ofstream(dir.path() / f) << "png";
  ViewerCfg cfg;
  StripCfg strip;
  strip.dir = dir.path() / "new";
  strip.frames = 2;
  strip.yaws = {90.0f};
  cfg.strip = strip;
  start(cfg);
  app.add_systems(engine::Update, engine::system(strip_driver));
  auto& w = app.world();
  fs::create_directories(strip.dir);
  // With yaw 90 and two frames, this is the second planned name; keep.png is not planned and has
  // to survive. Both must exist before the first frame, in which the driver plans and clears.
  std::ofstream(strip.dir / "shot_yaw90_f001.png") << "old";
  std::ofstream(strip.dir / "keep.png") << "old";

  frame();
  const StripState& st = *w.resource<StripState>();
  ASSERT_TRUE(st.planned);
  ASSERT_EQ(st.shots.size(), 2u);
  EXPECT_FALSE(fs::exists(strip.dir / "shot_yaw90_f001.png")) << "an old file under a planned name";
  EXPECT_TRUE(fs::exists(strip.dir / "keep.png"));
  // Frame 163 would finish the strip and end the process.
  EXPECT_EQ(shot_requests(162, true), (std::vector<int>{154, 160}))
      << "settling, then six frames a shot";
  // One past the last index: both shots have been asked for.
  EXPECT_EQ(w.resource<StripState>()->next, 2u);
  EXPECT_NEAR(w.resource<Orbit>()->yaw, 1.5707964f, 1e-6f);
  // The strip takes over the camera; pinning keeps the automatic framing from moving it between
  // shots.
  EXPECT_TRUE(w.resource<Orbit>()->pinned);
  EXPECT_TRUE(w.resource<ViewerRt>()->listed);
}

TEST_F(ViewerSystems, AShotTheRendererDoesNotTakeHoldsThePoseForAtMost600Frames) {
  testing::TempDir dir;
  ViewerCfg cfg;
  StripCfg strip;
  strip.dir = dir.path();
  strip.frames = 2;
  cfg.strip = strip;
  start(cfg);
  app.add_systems(engine::Update, engine::system(strip_driver));
  frame();
  // Nobody answers the request of frame 154, so the pose is held for 600 frames and the usual six
  // follow: 154 + 600 + 6 = 760. With an answer the second request came at 160. The limit keeps a
  // lost shot from stopping the strip for good.
  EXPECT_EQ(shot_requests(770, false), (std::vector<int>{154, 760}));
}

TEST_F(ViewerSystems, FramingWaitsForBoxesThenFocusesOnThem) {
  // The orbit ends up on the mesh's centre (4, 1, 0) at 2.2 times its radius, about 3.81.
  framing_case(false);
}

TEST_F(ViewerSystems, FramingOnlyLogsForAPinnedView) {
  // The configured distance of 9 and the default focus must survive, although the scene is marked
  // as framed.
  framing_case(true);
}

}  // namespace
}  // namespace client::viewer
