// The follow camera, its zoom, the character view's orbit and the offset from the environment.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "client/world/camera.hpp"
#include "client/world/house_size.hpp"
#include "engine/app/app.hpp"
#include "engine/input/input.hpp"
#include "quorvel/island.hpp"
#include "support/scoped_env.hpp"

namespace client {
namespace {

// Checks where the camera stands and how input moves it. The first tests call parse_cam_offset,
// follow_pose and CharView::enter directly; later ones run camera_follow, camera_zoom and
// charview_orbit as Update systems in an app. Those systems share the CameraZoom and CharView
// resources: while the view is active the wheel changes its distance, otherwise the follow zoom.
// Input is written as messages and button presses, and takes effect in the next app.update().
void expect_near(glm::vec3 got, glm::vec3 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST(CameraOffset, ParsesExactlyThreeNumbersAndSkipsTheRest) {
  struct Case {
    std::optional<std::string> text;
    glm::vec3 want;
  };
  const glm::vec3 d = DEFAULT_CAM_OFFSET;
  // The text is split at commas, pieces that are not whole finite numbers are dropped, and exactly
  // three must remain, else the default is used. "x,5,,6,7" keeps 5, 6 and 7; "1,2,3abc" keeps two
  // numbers and fails; 1e39 is too large for a float and is dropped.
  const Case cases[] = {
      {std::nullopt, d},
      {"1, 2, 3", {1, 2, 3}},
      {" -4.5 ,0,  7e1 ", {-4.5f, 0, 70}},
      {"1,2", d},
      {"1,2,3,4", d},
      {"x,5,,6,7", {5, 6, 7}},
      {"", d},
      {"1;2;3", d},
      {"1,2,3abc", d},
      // Numbers that are not finite do not count.
      {"nan,2,3", d},
      {"1,inf,3", d},
      {"1,2,-inf,4", {1, 2, 4}},
      {"1e39,1,2,3", {1, 2, 3}},
  };
  for (const Case& c : cases)
    expect_near(parse_cam_offset(c.text), c.want, c.text.value_or("<unset>"));
}

TEST(CameraFollow, FollowCameraSitsAtTheZoomedOffsetAndLooksAboveThePlayer) {
  const glm::vec3 p{100.0f, 3.0f, 200.0f};
  struct Case {
    float zoom;
    glm::vec3 offset;
  };
  // The zoom multiplies the whole offset: at 0.08 the height is 20 * 0.08 = 1.6. The last two
  // zooms are the ends of the wheel's range.
  const Case cases[] = {
      {1.0f, {9.9f, 20, 9.9f}}, {0.08f, {0.792f, 1.6f, 0.792f}}, {1.8f, {17.82f, 36, 17.82f}}};
  for (const Case& c : cases) {
    const engine::Transform t = follow_pose(p, c.zoom, CharView{}, DEFAULT_CAM_OFFSET, {});
    expect_near(t.translation, p + c.offset, "zoom " + std::to_string(c.zoom));
    // The look point stays 1.2 above the player's position at each zoom; it is not scaled with the
    // offset.
    const glm::vec3 look = glm::normalize(p + glm::vec3(0, 1.2f, 0) - t.translation);
    expect_near(t.forward(), look, "looks at the player");
  }
}

TEST(CameraFollow, OrbitStaysAboveGroundAndRoofs) {
  CharView view;
  view.active = true;
  view.yaw = 0.0f;
  view.dist = 6.0f;
  view.pitch = -1.2f;  // below the player's plane: the ground floor lifts it
  const glm::vec3 p{160.5f, quorvel::ground_height(160.5f, 500.5f), 500.5f};
  // At yaw 0 the camera stands on the +z side, 6 * cos(-1.2), about 2.17, from the player. The
  // orbit alone would put it about 5.6 below them, so the floor of ground height plus 0.5 decides
  // y.
  const engine::Transform free = follow_pose(p, 1.0f, view, DEFAULT_CAM_OFFSET, {});
  const glm::vec3 c = free.translation;
  EXPECT_NEAR(c.x, p.x, 1e-4f);
  EXPECT_NEAR(c.z, p.z + 6.0f * std::cos(-1.2f), 1e-4f);
  EXPECT_NEAR(c.y, quorvel::ground_height(c.x, c.z) + 0.5f, 1e-4f);

  // A house whose ring holds the camera's tile keeps it five units up.
  quorvel::HouseSnapshot house;
  // The camera's tile is 160 on x and 502 on z, so the house gets tx = 161 and ty = 500. The
  // camera is then one tile short of tx, which still counts; with tx = 163 it no longer does.
  house.tx = static_cast<std::int32_t>(std::floor(c.x)) + 1;
  house.ty = static_cast<std::int32_t>(std::floor(c.z)) - 2;
  const std::vector<quorvel::HouseSnapshot> houses{house};
  EXPECT_NEAR(follow_pose(p, 1.0f, view, DEFAULT_CAM_OFFSET, houses).translation.y,
              quorvel::ground_height(c.x, c.z) + 5.0f, 1e-4f);
  house.tx += 2;  // two tiles away: beyond the ring
  const std::vector<quorvel::HouseSnapshot> far{house};
  EXPECT_NEAR(follow_pose(p, 1.0f, view, DEFAULT_CAM_OFFSET, far).translation.y, c.y, 1e-4f);

  // Above the player's plane the orbit height wins.
  view.pitch = 0.9f;
  const engine::Transform high = follow_pose(p, 1.0f, view, DEFAULT_CAM_OFFSET, {});
  EXPECT_NEAR(high.translation.y, p.y + 6.0f * std::sin(0.9f), 1e-4f);
}

TEST(CharViewEnter, StartsWhereTheFollowCameraIsAtZoomOne) {
  CharView view;
  view.tpose = true;
  view.enter();
  EXPECT_TRUE(view.active);
  EXPECT_TRUE(view.tpose);
  EXPECT_NEAR(view.yaw, 0.78539816f, 1e-5f);
  // These follow from the default offset (9.9, 20, 9.9): the distance is sqrt(2 * 98.01 + 400),
  // about 24.41, the pitch asin(20 / 24.41), about 0.96, and the equal x and z give a yaw of a
  // quarter of pi.
  EXPECT_NEAR(view.dist, 24.41f, 1e-2f);
  EXPECT_NEAR(view.pitch, 0.96f, 1e-2f);
  CharView at_zoom_one = view;
  const glm::vec3 p{50, 0, 50};
  expect_near(follow_pose(p, 1.0f, at_zoom_one, DEFAULT_CAM_OFFSET, {}).translation,
              p + DEFAULT_CAM_OFFSET, "same place as the follow camera");
}

TEST(CharViewEnter, EnvironmentNumbersCountOnlyWhenFinite) {
  struct Case {
    const char* pitch;
    const char* dist;
    float want_pitch, want_dist;
  };
  const float pitch0 = std::asin(20.0f / std::sqrt(9.9f * 9.9f * 2.0f + 400.0f));
  const float dist0 = std::sqrt(9.9f * 9.9f * 2.0f + 400.0f);
  // A finite value is taken as it stands, so a pitch of 2 passes although dragging would limit it
  // to 1.35. The others fall back to the default offset's angle and distance; 1e39 exceeds the
  // float range.
  const Case cases[] = {
      {"2", "30", 2.0f, 30.0f},
      {"nan", "inf", pitch0, dist0},
      {"-inf", "NaN", pitch0, dist0},
      {"1e39", "-1e39", pitch0, dist0},
  };
  for (const Case& c : cases) {
    testing::ScopedEnv env;
    env.set("QUORVEL_CHARVIEW_PITCH", c.pitch);
    env.set("QUORVEL_CHARVIEW_DIST", c.dist);
    CharView view;
    view.enter();
    EXPECT_NEAR(view.pitch, c.want_pitch, 1e-4f) << c.pitch;
    EXPECT_NEAR(view.dist, c.want_dist, 1e-3f) << c.dist;
  }
}

TEST(CameraFollow, TracksTheOneLocalPlayerElseTheCampfire) {
  engine::App app;
  app.init_resource<CameraZoom>().init_resource<CharView>().init_resource<WorldState>();
  app.add_systems(engine::Update, engine::system(camera_follow));
  engine::World& w = app.world();
  const engine::Entity cam = w.spawn(GameCamera{}, engine::Transform{});
  auto camera_at = [&] { return w.get<engine::Transform>(cam)->translation; };

  app.update();
  expect_near(camera_at(), NO_PLAYER_POS + DEFAULT_CAM_OFFSET, "no player");
  const engine::Entity me = w.spawn(LocalPlayer{}, engine::Transform::from_xyz(10, 1, 20));
  app.update();
  expect_near(camera_at(), glm::vec3(10, 1, 20) + DEFAULT_CAM_OFFSET, "one player");
  w.spawn(LocalPlayer{}, engine::Transform::from_xyz(30, 1, 40));
  app.update();
  expect_near(camera_at(), NO_PLAYER_POS + DEFAULT_CAM_OFFSET, "two marked players");
  // One player is left, so a camera still at the origin shows that the second camera, not the
  // player count, stops the move.
  w.despawn(me);
  const engine::Entity other = w.spawn(GameCamera{}, engine::Transform{});
  app.update();
  expect_near(w.get<engine::Transform>(other)->translation, glm::vec3(0),
              "two cameras: none is moved");
}

// The wheel and drag systems on their own, with input written as the window would.
class CameraInputTest : public ::testing::Test {
 protected:
  // UiHovered is left out on purpose of this setup: the systems must also work without that
  // resource, and the display test adds it itself.
  void SetUp() override {
    app.add_plugin(engine::InputPlugin{});
    app.init_resource<CameraZoom>().init_resource<CharView>();
    app.add_systems(engine::Update, engine::systems(camera_zoom, charview_orbit));
  }
  void wheel(std::initializer_list<float> ys) {
    for (float y : ys)
      app.world().resource_mut<engine::Messages<engine::MouseWheel>>()->write(
          {engine::MouseScrollUnit::Line, 0, y});
  }
  float zoom() { return app.world().resource<CameraZoom>()->zoom; }
  CharView& view() { return *app.world().resource_mut<CharView>(); }

  engine::App app;
};

TEST_F(CameraInputTest, WheelZoomsStepByStepWithinItsRange) {
  struct Case {
    float start;
    std::vector<float> ys;
    float want;
  };
  // One notch changes the zoom by 0.08, and the limits apply after each message, not to the sum.
  // From 1.7, -3 gives 1.94, held at 1.8, and +1 then gives 1.72; summing first would end at 1.8.
  const std::vector<Case> cases = {
      {1.0f, {1}, 0.92f},     {1.0f, {-1, -1}, 1.16f},
      {0.1f, {1, -1}, 0.16f},  // clamped at 0.08 first, then back out
      {1.7f, {-3, 1}, 1.72f}, {1.0f, {}, 1.0f},
  };
  for (const Case& c : cases) {
    app.world().resource_mut<CameraZoom>()->zoom = c.start;
    for (float y : c.ys) wheel({y});
    app.update();
    EXPECT_NEAR(zoom(), c.want, 1e-5f) << c.start;
  }
}

TEST_F(CameraInputTest, CharacterViewTakesTheWheelForItsDistanceAndTurnsOnlyWhileDragging) {
  view().active = true;
  view().dist = 10.0f;
  view().pitch = 2.0f;  // beyond the clamp, as an environment value may set it
  wheel({1, 1});
  app.update();
  EXPECT_EQ(zoom(), 1.0f) << "the follow zoom is untouched";
  // A notch is worth 1.5 units of distance here: 10 - 2 * 1.5 = 7.
  EXPECT_NEAR(view().dist, 7.0f, 1e-5f);
  EXPECT_EQ(view().pitch, 2.0f) << "no drag, no clamp";

  auto& motion = *app.world().resource_mut<engine::Messages<engine::MouseMotion>>();
  motion.write({{10.0f, -20.0f}});
  app.update();
  EXPECT_EQ(view().yaw, 0.0f) << "no button held";

  for (const engine::MouseButton b : {engine::MouseButton::Right, engine::MouseButton::Left}) {
    app.world().resource_mut<engine::ButtonInput<engine::MouseButton>>()->press(b);
    view().yaw = 0.0f;
    view().pitch = 2.0f;
    app.world().resource_mut<engine::Messages<engine::MouseMotion>>()->write({{10.0f, -20.0f}});
    app.update();
    // Ten units of motion turn the yaw by -0.1. The motion written earlier with no button held
    // must not be carried into this drag, or the result would be -0.2.
    EXPECT_NEAR(view().yaw, -0.1f, 1e-6f);
    EXPECT_NEAR(view().pitch, 1.35f, 1e-6f) << "the first drag clamps";
    app.world().resource_mut<engine::ButtonInput<engine::MouseButton>>()->release(b);
  }

  wheel({-100});
  app.update();
  EXPECT_EQ(view().dist, 60.0f);
  view().active = false;
  wheel({1});
  app.update();
  EXPECT_NEAR(zoom(), 0.92f, 1e-6f) << "after leaving the view the wheel zooms again";
}

// Over the display the wheel is the display's, and a drag that starts there (a title bar, an
// item) is too, wherever the pointer goes while the button is held.
TEST_F(CameraInputTest, TheDisplayKeepsItsWheelAndItsDrags) {
  app.init_resource<UiHovered>();
  auto over_display = [&](bool on) { app.world().resource_mut<UiHovered>()->hovered = on; };
  auto& buttons = *app.world().resource_mut<engine::ButtonInput<engine::MouseButton>>();
  auto drag = [&] {
    app.world().resource_mut<engine::Messages<engine::MouseMotion>>()->write({{10.0f, 0.0f}});
    app.update();
  };

  over_display(true);
  wheel({1});
  app.update();
  EXPECT_EQ(zoom(), 1.0f) << "follow camera";

  view().active = true;
  view().dist = 10.0f;
  wheel({1});
  app.update();
  EXPECT_EQ(view().dist, 10.0f) << "character view";

  buttons.press(engine::MouseButton::Left);
  drag();
  over_display(false);
  drag();
  EXPECT_EQ(view().yaw, 0.0f) << "the drag began on the display";
  buttons.release(engine::MouseButton::Left);
  // This update runs with the button up, which ends the first drag; the next press then counts as
  // a new one with its own starting place.
  app.update();

  buttons.press(engine::MouseButton::Left);
  drag();
  over_display(true);
  drag();
  // Both drags of ten units count, including the one made over the display.
  EXPECT_NEAR(view().yaw, -0.2f, 1e-6f) << "the drag began on the world";
}

}  // namespace
}  // namespace client
