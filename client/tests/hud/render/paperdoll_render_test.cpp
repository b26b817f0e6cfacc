// The Player window's paper doll as the whole client draws it: the character stands in the
// picture against the stage's backdrop, a sword and a shield appear on it once equipped, and
// a drag turns it.

#include <gtest/gtest.h>

#include <string>

#include "client/core/display_state.hpp"
#include "client/core/state.hpp"
#include "client/hud/items/player_window.hpp"
#include "client/hud/paperdoll.hpp"
#include "client/world/equipment.hpp"
#include "engine/gltf/scene.hpp"
#include "support/client_render_fixture.hpp"

namespace client {
namespace {

using testing::ClientRenderApp;
using testing::Picture;
using testing::Rgb;
namespace palette = testing::palette;

// Pixels of the picture that differ between two captures.
int changed(const Picture& a, const Picture& b, const ClientRenderApp::Box& box) {
  int n = 0;
  for (int y = int(box.min.y); y < int(box.max.y); ++y)
    for (int x = int(box.min.x); x < int(box.max.x); ++x) {
      const Rgb p = a.at(x, y), q = b.at(x, y);
      if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 45) ++n;
    }
  return n;
}

TEST(PaperdollRender, TheDressedCharacterStandsInThePlayerWindow) {
  ClientRenderApp app(AppState::Game);
  ASSERT_TRUE(app.started()) << app.start_error();
  engine::World& w = app.world();
  Session& session = app.res<Session>();
  session.account = "Ann";
  session.character = "Hero";
  quorvel::CharacterSnapshot me;
  me.key = session.char_key();
  me.class_name = "Warrior";
  me.look.body = "m";
  me.look.skin = {0.85f, 0.7f, 0.55f};
  me.look.hair_color = {0.3f, 0.2f, 0.1f};
  me.position = {172.5f, 499.5f};
  WorldState& ws = app.res<WorldState>();
  ws.snapshot.characters[me.key] = me;
  ws.received = true;
  app.res<HudFlags>().player_open = true;

  auto doll_walked = [&] {
    const auto& s = *w.resource<PaperdollStage>();
    if (!s.model) return false;
    const auto* g = w.get<GearAttach>(*s.model);
    return g && g->walked;
  };
  ASSERT_TRUE(app.frames_until(doll_walked)) << "the doll's model did not load";
  app.frames(20);
  const Picture bare = app.capture();
  ASSERT_FALSE(bare.empty());
  app.save_png(bare, "paperdoll_bare.png");

  const auto box = app.box_of(app.first_with<PaperdollImage>());
  ASSERT_GT(box.size().x, 100.0f);
  // The stage's backdrop at the picture's top corners, the character in its middle.
  const glm::vec2 inset(6.0f, 6.0f);
  EXPECT_TRUE(bare.near(box.min + inset, palette::STAGE_CLEAR, palette::TOL))
      << bare.at(box.min + inset);
  EXPECT_TRUE(bare.near(glm::vec2(box.max.x, box.min.y) + glm::vec2(-6.0f, 6.0f),
                        palette::STAGE_CLEAR, palette::TOL));
  const glm::vec2 mid_min = box.min + box.size() * glm::vec2(0.35f, 0.2f);
  const glm::vec2 mid_max = box.min + box.size() * glm::vec2(0.65f, 0.9f);
  const int figure = bare.count_unlike(mid_min, mid_max, palette::STAGE_CLEAR, palette::TOL);
  const float area = (mid_max.x - mid_min.x) * (mid_max.y - mid_min.y);
  EXPECT_GT(figure, area * 0.15f) << "no character in the picture";

  // Equipped: the same model takes a sword and a shield.
  const engine::Entity model = *w.resource<PaperdollStage>()->model;
  app.res<PlayerData>().equipment = {{"MainHand", "Sword_12"}, {"OffHand", "Shield_12"}};
  ASSERT_TRUE(app.frames_until([&] {
    int held = 0;
    for (auto [e, _] : w.query<engine::Entity, const WeaponModel&>())
      held += w.get<engine::SceneInstance>(e) != nullptr;
    for (auto [e, _] : w.query<engine::Entity, const OffhandModel&>())
      held += w.get<engine::SceneInstance>(e) != nullptr;
    return held >= 2;
  })) << "the sword and shield were not put on the doll";
  app.frames(20);
  const Picture dressed = app.capture();
  app.save_png(dressed, "paperdoll_dressed.png");
  EXPECT_EQ(*w.resource<PaperdollStage>()->model, model);
  EXPECT_GT(changed(bare, dressed, box), 300) << "the equipment does not show";

  // Turned by a quarter: the picture changes, the backdrop stays.
  app.res<PaperdollStage>().yaw += 1.5707964f;
  app.frames(10);
  const Picture turned = app.capture();
  app.save_png(turned, "paperdoll_turned.png");
  EXPECT_GT(changed(dressed, turned, box), 300) << "turning the view changed nothing";
  EXPECT_TRUE(turned.near(box.min + inset, palette::STAGE_CLEAR, palette::TOL));
}

}  // namespace
}  // namespace client
