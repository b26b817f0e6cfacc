// The rig debugger over the whole client: the local warrior holds a two-handed staff, every
// animation is frozen, and the bones and the staff's shaft are drawn as debug lines over the body.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "client/core/state.hpp"
#include "client/world/actor.hpp"
#include "client/world/camera.hpp"
#include "client/world/equipment.hpp"
#include "client/world/rig_debug.hpp"
#include "engine/asset/png.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/render/components.hpp"
#include "support/client_render_fixture.hpp"
#include "support/world_view.hpp"

namespace client {
namespace {

using testing::ClientRenderApp;
using testing::count_pixels;
using testing::Picture;
using testing::Rgb;

constexpr glm::vec2 SPOT{172.5f, 499.5f};

bool magenta(Rgb c) {
  return c.r > 200 && c.g < 110 && c.b > 150;
}
bool left_blue(Rgb c) {
  return c.b > 200 && c.g > 170 && c.r < 140;
}
bool right_orange(Rgb c) {
  return c.r > 220 && c.g > 100 && c.g < 175 && c.b < 110;
}

// A screenshot taken the way the game takes one, within the frame that draws the debug lines (a
// capture draws a frame of its own, without them).
Picture game_shot(ClientRenderApp& app, const std::string& name) {
  const std::filesystem::path path = std::filesystem::current_path() / "render_shots" / name;
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::remove(path);
  auto& shots = app.res<engine::Screenshots>();
  shots.completed.clear();
  shots.request(path.string());
  Picture pic;
  if (!app.frames_until([&] { return !app.res<engine::Screenshots>().completed.empty(); }))
    return pic;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  const auto img = engine::decode_png(bytes);
  if (!img) return pic;
  pic.width = int(img->width);
  pic.height = int(img->height);
  pic.rgba = img->pixels;
  return pic;
}

// Pixels of `pick` within `r` pixels of the screen point of `p`.
template <class F>
int around(engine::World& w, const Picture& pic, glm::vec3 p, int r, F pick) {
  const auto at = testing::on_screen(w, p);
  if (!at) return -1;
  return count_pixels(int(at->x) - r, int(at->y) - r, int(at->x) + r + 1, int(at->y) + r + 1,
                      [&](int x, int y) { return pick(pic.at(x, y)); });
}

TEST(RigDebugRender, FrozenPoseWithBonesAndTheShaftOfATwoHandedStaff) {
  ClientRenderApp app(AppState::Game);
  ASSERT_TRUE(app.started()) << app.start_error();
  engine::World& w = app.app.world();
  WorldState& ws = app.res<WorldState>();
  testing::stand_local_warrior(app.res<Session>(), ws, SPOT);
  ws.snapshot.characters["ann:hero"].equipment = {{"MainHand", "Staff_12"}};
  CharView& view = app.res<CharView>();
  view.active = true;
  view.yaw = 0.5f;
  view.pitch = 0.35f;
  view.dist = 3.4f;
  app.res<RigDebug>() = RigDebug{.pose_t = 0.5f, .enabled = true, .frozen = true};
  ASSERT_TRUE(app.frames_until([&] {
    for (auto [e, _] : w.query<engine::Entity, const WeaponModel&>())
      if (w.get<engine::SceneInstance>(e) != nullptr)
        return w.query<const TwoHanded&>().count() == 1;
    return false;
  })) << "the staff was not put in the hand";
  app.frames(30);
  const Picture pic = game_shot(app, "rig_debug_frozen.png");
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "rig_debug_frozen.png");  // also into the dump folder

  // Every player is held at the pose time.
  int players = 0;
  for (const engine::AnimationPlayer& p : w.query<const engine::AnimationPlayer&>()) {
    for (const auto& [node, anim] : p.playing_animations()) {
      EXPECT_TRUE(anim.is_paused());
      EXPECT_FLOAT_EQ(anim.seek_time(), 0.5f);
    }
    ++players;
  }
  EXPECT_GE(players, 1);

  // The staff's shaft in magenta along its whole length, its end sphere included.
  std::optional<Shaft> shaft;
  for (auto [g, _] : w.query<const engine::GlobalTransform&, const WeaponModel&>())
    shaft = shaft_world(g.matrix);
  ASSERT_TRUE(shaft);
  for (const float t : {0.15f, 0.5f, 0.85f})
    EXPECT_GT(around(w, pic, shaft->start + t * (shaft->end - shaft->start), 6, magenta), 0)
        << "no shaft at " << t;
  EXPECT_GT(around(w, pic, shaft->end, 12, magenta), 20) << "no sphere at the shaft's end";

  // Bone lines: the left shoulder in light blue, the right one in orange.
  const auto bone = [&](const char* name) -> std::optional<glm::vec3> {
    for (auto [n, g] : w.query<const engine::Name&, const engine::GlobalTransform&>())
      if (n.str() == name) return g.translation();
    return std::nullopt;
  };
  const auto spine = bone("spine_pivot"), shoulder_l = bone("shoulder_l"),
             shoulder_r = bone("shoulder_r");
  ASSERT_TRUE(spine && shoulder_l && shoulder_r);
  EXPECT_GT(around(w, pic, (*shoulder_l + *spine) * 0.5f, 8, left_blue), 0);
  EXPECT_GT(around(w, pic, (*shoulder_r + *spine) * 0.5f, 8, right_orange), 0);

  // The hint at the top of the window.
  const Rgb hint = Rgb::srgb(1.0, 0.9, 0.4);
  EXPECT_GT(pic.count({1920 * 0.38f, 8}, {1920 * 0.38f + 500, 30},
                      [&](Rgb c) { return c.near(hint, 40); }),
            30)
      << "no hint line";
}

}  // namespace
}  // namespace client
