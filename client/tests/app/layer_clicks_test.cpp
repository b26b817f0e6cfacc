// Presses through stacked layers, clicked with the pointer as the program sees it: the UI's hit
// test, the display's hover test, world picking, the windows and overlays in one headless client.
// A press acts on the topmost layer under the pointer only: an overlay's dim backdrop, a window
// over another window or over the world; layers that let the pointer through (floating numbers, the
// held item's icon) take nothing from what lies beneath. The wheel follows the same rule.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/display_state.hpp"
#include "client/core/fx_event.hpp"
#include "client/hud/chat.hpp"
#include "client/hud/components.hpp"
#include "client/hud/display.hpp"
#include "client/hud/house_panel.hpp"
#include "client/hud/items/player_window.hpp"
#include "client/hud/items/slots.hpp"
#include "client/hud/paperdoll.hpp"
#include "client/hud/pause.hpp"
#include "client/hud/windows.hpp"
#include "client/world/actors.hpp"
#include "client/world/camera.hpp"
#include "client/world/effects.hpp"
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

using engine::Interaction;
using quorvel::ClientMessage;

constexpr glm::vec2 HERO_AT{160.0f, 500.0f};
constexpr std::uint32_t MOB_ID = 5;

// What lies at the point a case presses (or drops) on.
struct Stacked {
  glm::vec2 at;
  engine::Entity top;                    // pressed there, or hovered when a drag ends there
  engine::Entity below;                  // of a lower layer under the same point: left alone
  std::optional<glm::vec2> drag_from{};  // a drag from here, released at `at`
  engine::Entity cover{};                // lies over `at` above `top` and lets the point through
};

class LayerClicks : public testing::ClientCoreTest {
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
    quorvel::ChestSnapshot chest;
    chest.position = {TRADE_CHEST_POS.x, TRADE_CHEST_POS.y};
    chest.items.slots.resize(20);
    ws.snapshot.chest = chest;
    PlayerData& player = *app.world().resource_mut<PlayerData>();
    quorvel::Inventory bag;
    bag.slots.resize(15);
    bag.slots[0] = quorvel::ItemStack{"Bread", 5, 20, "Food"};
    player.inventory = bag;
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
  template <class M>
  engine::Entity first_with() {
    for (engine::Entity e : app.world().query<engine::Entity, engine::With<M>>()) return e;
    ADD_FAILURE() << "no such node";
    return engine::Entity{};
  }
  engine::Entity inv_slot(std::size_t i) {
    for (auto [e, s] : app.world().query<engine::Entity, const InvSlot&>())
      if (s.index == i) return e;
    ADD_FAILURE() << "no inventory slot " << i;
    return engine::Entity{};
  }
  engine::Entity window(WindowKind kind) {
    for (auto [e, w] : app.world().query<engine::Entity, const GameWindow&>())
      if (w.kind == kind) return e;
    ADD_FAILURE() << "no such window";
    return engine::Entity{};
  }
  template <class M, class V>
  engine::Entity with_value(V M::*field, V value) {
    for (auto [e, m] : app.world().query<engine::Entity, const M&>())
      if (m.*field == value) return e;
    ADD_FAILURE() << "no such node";
    return engine::Entity{};
  }
  const engine::ComputedNode& laid_out(engine::Entity e) {
    return *app.world().get<engine::ComputedNode>(e);
  }
  glm::vec2 centre(engine::Entity e) { return laid_out(e).center(); }
  Interaction state(engine::Entity e) { return *app.world().get<Interaction>(e); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) app.update();
  }
  // Opens what `open` sets and lets the frames, bodies and layout settle.
  void open(const std::function<void(HudFlags&)>& set) {
    set(flags());
    frames(4);
  }
  // Moves a window so that the point `from` (on it, in window pixels) comes to lie at `to`.
  void move_window(WindowKind kind, glm::vec2 from, glm::vec2 to) {
    const glm::vec2 d = (to - from) / HUD_UI_SCALE;
    engine::Node& n = *app.world().get_mut<engine::Node>(window(kind));
    n.left = engine::Val::px(n.left.value + d.x);
    n.top = engine::Val::px(n.top.value + d.y);
    frames(2);
  }
  void pointer(glm::vec2 at) { app.world().resource_mut<engine::CursorPosition>()->position = at; }
  void left(engine::ButtonState s) {
    app.write_message(engine::MouseButtonInput{engine::MouseButton::Left, s});
  }
  // Everything opened, held, moved or targeted goes for the next case.
  void reset() {
    flags() = HudFlags{};
    *app.world().resource_mut<WindowPositions>() = WindowPositions{};
    *app.world().resource_mut<HeldItem>() = HeldItem{};
    *app.world().resource_mut<CurrentTarget>() = CurrentTarget{};
    frames(3);
    recorder.take();
  }
  // Opens a window, then the inventory above it, and moves the first so that its node `part()`
  // lies right under the inventory's first slot, where the press goes.
  Stacked inventory_over(const std::function<void(HudFlags&)>& open_lower, WindowKind lower,
                         const std::function<engine::Entity()>& part) {
    open(open_lower);
    open([](HudFlags& f) { f.inventory_open = true; });
    const engine::Entity below = part();
    move_window(lower, centre(below), centre(inv_slot(0)));
    return Stacked{centre(inv_slot(0)), inv_slot(0), below};
  }
  HudFlags& flags() { return *app.world().resource_mut<HudFlags>(); }
  const CurrentTarget& target() { return *app.world().resource<CurrentTarget>(); }

  testing::TempDir dir;
  testing::NetRecorder recorder;
};

TEST_F(LayerClicks, TheMonsterIsTargetedWithoutAnOverlay) {
  click_at(monster_on_screen());
  EXPECT_EQ(target().target_type, quorvel::TargetType::Mob);
  EXPECT_EQ(target().target_id, std::to_string(MOB_ID));
  EXPECT_EQ(recorder.sent(), std::vector<ClientMessage>{(ClientMessage::SetTarget{
                                 quorvel::TargetType::Mob, std::to_string(MOB_ID), false})});
}

TEST_F(LayerClicks, ABackdropSwallowsTheClickAndItsButtonStillWorks) {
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

TEST_F(LayerClicks, APressActsOnTheLayerUnderThePointerOnly) {
  struct Case {
    const char* what;
    std::function<Stacked()> stack;
    std::vector<ClientMessage> sent;
    std::function<void()> then;
  };
  const ClientMessage bread_back{ClientMessage::InventoryMove{0, 0, 5}};
  const std::vector<Case> cases = {
      {"the pause menu's backdrop over the backpack button",
       [this] {
         open([](HudFlags& f) { f.pause_open = true; });
         const engine::Entity backpack = with_value(&CircleButton::kind, CircleButton::BACKPACK);
         return Stacked{centre(backpack), first_with<PauseRoot>(), backpack};
       },
       {},
       [this] {
         EXPECT_FALSE(flags().inventory_open);
         EXPECT_TRUE(flags().pause_open);
       }},
      {"the pause menu's backdrop over the attack slot",
       [this] {
         open([](HudFlags& f) { f.pause_open = true; });
         const engine::Entity attack = first_with<ActionbarAttack>();
         return Stacked{centre(attack), first_with<PauseRoot>(), attack};
       },
       {},
       nullptr},
      {"a pause button over a window's slot",
       [this] {
         open([](HudFlags& f) { f.inventory_open = true; });
         open([](HudFlags& f) { f.pause_open = true; });
         const engine::Entity resume = testing::button_labelled(app.world(), "Resume");
         move_window(WindowKind::Inventory, centre(inv_slot(0)), centre(resume));
         return Stacked{centre(resume), resume, inv_slot(0)};
       },
       {},
       [this] {
         EXPECT_FALSE(flags().pause_open) << "Resume works";
         EXPECT_EQ(app.world().resource<HeldItem>()->source, HeldSource::None);
       }},
      {"the demolish dialog over a window's close button",
       [this] {
         open([](HudFlags& f) { f.inventory_open = true; });
         open([](HudFlags& f) { f.demolish_confirm_open = true; });
         const engine::Entity close = with_value(&WindowCloseButton::kind, WindowKind::Inventory);
         return Stacked{centre(close), first_with<DemolishConfirmRoot>(), close};
       },
       {},
       [this] { EXPECT_TRUE(flags().inventory_open); }},
      {"the inventory over the trade chest",
       [this] {
         return inventory_over([](HudFlags& f) { f.trade_chest_open = true; },
                               WindowKind::TradeChest,
                               [this] { return with_value(&ChestSlot::index, std::size_t{0}); });
       },
       {bread_back},
       nullptr},
      {"the inventory over the Player window's main-hand tile",
       [this] {
         return inventory_over(
             [](HudFlags& f) { f.player_open = true; }, WindowKind::Player,
             [this] { return with_value(&EquipSlotButton::slot, quorvel::EquipSlot::MainHand); });
       },
       {bread_back},
       nullptr},
      {"the inventory over the monster",
       [this] {
         open([](HudFlags& f) { f.inventory_open = true; });
         // A point of the window's own padding, beside the first slot.
         const glm::vec2 padding{laid_out(window(WindowKind::Inventory)).position.x + 6.0f,
                                 centre(inv_slot(0)).y};
         const glm::vec2 monster = monster_on_screen();
         move_window(WindowKind::Inventory, padding, monster);
         return Stacked{monster, window(WindowKind::Inventory), engine::Entity{}};
       },
       {},
       [this] { EXPECT_EQ(target().target_type, quorvel::TargetType::None); }},
      {"a floating number over a slot",
       [this] {
         open([](HudFlags& f) { f.inventory_open = true; });
         app.write_message(FxEvent{FxEvent::Heal{12, {HERO_AT.x, HERO_AT.y}}});
         frames(2);
         const engine::Entity number = first_with<FloatingNumber>();
         move_window(WindowKind::Inventory, centre(inv_slot(0)), centre(number));
         return Stacked{centre(number), inv_slot(0), engine::Entity{}, std::nullopt, number};
       },
       {bread_back},
       nullptr},
      {"the held item's icon over a slot",
       [this] {
         open([](HudFlags& f) { f.inventory_open = true; });
         return Stacked{centre(inv_slot(1)), inv_slot(1), engine::Entity{}, centre(inv_slot(0)),
                        first_with<HeldItemVisual>()};
       },
       {ClientMessage::InventoryMove{0, 1, 5}},
       nullptr},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    const Stacked s = c.stack();
    if (HasFatalFailure()) return;
    recorder.take();
    // The cover lies over the point, above the node that must get the press.
    const auto expect_covered = [&] {
      if (s.cover.is_null()) return;
      const engine::ComputedNode& cover = laid_out(s.cover);
      EXPECT_TRUE(cover.displayed && engine::contains(cover.rect(), s.at)) << "nothing covers it";
      EXPECT_GT(cover.stack_index, laid_out(s.top).stack_index);
    };
    if (!s.drag_from) {
      pointer(s.at);
      frames(1);
      expect_covered();
      left(engine::ButtonState::Pressed);
      frames(1);
      EXPECT_EQ(state(s.top), Interaction::Pressed);
    } else {
      pointer(*s.drag_from);
      frames(1);
      left(engine::ButtonState::Pressed);
      frames(1);
      // The icon rides just beside the pointer; a quick move lands the pointer on it.
      pointer(s.at - glm::vec2(20.0f));
      frames(1);
      expect_covered();
      pointer(s.at);
    }
    if (!s.below.is_null()) {
      EXPECT_EQ(state(s.below), Interaction::None);
    }
    left(engine::ButtonState::Released);
    frames(1);
    if (s.drag_from) {
      EXPECT_EQ(state(s.top), Interaction::Hovered);
    }
    frames(1);
    EXPECT_EQ(recorder.take(), c.sent);
    if (c.then) c.then();
  }
}

// One wheel step down over each place: only the open world zooms the camera; over the display the
// wheel is the display's (the open chat scrolls, the paper doll zooms) or nobody's.
TEST_F(LayerClicks, TheWheelGoesToTheLayerUnderThePointer) {
  struct Case {
    const char* what;
    std::function<glm::vec2()> arrange;
    bool camera_zooms, chat_scrolls, doll_zooms;
  };
  const std::vector<Case> cases = {
      {"the open world", [this] { return monster_on_screen(); }, true, false, false},
      {"the inventory window",
       [this] {
         open([](HudFlags& f) { f.inventory_open = true; });
         return centre(window(WindowKind::Inventory));
       },
       false, false, false},
      {"the chat panel with its bar closed", [this] { return centre(first_with<ChatBox>()); },
       false, false, false},
      {"the chat panel while typing",
       [this] {
         auto& log = app.world().resource_mut<ChatLog>()->entries;
         for (int i = 0; i < 40; ++i) log.push_back({"Ann", "line " + std::to_string(i), i});
         open([](HudFlags& f) { f.chat_open = true; });
         return centre(first_with<ChatBox>());
       },
       false, true, false},
      {"the paper doll",
       [this] {
         open([](HudFlags& f) { f.player_open = true; });
         EXPECT_TRUE(app.world().resource<PaperdollStage>()->image.has_value());
         return centre(first_with<PaperdollImage>());
       },
       false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    app.world().resource_mut<ChatLog>()->entries.clear();
    pointer(c.arrange());
    frames(3);
    const float zoom = app.world().resource<CameraZoom>()->zoom;
    const float doll = app.world().resource<PaperdollStage>()->distance;
    const float chat = app.world().get<engine::ScrollPosition>(first_with<ChatLogText>())->y;
    app.write_message(engine::MouseWheel{engine::MouseScrollUnit::Line, 0.0f, -1.0f});
    frames(2);
    EXPECT_EQ(app.world().resource<CameraZoom>()->zoom != zoom, c.camera_zooms);
    EXPECT_EQ(app.world().resource<PaperdollStage>()->distance != doll, c.doll_zooms);
    EXPECT_EQ(app.world().get<engine::ScrollPosition>(first_with<ChatLogText>())->y != chat,
              c.chat_scrolls);
  }
}

}  // namespace
}  // namespace client
