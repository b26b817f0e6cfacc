// The chat panel, the plates and a floating name as they are drawn over the island.

#include <gtest/gtest.h>

#include "client/core/display_state.hpp"
#include "client/hud/chat.hpp"
#include "client/hud/components.hpp"
#include "client/hud/display.hpp"
#include "client/hud/labels.hpp"
#include "client/world/actors.hpp"
#include "client/world/camera.hpp"
#include "client/world/entity_id.hpp"
#include "client/world/world_labels.hpp"
#include "engine/render/camera_math.hpp"
#include "engine/render/components.hpp"
#include "support/client_render_fixture.hpp"

namespace client {
namespace {

using testing::ClientRenderApp;
using testing::Rgb;

constexpr float S = HUD_UI_SCALE;

bool bright(Rgb c) {
  return c.r > 200 && c.g > 200 && c.b > 200;
}

TEST(ReadoutsDrawn, AChatLogLongerThanThePanelShowsItsNewestLineAtTheBottom) {
  ClientRenderApp app(AppState::Game);
  ASSERT_TRUE(app.started()) << app.start_error();
  app.frames(5);
  auto& log = app.res<ChatLog>().entries;
  for (int i = 0; i < 40; ++i) log.push_back({"Ann", "line " + std::to_string(i), i});
  app.frames(30);
  const auto pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "chat_pinned_to_newest.png");

  const engine::Entity log_node = app.first_with<ChatLogText>();
  const auto panel = app.box_of(log_node);
  const auto newest = app.box_of(app.text("Ann: line 39"));
  const auto oldest = app.box_of(app.text("Ann: line 0"));
  // The newest line sits on the panel's bottom padding; the oldest has scrolled out at the top.
  EXPECT_NEAR(newest.max.y, panel.max.y - 6 * S, 2.0f);
  EXPECT_LT(oldest.max.y, panel.min.y);
  const auto* layout = app.world().get<engine::ComputedNode>(log_node);
  const auto* scroll = app.world().get<engine::ScrollPosition>(log_node);
  ASSERT_TRUE(layout && scroll);
  EXPECT_GT(layout->max_scroll_y(), 0.0f);
  EXPECT_NEAR(scroll->y, layout->max_scroll_y(), 0.5f);
  EXPECT_TRUE(app.res<ChatPinned>().pinned);
  // Its letters are drawn, light on the dark log.
  EXPECT_GT(pic.count(newest.min, newest.max, bright), 20);
  const glm::vec2 above_top(panel.min.x + 20.0f, panel.min.y - 12.0f);
  EXPECT_EQ(pic.count(above_top, above_top + glm::vec2(200.0f, 10.0f), bright), 0);

  // A new line arrives and takes the bottom place.
  app.res<ChatLog>().entries.push_back({"Bo", "hello", 41});
  app.frames(10);
  EXPECT_NEAR(app.box_of(app.text("Bo: hello")).max.y, panel.max.y - 6 * S, 2.0f);
}

// A line as long as the bar takes stays on one line inside the bar, scrolled so that its end,
// where the next character goes, is in view; nothing of it is drawn outside the bar.
TEST(ReadoutsDrawn, AChatLineLongerThanTheBarScrollsToItsEndInsideTheBar) {
  ClientRenderApp app(AppState::Game);
  ASSERT_TRUE(app.started()) << app.start_error();
  app.frames(5);
  app.press(engine::KeyCode::Enter, engine::Key::named_key(engine::NamedKey::Enter));
  app.frames(10);
  const engine::Entity bar_node = app.first_with<ChatBar>();
  const auto bar = app.box_of(bar_node);
  ASSERT_GT(bar.size().x, 0.0f) << "the bar did not open";
  const auto open = app.capture();
  ASSERT_FALSE(open.empty());

  // 120 bytes, the most the bar takes: wide capitals and, at the end, a few of other scripts.
  const std::string line = std::string(109, 'W') + "\u20AC\u0416\u03A9\u00E9";
  app.type(line);
  app.frames(10);
  const auto typed = app.capture();
  app.save_png(typed, "chat_input_long_line.png");

  const engine::Entity text_node = app.first_with<ChatInputText>();
  EXPECT_EQ(app.world().get<engine::Text>(text_node)->text, line + "_");
  const auto text = app.box_of(text_node);
  EXPECT_NEAR(text.size().y, 14.0f * S, 1.0f) << "the line wrapped";
  EXPECT_LT(text.min.x, bar.min.x) << "the line's start is not scrolled out";
  EXPECT_NEAR(text.max.x, bar.max.x - 8.0f * S, 1.0f) << "the line's end is not in view";
  EXPECT_EQ(app.box_of(bar_node).size(), bar.size()) << "the bar changed its size";

  // Inside the bar, the right end (the last letters and the cursor) and the left end are inked.
  const auto unlike_bar = [&](glm::vec2 min, glm::vec2 max) {
    return typed.count(min, max, [&](Rgb c) { return !c.near(open.at(min), 12); });
  };
  EXPECT_GT(unlike_bar({bar.max.x - 70.0f * S, bar.min.y}, {bar.max.x - 8.0f * S, bar.max.y}), 40);
  EXPECT_GT(unlike_bar({bar.min.x + 8.0f * S, bar.min.y}, {bar.min.x + 70.0f * S, bar.max.y}), 40);
  // The line is drawn clipped to the bar (the world around it moves, so no picture compares it).
  const engine::UiBox clip = app.world().get<engine::ComputedNode>(text_node)->clip;
  EXPECT_GE(clip.x, bar.min.x - 0.5f);
  EXPECT_LE(clip.z, bar.max.x + 0.5f);
  EXPECT_GE(clip.y, bar.min.y - 0.5f);
  EXPECT_LE(clip.w, bar.max.y + 0.5f);
}

TEST(ReadoutsDrawn, PlatesAndANameOverAMonster) {
  ClientRenderApp app(AppState::Game);
  ASSERT_TRUE(app.started()) << app.start_error();
  Session& session = app.res<Session>();
  session.account = "acct";
  session.character = "Hero";
  {
    WorldState& world = app.res<WorldState>();
    quorvel::CharacterSnapshot me;
    me.key = session.char_key();
    me.name = "Hero";
    me.class_name = "Warrior";
    me.level = 7;
    me.health = 45;
    me.max_health = 60;
    me.position = {150.0f, 505.0f};
    world.snapshot.characters.try_emplace(me.key, me);
    quorvel::MobSnapshot skeleton;
    skeleton.id = 1;
    skeleton.name = "Skeleton";
    skeleton.health = 10;
    skeleton.max_health = 40;
    skeleton.position = {156.0f, 505.0f};
    world.snapshot.mobs.try_emplace(1u, skeleton);
    world.snapshot.full = true;
    world.received = true;
    world.rev += 1;
  }
  app.res<CurrentTarget>() = CurrentTarget{quorvel::TargetType::Mob, "1"};

  const EntityId mob{EntityId::Mob{1}};
  auto label = [&]() -> std::optional<engine::Entity> {
    const auto& nodes = app.res<WorldLabels>().nodes;
    const auto it = nodes.find(mob);
    if (it == nodes.end()) return std::nullopt;
    return it->second;
  };
  ASSERT_TRUE(app.frames_until([&] {
    const auto l = label();
    const auto* t = l ? app.world().get<engine::Text>(*l) : nullptr;
    return t && t->text == "Skeleton";
  }));
  app.frames(60);  // the monster's model loads and the camera settles behind the player
  const auto pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "plates_and_monster_label.png");

  // The label: centred over the monster's anchor 2.5 above it, 40 display units left of it.
  glm::vec3 at{0.0f};
  for (auto [id, target] : app.world().query<const EntityId&, const RenderTarget&>())
    if (id == mob) at = target.pos;
  std::optional<glm::vec2> anchor, feet;
  for (auto [cam, global] : app.world()
                                .query<const engine::Camera3d&, const engine::GlobalTransform&,
                                       engine::With<GameCamera>>()) {
    const auto view =
        engine::camera_view(cam, global.matrix, {float(pic.width), float(pic.height)});
    anchor = engine::world_to_viewport(view, at + glm::vec3(0.0f, 2.5f, 0.0f));
    feet = engine::world_to_viewport(view, at);
  }
  ASSERT_TRUE(anchor && feet);
  const auto box = app.box_of(*label());
  EXPECT_NEAR(box.min.x, anchor->x - 40.0f * S, 1.5f);
  EXPECT_NEAR(box.min.y, anchor->y, 1.5f);
  EXPECT_LT(box.max.y, feet->y);
  EXPECT_GT(pic.count(box.min, box.max, bright), 20) << "no letters drawn in the label";

  // The player's plate: name and level, health three quarters full.
  const auto hp = app.box_of(app.first_with<PlayerHpBar>());
  const auto* hp_parent = app.world().get<engine::Parent>(app.first_with<PlayerHpBar>());
  ASSERT_TRUE(hp_parent);
  const auto hp_bg = app.box_of(hp_parent->value);
  EXPECT_NEAR(hp.size().x / hp_bg.size().x, 0.75f, 0.01f);
  const auto name = app.box_of(app.text("Hero [7]"));
  EXPECT_GT(pic.count(name.min, name.max, bright), 20);
  const glm::vec2 mid_row(0.0f, hp_bg.size().y * 0.5f);
  EXPECT_TRUE(pic.near(hp_bg.min + mid_row + glm::vec2(hp_bg.size().x * 0.5f, 0.0f),
                       Rgb::srgb(0.75, 0.2, 0.2), 6));
  EXPECT_TRUE(pic.near(hp_bg.min + mid_row + glm::vec2(hp_bg.size().x * 0.9f, 0.0f),
                       Rgb::srgb(0.2, 0.08, 0.08), 6));

  // The target's plate beside it: the monster's name, health a quarter full.
  const auto plate = app.box_of(app.first_with<TargetPlate>());
  EXPECT_NEAR(plate.min.x, 206.1538f * S, 1.0f);
  const engine::Entity title_node = app.first_with<TargetPlateText>();
  EXPECT_EQ(app.world().get<engine::Text>(title_node)->text, "Skeleton");
  const auto title = app.box_of(title_node);
  EXPECT_GE(title.min.x, plate.min.x);
  EXPECT_GT(pic.count(title.min, title.max, bright), 20);
  const auto target_bg = app.box_of(app.first_with<TargetHpBarBg>());
  const glm::vec2 row(0.0f, target_bg.size().y * 0.5f);
  EXPECT_TRUE(pic.near(target_bg.min + row + glm::vec2(target_bg.size().x * 0.12f, 0.0f),
                       Rgb::srgb(0.75, 0.2, 0.2), 6));
  EXPECT_TRUE(pic.near(target_bg.min + row + glm::vec2(target_bg.size().x * 0.6f, 0.0f),
                       Rgb::srgb(0.2, 0.08, 0.08), 6));
}

}  // namespace
}  // namespace client
