// Modal overlays over the world, clicked with the pointer as the program sees it: the display's hit
// test, hover test, world picking and the overlays' own buttons in one headless client. A click on
// an overlay's dim backdrop must not target what lies behind it; its buttons still work.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/display_state.hpp"
#include "client/world/actors.hpp"
#include "client/world/camera.hpp"
#include "client/world/picking.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/input/input.hpp"
#include "engine/render/camera_math.hpp"
#include "engine/render/components.hpp"
#include "engine/time/time.hpp"
#include "engine/ui/plugin.hpp"
#include "support/client_core_fixture.hpp"
#include "support/net_recorder.hpp"
#include "support/temp_dir.hpp"
#include "support/ui_lookup.hpp"

namespace client {
namespace {

using quorvel::ClientMessage;

constexpr glm::vec2 HERO_AT{160.0f, 500.0f};
constexpr std::uint32_t MOB_ID = 5;

class OverlayClicks : public testing::ClientCoreTest {
 protected:
  void SetUp() override {
    app.add_plugin(engine::InputPlugin{});
    app.add_plugin(engine::TransformPlugin{});
    app.add_plugin(engine::UiPlugin{});
    app.world().insert_resource(engine::UiViewport{{1920.0f, 1080.0f}});
    app.add_plugin(engine::AssetPlugin{dir.path()});
    app.insert_resource(engine::TimeUpdateStrategy::manual_duration(engine::Duration(1.0 / 60.0)));
    app.add_plugin(engine::TimePlugin{});
    add_core();
    app.update();
    recorder.attach(net());
    if (HasFatalFailure()) return;

    session().account = "Ann";
    session().character = "Hero";
    WorldState& ws = *app.world().resource_mut<WorldState>();
    quorvel::CharacterSnapshot me;
    me.key = session().char_key();
    me.class_name = "Warrior";
    me.position = {HERO_AT.x, HERO_AT.y};
    ws.snapshot.characters[me.key] = me;
    ws.received = true;
    quorvel::MobSnapshot mob;
    mob.id = MOB_ID;
    mob.name = "Skeleton";
    mob.position = {HERO_AT.x - 4.0f, HERO_AT.y + 5.0f};
    mob.health = mob.max_health = 30;
    ws.snapshot.mobs[MOB_ID] = mob;
    go_to(AppState::Game);
    // The actors appear, the camera settles behind the hero and the display is laid out.
    for (int i = 0; i < 10; ++i) app.update();
  }

  // Where a world point shows in the window, through the game camera as picking sees it.
  std::optional<glm::vec2> on_screen(glm::vec3 p) {
    for (auto [cam, global] : app.world()
                                  .query<const engine::Camera3d&, const engine::GlobalTransform&,
                                         engine::With<GameCamera>>())
      return engine::world_to_viewport(engine::camera_view(cam, global.matrix, {1920.0f, 1080.0f}),
                                       p);
    return std::nullopt;
  }
  // Where the monster's pick mark shows in the window.
  glm::vec2 monster_on_screen() {
    for (auto [id, rt] : app.world().query<const EntityId&, const RenderTarget&>())
      if (id.is<EntityId::Mob>()) {
        const auto p = on_screen({rt.pos.x, ACTOR_MARK_HEIGHT, rt.pos.z});
        EXPECT_TRUE(p.has_value()) << "monster behind the camera";
        return p.value_or(glm::vec2(0.0f));
      }
    ADD_FAILURE() << "no monster in the world";
    return glm::vec2(0.0f);
  }
  // The middle of the button whose label reads `label`, as laid out.
  std::optional<glm::vec2> button_centre(std::string_view label) {
    const engine::Entity b = testing::button_labelled(app.world(), label);
    const auto* node = b.is_null() ? nullptr : app.world().get<engine::ComputedNode>(b);
    if (node == nullptr) return std::nullopt;
    return node->center();
  }
  // A left press and release at `at`, one frame each, as the pointer gives them.
  void click_at(glm::vec2 at) {
    app.world().resource_mut<engine::CursorPosition>()->position = at;
    app.update();
    app.write_message(
        engine::MouseButtonInput{engine::MouseButton::Left, engine::ButtonState::Pressed});
    app.update();
    app.write_message(
        engine::MouseButtonInput{engine::MouseButton::Left, engine::ButtonState::Released});
    app.update();
    app.update();
  }
  // The colours of the full-window nodes that have a visible background: an overlay's backdrop.
  std::vector<engine::Color> backdrops() {
    std::vector<engine::Color> out;
    for (auto [node, bg] :
         app.world().query<const engine::ComputedNode&, const engine::BackgroundColor&>())
      if (node.displayed && node.size == glm::vec2(1920.0f, 1080.0f) && bg.color.a > 0.0f)
        out.push_back(bg.color);
    return out;
  }
  HudFlags& flags() { return *app.world().resource_mut<HudFlags>(); }
  const CurrentTarget& target() { return *app.world().resource<CurrentTarget>(); }

  testing::TempDir dir;
  testing::NetRecorder recorder;
};

TEST_F(OverlayClicks, TheMonsterIsTargetedWithoutAnOverlay) {
  click_at(monster_on_screen());
  EXPECT_EQ(target().target_type, quorvel::TargetType::Mob);
  EXPECT_EQ(target().target_id, std::to_string(MOB_ID));
  EXPECT_EQ(recorder.sent(), std::vector<ClientMessage>{(ClientMessage::SetTarget{
                                 quorvel::TargetType::Mob, std::to_string(MOB_ID), false})});
}

TEST_F(OverlayClicks, ABackdropSwallowsTheClickAndItsButtonStillWorks) {
  struct Case {
    const char* name;
    std::function<void(HudFlags&)> open;
    const char* button;
    std::vector<ClientMessage> button_sends;
    std::function<bool(const HudFlags&)> still_open;
  };
  const std::vector<Case> cases = {
      {"password",
       [](HudFlags& f) { f.pw_change_open = true; },
       "Submit",
       {ClientMessage::ChangePassword{"", ""}},
       [](const HudFlags& f) { return f.pw_change_open; }},
      {"pause",
       [](HudFlags& f) { f.pause_open = true; },
       "Resume",
       {},
       [](const HudFlags& f) { return f.pause_open; }},
      {"demolish",
       [](HudFlags& f) { f.demolish_confirm_open = true; },
       "Cancel",
       {},
       [](const HudFlags& f) { return f.demolish_confirm_open; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open(flags());
    app.update();
    app.update();
    recorder.take();
    const std::vector<engine::Color> dim = backdrops();
    ASSERT_EQ(dim.size(), 1u);

    click_at(monster_on_screen());
    EXPECT_EQ(target().target_type, quorvel::TargetType::None);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_TRUE(c.still_open(flags())) << "the backdrop is no button";
    EXPECT_EQ(backdrops(), dim) << "the backdrop does not light up under the pointer";

    const auto at = button_centre(c.button);
    ASSERT_TRUE(at.has_value()) << "no button " << c.button;
    click_at(*at);
    EXPECT_EQ(recorder.take(), c.button_sends);
    EXPECT_EQ(target().target_type, quorvel::TargetType::None);

    // Closed for the next case; the button may have done it already.
    flags() = HudFlags{};
    *app.world().resource_mut<CurrentTarget>() = CurrentTarget{};
    app.update();
    app.update();
  }
}

}  // namespace
}  // namespace client
