/*
 * Checks the combat effects at two levels. The helpers for the arc mesh, its material, the swing
 * angles, the number texts and their screen placement are called directly and compared with worked
 * values. The systems then run in an app driven by hand: a test writes FxEvent messages, a frame
 * moves the clock and runs the schedule, and the spawned components are read back. The first frame
 * has to run before effects are expected, because the arc is built at start-up.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "client/world/camera.hpp"
#include "client/world/effects.hpp"
#include "client/world/scene.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/asset/plugin.hpp"
#include "quorvel/island.hpp"

namespace client {
namespace {

using quorvel::TargetType;
constexpr float PI = std::numbers::pi_v<float>;

// The first point is the attacker and the second the target. The arc is expected at the attacker
// and the damage number over the target, so swapping them breaks both checks.
FxEvent attack(quorvel::Vec2 from, quorvel::Vec2 to, std::int32_t damage) {
  return FxEvent{FxEvent::Attack{TargetType::Mob, "1", TargetType::Player, from, to, damage}};
}

TEST(SwingMeshTest, ArcOfTwentyFiveStepsFacingUp) {
  const engine::Mesh m = swing_arc_mesh();
  const auto& pos = m.positions();
  // Each of the 25 steps gives an inner and an outer vertex, hence 50. The 24 gaps between steps
  // take two triangles each, hence 48 triangles of 3 indices.
  ASSERT_EQ(pos.size(), 50u);
  ASSERT_EQ(m.indices().size(), 48u * 3u);
  for (std::size_t i = 0; i < 25; ++i) {
    // Step 0 lies at -60 degrees, step 12 at 0, which is +X, and step 24 at +60. Even indices are
    // on the inner radius of 0.7 and odd ones on the outer radius of 1.6.
    const float theta = (static_cast<float>(i) / 24.0f * 120.0f - 60.0f) * PI / 180.0f;
    EXPECT_NEAR(pos[2 * i].x, 0.7f * std::cos(theta), 1e-5f) << i;
    EXPECT_NEAR(pos[2 * i].z, 0.7f * std::sin(theta), 1e-5f) << i;
    EXPECT_NEAR(pos[2 * i + 1].x, 1.6f * std::cos(theta), 1e-5f) << i;
    EXPECT_NEAR(pos[2 * i + 1].z, 1.6f * std::sin(theta), 1e-5f) << i;
    EXPECT_EQ(pos[2 * i].y, 0.0f);
  }
  for (const auto& n : m.normals()) EXPECT_EQ(n, glm::vec3(0.0f, 1.0f, 0.0f));
  for (const auto& c : m.colors()) EXPECT_EQ(c, glm::vec4(1.0f));
  // Back faces are culled, so every triangle must wind counter-clockwise seen from above.
  const auto& idx = m.indices();
  // The cross product of two edges points towards the side from which the triangle looks
  // counter-clockwise, so a positive y means its front faces up.
  for (std::size_t t = 0; t < idx.size(); t += 3) {
    const glm::vec3 n = glm::cross(pos[idx[t + 1]] - pos[idx[t]], pos[idx[t + 2]] - pos[idx[t]]);
    EXPECT_GT(n.y, 0.0f) << "triangle " << t / 3;
  }
}

TEST(SwingMaterialTest, UnlitBlendedAndCulled) {
  const engine::StandardMaterial m = swing_material();
  EXPECT_TRUE(m.unlit);
  EXPECT_EQ(m.alpha_mode, engine::AlphaMode::blend());
  EXPECT_EQ(m.cull_mode, engine::CullMode::Back);
  EXPECT_EQ(m.base_color, engine::Color::srgb(1.0f, 0.95f, 0.6f, 0.55f));
}

// Where the arc's middle (the mesh's +X) points in the ground plane, as an angle from world X
// towards world Z.
float middle_angle(const glm::quat& q) {
  const glm::vec3 d = q * glm::vec3(1.0f, 0.0f, 0.0f);
  return std::atan2(d.z, d.x);
}

// Brings an angle into -PI to PI so that differences can be compared across the seam of atan2.
// With an attack angle of PI, the end of the sweep is at 4/3 PI, which atan2 reports as -2/3 PI;
// subtracting PI gives -5/3 PI, and wrapping that gives the expected PI/3.
float wrap(float a) {
  return std::remainder(a, 2.0f * PI);
}

TEST(SwingTest, AngleAndSweep) {
  // The direction runs from attacker to target: (10 - 11, 5 - 5) is (-1, 0), whose angle is PI.
  // The second coordinate of a Vec2 counts as world Z.
  EXPECT_FLOAT_EQ(attack_angle({11.0f, 5.0f}, {10.0f, 5.0f}), PI) << "attacker due east";
  EXPECT_FLOAT_EQ(attack_angle({0.0f, 0.0f}, {0.0f, 3.0f}), PI / 2.0f);
  const float angle = attack_angle({11.0f, 5.0f}, {10.0f, 5.0f});
  // From 60 degrees on one side of the attack direction to 60 on the other.
  EXPECT_NEAR(wrap(middle_angle(swing_rotation(angle, 0.0f)) - angle), -PI / 3.0f, 1e-4f);
  EXPECT_NEAR(wrap(middle_angle(swing_rotation(angle, 0.5f)) - angle), 0.0f, 1e-4f);
  EXPECT_NEAR(wrap(middle_angle(swing_rotation(angle, 1.0f)) - angle), PI / 3.0f, 1e-4f);
}

TEST(FloatingNumberTest, TextsColoursSizesAndStartPoints) {
  const quorvel::Vec2 at{160.0f, 500.0f};
  const float ground = quorvel::ground_height(at.x, at.y);
  struct Case {
    const char* name;
    FxEvent event;
    std::optional<NumberSpec> want;
  };
  // Damage of zero or less gives no number, but a heal of zero still shows "+0". Heights are
  // measured from the ground under the event's point, and experience starts 0.4 higher than the
  // others.
  const Case cases[] = {
      {"no damage", attack({1, 1}, at, 0), std::nullopt},
      {"negative damage", attack({1, 1}, at, -4), std::nullopt},
      {"damage", attack({1, 1}, at, 35),
       NumberSpec{"35", engine::Color::srgb(1, 1, 1), 20.0f, {at.x, ground + 1.6f, at.y}}},
      {"heal", FxEvent{FxEvent::Heal{12, at}},
       NumberSpec{
           "+12", engine::Color::srgb(0.2f, 0.9f, 0.2f), 18.0f, {at.x, ground + 1.6f, at.y}}},
      {"heal of nothing", FxEvent{FxEvent::Heal{0, at}},
       NumberSpec{"+0", engine::Color::srgb(0.2f, 0.9f, 0.2f), 18.0f, {at.x, ground + 1.6f, at.y}}},
      {"experience", FxEvent{FxEvent::Xp{7, at}},
       NumberSpec{
           "+7 XP", engine::Color::srgb(0.8f, 0.3f, 1.0f), 18.0f, {at.x, ground + 2.0f, at.y}}},
  };
  for (const Case& c : cases) EXPECT_EQ(number_for(c.event), c.want) << c.name;
}

// A camera 10 units south of the origin looking north at it, 1300 by 650 logical pixels.
engine::CameraView front_camera() {
  engine::CameraView v;
  v.world = engine::look_at_transform({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
  v.viewport = {0.0f, 0.0f, 1300.0f, 650.0f};
  return v;
}

TEST(FloatingNumberTest, RisesFadesAndFailsBehindTheCamera) {
  const auto cam = front_camera();
  // The origin is in the middle of the view, at pixel (650, 325). Divided by the UI scale of 1.3
  // that is (500, 250).
  const auto start = place_number(cam, {0.0f, 0.0f, 0.0f}, 1.0f);
  ASSERT_TRUE(start);
  EXPECT_NEAR(start->left_top.x, 650.0f / 1.3f, 1e-3f) << "viewport pixels over the UI scale";
  EXPECT_NEAR(start->left_top.y, 325.0f / 1.3f, 1e-3f);
  EXPECT_EQ(start->alpha, 1.0f);
  const auto half = place_number(cam, {0.0f, 0.0f, 0.0f}, 0.5f);
  // The last argument is the life left, falling from 1 to 0. With 0.5 left the number has risen
  // 1.2 x 0.5 = 0.6, so it must match a fresh number that starts 0.6 higher.
  const auto raised = place_number(cam, {0.0f, 0.6f, 0.0f}, 1.0f);
  ASSERT_TRUE(half && raised);
  EXPECT_NEAR(half->left_top.y, raised->left_top.y, 1e-3f) << "risen 1.2 x t";
  EXPECT_FLOAT_EQ(half->alpha, 0.5f);
  // A life that has run below zero is clamped, so the alpha never turns negative.
  EXPECT_FLOAT_EQ(place_number(cam, {0.0f, 0.0f, 0.0f}, -0.2f)->alpha, 0.0f);
  EXPECT_FALSE(place_number(cam, {0.0f, 0.0f, 20.0f}, 1.0f)) << "behind the camera";
}

// The two per-frame systems with the arc built at start-up.
class FxWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& w = app.world();
    w.insert_resource(engine::Time{});
    // The stores as the asset plug-in keeps them: what nothing holds goes a frame later.
    engine::init_asset<engine::Mesh>(app);
    engine::init_asset<engine::StandardMaterial>(app);
    w.insert_resource(engine::UiViewport{{1300.0f, 650.0f}});
    app.add_message<FxEvent>();
    // Runs once, inside the first update, so a test calls frame() before it sends anything.
    app.add_systems(engine::Startup, engine::system(init_effects));
    app.add_systems(engine::Update, engine::systems(spawn_fx, update_fx));
  }
  engine::World& world() { return app.world(); }
  // The clock is moved before the update, so the systems see dt as the length of this frame.
  void frame(float dt = 0.1f) {
    world().resource_mut<engine::Time>()->advance_by(engine::Duration(dt));
    app.update();
  }
  void send(FxEvent e) { world().resource_mut<engine::Messages<FxEvent>>()->write(std::move(e)); }
  // The matrix is written into GlobalTransform as well as Transform, so the camera is in place for
  // the very next frame.
  void add_camera(glm::vec3 eye, glm::vec3 at) {
    const glm::mat4 m = engine::look_at_transform(eye, at);
    world().spawn(GameCamera{}, engine::Camera3d{}, engine::Transform::from_matrix(m),
                  engine::GlobalTransform{m});
  }
  std::vector<engine::Entity> swings() {
    std::vector<engine::Entity> out;
    for (auto [e, s] : world().query<engine::Entity, const SwordSwing&>()) out.push_back(e);
    return out;
  }
  // The pointers lead into the world's own storage, so the list is fetched again after each frame
  // instead of being kept.
  std::vector<std::pair<engine::Entity, const engine::Text*>> numbers() {
    std::vector<std::pair<engine::Entity, const engine::Text*>> out;
    for (auto [e, n, t] :
         world().query<engine::Entity, const FloatingNumber&, const engine::Text&>())
      out.emplace_back(e, &t);
    return out;
  }
  engine::App app;
};

TEST_F(FxWorldTest, EachMessageSpawnsItsEffectsAndTheyEnd) {
  frame();  // start-up builds the arc
  ASSERT_TRUE(world().contains_resource<SwingMesh>());
  // Zero damage makes a swing but no number. The three messages therefore give two swings and two
  // numbers.
  send(attack({161.0f, 500.0f}, {160.0f, 500.0f}, 0));
  send(attack({160.0f, 500.0f}, {161.0f, 500.0f}, 35));
  send(FxEvent{FxEvent::Xp{7, {160.0f, 500.0f}}});
  frame();
  ASSERT_EQ(swings().size(), 2u) << "a miss swings too";
  const auto texts = numbers();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].second->text, "35");
  EXPECT_EQ(texts[1].second->text, "+7 XP");
  const auto& mats = *world().resource<engine::Assets<engine::StandardMaterial>>();
  // Each swing fades through its own material's alpha. A shared material would make all arcs fade
  // together.
  EXPECT_EQ(mats.size(), 2u) << "one material per swing";
  const auto* swing = world().get<SwordSwing>(swings()[0]);
  EXPECT_FLOAT_EQ(swing->angle, PI);
  const glm::vec3 at = world().get<engine::Transform>(swings()[0])->translation;
  // The arc hangs 0.9 above the ground at the attacker's point, not the target's.
  EXPECT_FLOAT_EQ(at.y, quorvel::ground_height(161.0f, 500.0f) + 0.9f);

  // Half the fade after 0.15 s means a life of 0.3 s, and the 0.1 s of the spawning frame is not
  // counted.
  frame(0.15f);
  const auto* mat = mats.get(world().get<engine::MeshMaterial3d>(swings()[0])->material);
  EXPECT_NEAR(mat->base_color.a, 0.55f * 0.5f, 1e-4f) << "half way through its fade";
  // 0.15 + 0.2 = 0.35 s, past the swing's life of 0.3 s.
  frame(0.2f);
  EXPECT_TRUE(swings().empty());
  // A frame of no length gives the store its turn to drop the material without ageing anything.
  frame(0.0f);
  EXPECT_EQ(mats.size(), 0u) << "a swing's material goes with it";
  EXPECT_EQ(numbers().size(), 2u) << "without a camera the numbers neither move nor age";

  add_camera({160.0f, 30.0f, 515.0f}, {160.0f, 0.0f, 500.0f});
  // The numbers start ageing only now that there is a camera: 0.5 s of a life of 1 s leaves an
  // alpha of 0.5. Had the earlier frames counted, it would be lower.
  frame(0.5f);
  const auto* node = world().get<engine::Node>(numbers()[0].first);
  EXPECT_GT(node->left.value, 0.0f) << "placed on screen";
  EXPECT_NEAR(numbers()[0].second->color.a, 0.5f, 1e-4f);
  // 0.5 + 0.6 = 1.1 s, past the number's life of 1 s.
  frame(0.6f);
  EXPECT_TRUE(numbers().empty());
}

TEST_F(FxWorldTest, NumberBehindTheCameraGoesOffScreenAndKeepsItsAlpha) {
  frame();
  add_camera({160.0f, 30.0f, 515.0f}, {160.0f, 0.0f, 500.0f});
  send(FxEvent{FxEvent::Heal{5, {160.0f, 500.0f}}});
  frame();
  frame(0.25f);
  const auto e = numbers().at(0).first;
  // Copied as a value, because the component is read again after the camera has turned and must
  // still hold the same alpha.
  const float alpha = world().get<engine::Text>(e)->color.a;
  EXPECT_LT(alpha, 1.0f);
  // The eye stays at z = 515 but now looks towards z = 600, which puts the number at z = 500
  // behind it.
  const glm::mat4 away =
      engine::look_at_transform({160.0f, 30.0f, 515.0f}, {160.0f, 30.0f, 600.0f});
  for (auto g : world().query<engine::GlobalTransform&, engine::With<GameCamera>>())
    g->matrix = away;
  frame(0.25f);
  EXPECT_EQ(world().get<engine::Node>(e)->left, engine::Val::px(OFF_SCREEN));
  EXPECT_EQ(world().get<engine::Text>(e)->color.a, alpha);
}

TEST_F(FxWorldTest, ReportsWithoutGroundUnderThemShowNothing) {
  frame();
  const quorvel::Vec2 here{160.0f, 500.0f};
  // Covers a huge finite value, NaN, infinity and an ordinary finite point that has no ground, so
  // a finiteness check alone is not enough.
  const quorvel::Vec2 nowhere[] = {
      {1e30f, 1e30f}, {NAN, 500.0f}, {160.0f, -INFINITY}, {400.0f, 0.0f}};
  // Four points with four messages each make sixteen reports, none of which may spawn anything.
  // The attacks put the bad point at either end, since one bad end must drop both the arc and the
  // number.
  for (const quorvel::Vec2 bad : nowhere) {
    send(attack(bad, here, 10));
    send(attack(here, bad, 10));
    send(FxEvent{FxEvent::Heal{5, bad}});
    send(FxEvent{FxEvent::Xp{5, bad}});
  }
  send(attack(here, {161.0f, 500.0f}, 10));
  frame();
  EXPECT_EQ(swings().size(), 1u) << "only the attack with ground under both ends";
  EXPECT_EQ(numbers().size(), 1u);
  for (auto [t, s] : world().query<const engine::Transform&, const SwordSwing&>())
    EXPECT_TRUE(std::isfinite(t.translation.x) && std::isfinite(s.angle));
}

}  // namespace
}  // namespace client
