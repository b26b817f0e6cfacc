// The Admin window's grip and cheat tabs and the Tune window's armour tab drawn over the world, and
// their copy buttons putting their texts on the real clipboard.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "client/core/display_state.hpp"
#include "client/core/tune_state.hpp"
#include "client/hud/admin/admin_window.hpp"
#include "client/hud/admin/cheats.hpp"
#include "client/hud/components.hpp"
#include "client/hud/display.hpp"
#include "client/hud/nudge_rows.hpp"
#include "client/hud/tuning/armor_tab.hpp"
#include "client/hud/tuning/tuning_window.hpp"
#include "client/world/actors.hpp"
#include "engine/window/window.hpp"
#include "support/client_render_fixture.hpp"
#include "support/world_view.hpp"
#include "testsupport/clipboard_lock.hpp"

namespace client {
namespace {

using testing::ClientRenderApp;
using testing::PLAYER_SPOT;
using testing::Rgb;
using testing::stand_local_warrior;

// How far a drawn pixel may lie from the wanted colour, so that small differences in rendering
// don't fail a test.
constexpr int TOLERANCE = 8;

// Brings up the whole client with a warrior standing in the world, then offers probes for the
// captured picture. A failed assertion in SetUp keeps the test body from running, so the tests may
// rely on a started app and an actor on the map.
struct WindowsDrawn : ::testing::Test {
  ClientRenderApp app{AppState::Game};

  void SetUp() override {
    ASSERT_TRUE(app.started()) << app.start_error();
    WorldState& ws = app.res<WorldState>();
    stand_local_warrior(app.res<Session>(), ws, PLAYER_SPOT);
    // The snapshot was filled in by hand, so its revision is raised as well; the wait below then
    // lasts until an actor has been made from it.
    ws.rev += 1;
    ASSERT_TRUE(app.frames_until(
        [&] { return app.world().query<const EntityId&, const RenderTarget&>().count() >= 1; }));
  }
  // Presses a copy button and reads the clipboard back, with no other test's copy in between.
  std::optional<std::string> copied(engine::Entity button) {
    // The clipboard is shared by the whole desktop. The lock is held from before the click until
    // the function returns, so the text read back is the one this button wrote.
    testsupport::ClipboardLock lock;
    app.click(button);
    const auto* w = app.world().resource<engine::PrimaryWindow>();
    if (!w || !w->window) return std::nullopt;
    return w->window->clipboard_text();
  }
  // A button's fill, probed inside its left edge (clear of a border and of its label).
  bool filled(const testing::Picture& pic, engine::Entity e, const engine::Color& c) {
    // The probe lies 6 pixels in and halfway down: for a box from (40, 10) that is 20 high, it
    // reads the pixel at (46, 20).
    const auto box = app.box_of(e);
    return pic.near(box.min + glm::vec2(6.0f, box.size().y * 0.5f), Rgb::of(c), TOLERANCE);
  }
  // Drawn text: pixels of the node's box far from the window's panel colour.
  int ink(const testing::Picture& pic, engine::Entity e) {
    // Counts instead of comparing glyphs, so the checks don't depend on the exact shape of the
    // letters. The wide limit of 60 keeps slight shades of the panel from counting as text.
    const auto box = app.box_of(e);
    return pic.count_unlike(box.min, box.max, Rgb::of(hud_colour::PANEL), 60);
  }
};

TEST_F(WindowsDrawn, TheAdminWindowsGripAndCheatTabs) {
  // Set together with the open flag before a frame runs, as the Admin button checked below is for
  // administrators.
  app.res<Session>().is_admin = true;
  app.res<HudFlags>().admin_open = true;
  ASSERT_TRUE(app.frames_until([&] { return app.world().query<const GripReadout&>().count(); }));
  // The readout exists by now, but the picture is taken once the window has settled, so that boxes
  // and pixels belong to the same layout.
  ASSERT_TRUE(app.settle());
  auto pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "admin_weapon.png");

  // The display's Admin button shows for an administrator.
  EXPECT_TRUE(filled(pic, app.first_with<AdminOpenButton>(), hud_colour::BUTTON));
  // Exactly the open tab may be teal. A highlight left on another tab, or missing from this one,
  // fails here with the tab's number.
  for (auto [e, tab] : app.world().query<engine::Entity, const AdminTabButton&>())
    EXPECT_TRUE(
        filled(pic, e, tab.tab == ADMIN_TAB_WEAPON ? nudge_style::TEAL : hud_colour::BUTTON))
        << int(tab.tab);
  EXPECT_EQ(app.world().query<const GripNudge&>().count(), 14u);
  for (auto [e, n] : app.world().query<engine::Entity, const GripNudge&>())
    EXPECT_TRUE(filled(pic, e, hud_colour::BUTTON));
  for (auto [e, l] : app.world().query<engine::Entity, const GripValueLabel&>())
    EXPECT_GT(ink(pic, e), 20) << "value " << int(l.value);
  EXPECT_GT(ink(pic, app.first_with<GripReadout>()), 100);
  // The window where it opens by default, the rows inside it.
  const auto frame = app.box_of(app.first_with<GameWindow>());
  EXPECT_NEAR(frame.min.x, 320 * HUD_UI_SCALE, 1.0f);
  EXPECT_NEAR(frame.min.y, 160 * HUD_UI_SCALE, 1.0f);
  for (auto [e, n] : app.world().query<engine::Entity, const GripNudge&>())
    EXPECT_LE(app.box_of(e).max.x, frame.max.x);

  // No nudge button has been pressed, so the copied text must describe the default grip.
  EXPECT_EQ(copied(app.button("Copy")), admin_grip_snippet(WeaponGrip{}.grip));

  app.click(app.button("Cheat"));
  // The click swaps the tab's content, so entities found before it can't be used any more; wait
  // for the new rows and capture again.
  ASSERT_TRUE(app.frames_until([&] { return app.world().query<const CheatCoins&>().count(); }));
  ASSERT_TRUE(app.settle());
  pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "admin_cheat.png");
  // A coin button spans the inside of the window: 296 units times the display's scale, in pixels.
  const float inner = (320 - 4 - 20) * HUD_UI_SCALE;
  for (auto [e, c] : app.world().query<engine::Entity, const CheatCoins&>()) {
    EXPECT_NEAR(app.box_of(e).size().x, inner, 2.0f) << c.copper;
    EXPECT_TRUE(filled(pic, e, hud_colour::BUTTON)) << c.copper;
  }
  for (auto [e, n] : app.world().query<engine::Entity, const SpeedNudge&>())
    EXPECT_TRUE(filled(pic, e, hud_colour::BUTTON));
  // Joins the labels in query order, run before walk, each followed by a blank; hence the blank at
  // the end of the expected text.
  std::string speeds;
  for (auto [e, l, t] :
       app.world().query<engine::Entity, const SpeedLabel&, const engine::Text&>()) {
    speeds += t.text + " ";
    EXPECT_GT(ink(pic, e), 20);
  }
  EXPECT_EQ(speeds, "8.00 4.00 ");
  EXPECT_EQ(copied(app.button("Copy speeds to clipboard")),
            "run = 8.00 tiles/sec, walk = 4.00 tiles/sec");
}

TEST_F(WindowsDrawn, TheTuneWindowsArmourTab) {
  // Five pieces are worn, which goes with the five tabs counted below.
  const quorvel::EquipmentMap gear{{"MainHand", "Sword_04"},
                                   {"OffHand", "Shield_04"},
                                   {"Chest", "Chain_Chest_04"},
                                   {"Hands", "Leather_Hands_04"},
                                   {"Feet", "Leather_Feet_04"}};
  app.res<PlayerData>().equipment = gear;
  WorldState& ws = app.res<WorldState>();
  // The gear goes into the world's copy of the character as well as into the player's own data,
  // and the revision is raised again after the change.
  ws.snapshot.characters["ann:hero"].equipment = gear;
  ws.rev += 1;
  // The tab is picked before the window opens, so the first body built is already the one for the
  // feet.
  app.res<TuneState>().tab = TuneTab{TuneTab::Armor{quorvel::EquipSlot::Feet}};
  app.res<HudFlags>().tune_open = true;
  ASSERT_TRUE(
      app.frames_until([&] { return app.world().query<const ArmorValueLabel&>().count(); }));
  engine::Entity scale_x_plus;
  for (auto [e, n] : app.world().query<engine::Entity, const ArmorNudge&>())
    if (n.index == 7 && n.delta > 0) scale_x_plus = e;
  // One press adds 0.05 to a scale of 1, which the label shows as +1.050 and the stored tweak
  // holds as 1.05.
  app.click(scale_x_plus);
  ASSERT_TRUE(app.settle());
  const auto pic = app.capture();
  ASSERT_FALSE(pic.empty());
  app.save_png(pic, "tune_armor.png");

  for (auto [e, b] : app.world().query<engine::Entity, const TuneTabButton&>()) {
    const bool feet = b.tab == TuneTab{TuneTab::Armor{quorvel::EquipSlot::Feet}};
    EXPECT_TRUE(filled(pic, e, feet ? nudge_style::TEAL : hud_colour::BUTTON));
  }
  EXPECT_EQ(app.world().query<const TuneTabButton&>().count(), 5u);
  EXPECT_EQ(app.world().query<const ArmorNudge&>().count(), 20u);
  const auto frame = app.box_of(app.first_with<GameWindow>());
  EXPECT_NEAR(frame.min.x, 960 * HUD_UI_SCALE, 1.0f);
  for (auto [e, l, t] :
       app.world().query<engine::Entity, const ArmorValueLabel&, const engine::Text&>()) {
    // The labels carry the stem of the feet model, which is also the key the tweak is stored
    // under.
    EXPECT_EQ(l.stem, "armor/leather_feet_m");
    EXPECT_GT(ink(pic, e), 20);
    // A long value must not run out past the window's right edge.
    EXPECT_LE(app.box_of(e).max.x, frame.max.x);
    if (l.index == 7) {
      EXPECT_EQ(t.text, "+1.050");
    }
  }
  EXPECT_FLOAT_EQ(app.res<ArmorTweaks>().tweaks.at("armor/leather_feet_m").scale.x, 1.05f);

  const auto text = copied(app.button("Copy"));
  // Reading the clipboard can fail, so check before dereferencing.
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, armor_snippet("armor/leather_feet_m",
                                 app.res<ArmorTweaks>().tweaks.at("armor/leather_feet_m")));
  // The test never sets mirror, so the snippet has to carry it over from the tweak as it was first
  // made.
  EXPECT_NE(text->find("mirror: true"), std::string::npos);
}

}  // namespace
}  // namespace client
