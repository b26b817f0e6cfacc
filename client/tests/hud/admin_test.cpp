// The administrators' window: its life and tabs, the grip rows and their labels, the cheat tab's
// coin grants and speeds, and the copy buttons' texts.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/hud/admin/admin_window.hpp"
#include "client/hud/admin/cheats.hpp"
#include "client/hud/nudge_rows.hpp"
#include "client/hud/windows.hpp"
#include "client/world/grip_edit.hpp"
#include "hud_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/net_recorder.hpp"
#include "support/ui_lookup.hpp"

namespace client {
namespace {

using engine::Interaction;
using quorvel::ClientMessage;
using testing::HudApp;

// Drives the window through the whole HUD: tests set flags or press buttons, run frames, then read
// resources, labels or recorded messages. Widgets are found by the data they carry, so a test does
// not depend on the layout.
struct AdminFlow : ::testing::Test {
  HudApp h;
  testing::NetRecorder recorder;

  void SetUp() override {
    h.add_hud();
    h.go(AppState::Game);
    h.res<Session>().is_admin = true;
  }
  // Two frames are needed: the first creates the window's frame, the second fills in the selected
  // tab.
  void open() {
    h.res<HudFlags>().admin_open = true;
    h.frame(2);
  }
  void press(engine::Entity e) { h.press(e); }
  template <class C, class Pred>
  engine::Entity find(Pred pred) {
    return h.find<C>(pred);
  }
  engine::Entity tab(std::uint8_t t) {
    return find<AdminTabButton>([&](const AdminTabButton& b) { return b.tab == t; });
  }
  // Grips are 0 weapon, 1 shield and 2 dagger. Values 0 to 2 are the translation, 3 to 5 the
  // rotation and 6 the scale. Only the sign of the step is matched, not its size.
  engine::Entity grip_nudge(std::uint8_t grip, std::uint8_t value, bool plus) {
    return find<GripNudge>([&](const GripNudge& n) {
      return n.grip == grip && n.value == value && (n.delta > 0) == plus;
    });
  }
  std::string value_text(std::uint8_t grip, std::uint8_t value) {
    const engine::Entity e = find<GripValueLabel>(
        [&](const GripValueLabel& l) { return l.grip == grip && l.value == value; });
    return h.world().get<engine::Text>(e)->text;
  }
  std::string readout(std::uint8_t grip) {
    return h.world()
        .get<engine::Text>(find<GripReadout>([&](const GripReadout& r) { return r.grip == grip; }))
        ->text;
  }
  // Returns a null entity when the window is closed and reports no failure, because tests use it
  // to check for both cases.
  engine::Entity window() {
    for (auto [e, w] : h.world().query<engine::Entity, const GameWindow&>())
      if (w.kind == WindowKind::Admin) return e;
    return engine::Entity{};
  }
  // Comparing two of these lists shows whether the tabs were rebuilt: new buttons would be new
  // entities.
  std::vector<engine::Entity> tab_buttons() {
    std::vector<engine::Entity> out;
    for (engine::Entity e : h.world().query<engine::Entity, engine::With<AdminTabButton>>())
      out.push_back(e);
    return out;
  }
};

TEST_F(AdminFlow, TheFrameComesFirstAndItsTabOnTheNextFrameOnce) {
  h.res<HudFlags>().admin_open = true;
  h.frame();
  ASSERT_FALSE(window().is_null());
  EXPECT_EQ(h.count<AdminTabButton>(), 0u);
  // The window exists but no tab content does yet, and this marker is what tells the two apart.
  EXPECT_EQ(h.res<AdminState>().built, AdminState::NOTHING_BUILT);
  h.frame();
  EXPECT_EQ(h.count<AdminTabButton>(), 4u);
  // Seven values, each with a minus and a plus button.
  EXPECT_EQ(h.count<GripNudge>(), 14u);
  EXPECT_EQ(h.count<GripValueLabel>(), 7u);
  // Holds the index of the tab whose content stands, here the first one.
  EXPECT_EQ(h.res<AdminState>().built, 0);
  const auto built = tab_buttons();
  h.frame(3);
  EXPECT_EQ(tab_buttons(), built) << "built once";
  const auto* style = h.world().get<engine::Node>(window());
  EXPECT_EQ(style->left, engine::Val::px(320));
  EXPECT_EQ(style->top, engine::Val::px(160));
}

TEST_F(AdminFlow, TabsRebuildOnlyOnAChangeAndTheSelectedOneIsTeal) {
  open();
  press(tab(ADMIN_TAB_SHIELD));
  EXPECT_EQ(h.res<AdminState>().tab, ADMIN_TAB_SHIELD);
  EXPECT_EQ(h.count<GripValueLabel>(), 7u);
  // Every label now belongs to the shield, so the weapon's rows were removed and not just added
  // to.
  for (const GripValueLabel& l : h.world().query<const GripValueLabel&>()) EXPECT_EQ(l.grip, 1);
  for (auto [e, b] : h.world().query<engine::Entity, const AdminTabButton&>()) {
    const engine::Color want = b.tab == ADMIN_TAB_SHIELD ? nudge_style::TEAL : hud_colour::BUTTON;
    // A button with BtnFx is judged by the base colour stored there, any other by its background.
    const engine::Color* base = nullptr;
    if (const auto* fx = h.world().get<BtnFx>(e)) base = &fx->base;
    EXPECT_EQ(base ? *base : h.world().get<engine::BackgroundColor>(e)->color, want) << int(b.tab);
  }
  const auto built = tab_buttons();
  press(tab(ADMIN_TAB_SHIELD));
  EXPECT_EQ(tab_buttons(), built) << "the selected tab again rebuilds nothing";

  press(tab(ADMIN_TAB_CHEAT));
  // The cheat tab has no grip rows, so the count has to drop to zero when it replaces a grip tab.
  EXPECT_EQ(h.count<GripValueLabel>(), 0u);
  EXPECT_EQ(h.count<CheatCoins>(), 3u);
  EXPECT_EQ(h.count<SpeedNudge>(), 8u);
  EXPECT_EQ(h.count<SpeedLabel>(), 2u);
  EXPECT_EQ(h.count<SpeedCopy>(), 1u);
}

TEST_F(AdminFlow, ClosingKeepsTheTabAndTheDraggedPlace) {
  open();
  press(tab(ADMIN_TAB_DAGGER));
  // Writes the stored place directly instead of simulating a drag; reopening must read it from
  // here.
  h.res<WindowPositions>().positions[WindowKind::Admin] = {500, 300};
  h.res<HudFlags>().admin_open = false;
  h.frame();
  EXPECT_TRUE(window().is_null());
  // The chosen tab lives in a resource and not in the window, so it outlasts the despawned
  // widgets.
  EXPECT_EQ(h.res<AdminState>().tab, ADMIN_TAB_DAGGER);
  open();
  EXPECT_EQ(h.world().get<engine::Node>(window())->left, engine::Val::px(500));
  for (const GripValueLabel& l : h.world().query<const GripValueLabel&>()) EXPECT_EQ(l.grip, 2);

  // The world left and entered again: the "Weapon" tab, built afresh.
  h.go(AppState::Characters);
  // Unlike closing the window, entering the game again resets the tab choice.
  h.go(AppState::Game);
  EXPECT_EQ(h.res<AdminState>().tab, ADMIN_TAB_WEAPON);
  EXPECT_EQ(h.res<AdminState>().built, AdminState::NOTHING_BUILT);
}

TEST_F(AdminFlow, TheAdminButtonTogglesTheWindow) {
  const engine::Entity button = h.first_with<AdminOpenButton>();
  press(button);
  EXPECT_TRUE(h.res<HudFlags>().admin_open);
  EXPECT_FALSE(window().is_null());
  press(button);
  EXPECT_FALSE(h.res<HudFlags>().admin_open);
  EXPECT_TRUE(window().is_null());
}

TEST_F(AdminFlow, NudgesResetsAndLabels) {
  open();
  // The weapon grip as it starts: the scale row shows its sign, the readout does not.
  EXPECT_EQ(value_text(0, 6), "+1.25");
  EXPECT_EQ(value_text(0, 3), "+1.56");
  // Two decimals are shown, so 0.477 reads +0.48 and -0.018 reads -0.02.
  EXPECT_EQ(readout(0), "T=(+0.18,-0.01,+0.48)\nR=(+1.56,-0.02,-0.40)\nS=1.25");

  press(grip_nudge(0, 0, true));
  // A translation step is 0.01, from 0.18 to 0.19.
  EXPECT_NEAR(h.res<WeaponGrip>().grip.translation.x, 0.19f, 1e-6f);
  EXPECT_EQ(value_text(0, 0), "+0.19");
  press(grip_nudge(0, 5, false));
  // A rotation step is 0.05, from -0.401 to -0.451.
  EXPECT_NEAR(h.res<WeaponGrip>().grip.rotation.z, -0.451f, 1e-6f);

  // The scale stops at 0.05; translation and rotation have no bound.
  h.res<WeaponGrip>().grip.scale = 0.07f;
  // From 0.07 a full step would pass the lower bound, so the result is the bound itself; the next
  // press must leave it there.
  press(grip_nudge(0, 6, false));
  EXPECT_FLOAT_EQ(h.res<WeaponGrip>().grip.scale, 0.05f);
  press(grip_nudge(0, 6, false));
  EXPECT_FLOAT_EQ(h.res<WeaponGrip>().grip.scale, 0.05f);
  EXPECT_EQ(value_text(0, 6), "+0.05");
  EXPECT_EQ(h.res<ShieldGrip>().grip, ShieldGrip{}.grip) << "only the pressed grip moves";

  press(tab(ADMIN_TAB_SHIELD));
  // Seven different numbers, so a label reading the wrong field would show. Value 2 is the third
  // translation component, 3.
  h.res<ShieldGrip>().grip = Grip{{1, 2, 3}, {4, 5, 6}, 7};
  h.frame();
  EXPECT_EQ(value_text(1, 2), "+3.00");
  press(find<GripReset>([](const GripReset& r) { return r.grip == 1; }));
  EXPECT_EQ(h.res<ShieldGrip>().grip, (Grip{{0.0f, -0.1f, -0.02f}, {0.0f, -0.785f, 1.571f}, 0.9f}));
  // The label follows the reset without another frame being asked for here.
  EXPECT_EQ(value_text(1, 2), "-0.02");
  EXPECT_EQ(readout(1), "T=(+0.00,-0.10,-0.02)\nR=(+0.00,-0.79,+1.57)\nS=0.90");
  EXPECT_EQ(h.res<WeaponGrip>().grip.scale, 0.05f) << "a reset touches its own grip only";

  // The dagger tab's labels show the dagger grip whatever else changed.
  press(tab(ADMIN_TAB_DAGGER));
  // Changes a grip that is not on display, to show that the labels read the grip of their own tab.
  h.res<WeaponGrip>().grip.translation.x = 9.0f;
  h.frame();
  EXPECT_EQ(value_text(2, 0), "+0.06");
}

TEST_F(AdminFlow, CoinGrantsSendTheirAmountsAndChangeNothingHere) {
  recorder.attach(h.res<NetClient>());
  open();
  press(tab(ADMIN_TAB_CHEAT));
  for (const char* label : {"+1 Gold", "+1 Silver", "+1 Copper"})
    press(testing::button_labelled(h.world(), label));
  // Amounts are counted in copper: a gold is 10000 and a silver is 100.
  EXPECT_EQ(recorder.take(), (std::vector<ClientMessage>{ClientMessage::CheatAddCoins{10000},
                                                         ClientMessage::CheatAddCoins{100},
                                                         ClientMessage::CheatAddCoins{1}}));
  // The purse is the server's to change, so the request alone leaves it at zero.
  EXPECT_EQ(h.res<PlayerData>().coins, 0);
}

TEST_F(AdminFlow, SpeedButtonsSendRoundedSpeedsAndTheLabelsFollowTheServer) {
  recorder.attach(h.res<NetClient>());
  // A reference to the live snapshot: later writes through it stand for new reports from the
  // server.
  quorvel::WorldSnapshot& snap = h.res<WorldState>().snapshot;
  snap.move_run_speed = 5.999f;
  snap.move_walk_speed = 4.0f;
  open();
  press(tab(ADMIN_TAB_CHEAT));
  // Gives the labels a frame to take on the speeds after the tab has been built.
  h.frame();
  const auto label = [&](std::uint8_t which) {
    return h.world()
        .get<engine::Text>(find<SpeedLabel>([&](const SpeedLabel& l) { return l.which == which; }))
        ->text;
  };
  EXPECT_EQ(label(SPEED_RUN), "6.00");
  EXPECT_EQ(label(SPEED_WALK), "4.00");

  press(testing::button_labelled(h.world(), "+.25"));  // the Run row's comes first
  // Both speeds travel in every request. The run speed is 5.999 + 0.25 = 6.249, rounded to 6.25,
  // and the walk speed goes along unchanged.
  EXPECT_EQ(recorder.take(),
            (std::vector<ClientMessage>{ClientMessage::CheatSetMoveSpeed{6.25f, 4.0f}}));
  // Until the server reports the new speed the window shows the old one again.
  EXPECT_EQ(label(SPEED_RUN), "6.00");
  snap.move_run_speed = 6.25f;
  h.frame();
  EXPECT_EQ(label(SPEED_RUN), "6.25");
}

// The nudged speed is rounded to hundredths first, and the pair goes out only if both speeds are
// finite and above zero.
TEST(SpeedTuneRules, NudgesRoundToHundredthsAndOnlySendableSpeedsGoOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float run, walk;
    std::uint8_t which;
    float delta;
    std::optional<std::pair<float, float>> sent;
  };
  // 0.35 - 0.25 leaves 0.10, which is sent, while 0.10 - 0.25 is negative and 1 - 1 is zero, so
  // both are refused. A walk speed of 0 blocks a valid run speed too, because the two are sent
  // together.
  const std::vector<Case> cases = {
      {"run down a quarter", 6.0f, 4.0f, SPEED_RUN, -0.25f, std::pair{5.75f, 4.0f}},
      {"from an odd server speed", 5.999f, 4.0f, SPEED_RUN, 0.25f, std::pair{6.25f, 4.0f}},
      {"walk up one", 8.0f, 4.0f, SPEED_WALK, 1.0f, std::pair{8.0f, 5.0f}},
      {"half a hundredth rounds away from zero", 1.005f, 4.0f, SPEED_RUN, 0.0f,
       std::pair{1.01f, 4.0f}},
      {"just above zero", 0.35f, 4.0f, SPEED_RUN, -0.25f, std::pair{0.1f, 4.0f}},
      {"below zero is never sent", 0.10f, 4.0f, SPEED_RUN, -0.25f, std::nullopt},
      {"zero is never sent", 1.0f, 4.0f, SPEED_RUN, -1.0f, std::nullopt},
      {"an unsendable other speed", 8.0f, 0.0f, SPEED_RUN, 1.0f, std::nullopt},
      {"not a number", nan, 4.0f, SPEED_RUN, 1.0f, std::nullopt},
      {"infinite", 8.0f, inf, SPEED_WALK, -1.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    // The shown and the last seen speeds start equal, as they do when no press is pending.
    SpeedTune tune{c.run, c.walk, c.run, c.walk, true};
    const auto sent = speeds_to_send(tune, c.which, c.delta);
    // Must stop on a mismatch, since the lines below read the expected pair.
    ASSERT_EQ(sent.has_value(), c.sent.has_value()) << c.name;
    if (sent) {
      EXPECT_FLOAT_EQ(sent->first, c.sent->first) << c.name;
      EXPECT_FLOAT_EQ(sent->second, c.sent->second) << c.name;
    }
  }
  // Four presses of "-.25", each confirmed by the server.
  float run = 6.0f;
  std::vector<std::string> shown;
  // Each result feeds the next press, so a rounding error would add up and show in the later
  // texts.
  for (int i = 0; i < 4; ++i) shown.push_back(speed_text(run = nudged_speed(run, -0.25f)));
  EXPECT_EQ(shown, (std::vector<std::string>{"5.75", "5.50", "5.25", "5.00"}));
}

// Two conditions must hold: the server's speed moved away from the one last seen, and it differs
// from the one shown.
TEST(SpeedTuneRules, TheServersSpeedsAreAdoptedWhenTheyMovedAndDiffer) {
  struct Case {
    const char* name;
    SpeedTune before;
    float sr, sw;
    bool adopted;
  };
  // The values are the shown run and walk, the seen run and walk, and the ready flag. A move of
  // 0.004 is ignored and one of 0.006 is taken. In the last row the server moved from 8 to 9, but
  // 9 is already shown, so nothing is adopted.
  const std::vector<Case> cases = {
      {"unchanged", {8, 4, 8, 4, true}, 8, 4, false},
      {"moved by 0.004", {8, 4, 8, 4, true}, 8.004f, 4, false},
      {"moved by 0.006", {8, 4, 8, 4, true}, 8.006f, 4, true},
      {"walk moved", {8, 4, 8, 4, true}, 8, 3, true},
      // A press set the seen speeds to what was sent: the old server speed is adopted back.
      {"after a press", {9, 4, 9, 4, true}, 8, 4, true},
      {"moved onto the shown speeds", {9, 4, 8, 4, true}, 9, 4, false},
  };
  for (const Case& c : cases) {
    SpeedTune t = c.before;
    EXPECT_EQ(adopt_server_speeds(t, c.sr, c.sw), c.adopted) << c.name;
    if (c.adopted) {
      // The server's number is taken over exactly, without rounding to hundredths: 8.006 stays
      // 8.006.
      EXPECT_EQ(t.run, c.sr) << c.name;
      EXPECT_EQ(t.seen_walk, c.sw) << c.name;
    } else {
      EXPECT_EQ(t.run, c.before.run) << c.name;
    }
  }
  SpeedTune fresh;
  // The first fill sets the shown and seen speeds together and marks them ready; after that a fill
  // is refused and only adoption can change them.
  EXPECT_TRUE(fill_speed_tune(fresh, 8, 4));
  EXPECT_TRUE(fresh.ready && fresh.run == 8 && fresh.seen_walk == 4);
  EXPECT_FALSE(fill_speed_tune(fresh, 1, 1)) << "filled once";
  EXPECT_EQ(fresh.run, 8);
}

TEST(SpeedTuneRules, FilledOnTheFirstFrameAndKeptAcrossVisits) {
  HudApp h;
  h.add_hud();
  h.res<WorldState>().snapshot.move_run_speed = 8;
  h.res<WorldState>().snapshot.move_walk_speed = 4;
  h.go(AppState::Game);
  // Filled on entering the game, with the window never opened.
  EXPECT_TRUE(h.res<SpeedTune>().ready);
  EXPECT_EQ(h.res<SpeedTune>().run, 8);
  h.go(AppState::Characters);
  // The server reset its speeds for the next log-in: shown once its snapshot arrives.
  h.res<WorldState>().snapshot.move_run_speed = 6;
  h.go(AppState::Game);
  h.frame();
  // The speeds were already marked ready, so this 6 comes from adoption: 8 was last seen and the
  // server now reports 6.
  EXPECT_EQ(h.res<SpeedTune>().run, 6);
}

// The snippets are source text: pasted into a grip they must build it back.
#define PASTE(...) __VA_ARGS__
// The # operator does not expand its operand. The second macro passes its arguments through once
// more, so a field list is spelled out and not just its macro's name. Both are variadic because
// the lists contain commas.
#define SPELLED_(...) #__VA_ARGS__
#define SPELLED(...) SPELLED_(__VA_ARGS__)
// One list with two uses: compiled as initialisers of a grip, and turned into the text that the
// snippet must match. The test therefore fails if the snippet is not valid source or builds
// another grip.
#define WEAPON_FIELDS                                                                           \
  .translation = glm::vec3(0.180, -0.010, 0.477), .rotation = glm::vec3(1.560, -0.018, -0.401), \
  .scale = 1.250,
// The nudged grip as three decimals print it: -3.14159 becomes -3.142 and 0.0012 becomes 0.001.
#define NUDGED_FIELDS                                                                           \
  .translation = glm::vec3(-0.305, 0.000, 12.000), .rotation = glm::vec3(-3.142, 0.050, 0.001), \
  .scale = 0.050,

// Turning the list into text leaves single spaces where the snippet has line breaks, so the breaks
// are replaced before comparing.
std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s;
}

TEST(AdminCopies, GripSnippetsPasteBackIntoTheGrip) {
  const Grip weapon = WeaponGrip{}.grip;
  const std::string text = admin_grip_snippet(weapon);
  EXPECT_EQ(text,
            ".translation = glm::vec3(0.180, -0.010, 0.477),\n"
            ".rotation = glm::vec3(1.560, -0.018, -0.401),\n"
            ".scale = 1.250,");
  EXPECT_EQ(one_line(text), SPELLED(WEAPON_FIELDS));
  const Grip pasted{PASTE(WEAPON_FIELDS)};
  // Exact equality works because the starting grip has no more than three decimals, so printing
  // loses nothing.
  EXPECT_EQ(pasted, weapon);

  const Grip nudged{{-0.305f, 0.0f, 12.0f}, {-3.14159f, 0.05f, 0.0012f}, 0.05f};
  EXPECT_EQ(one_line(admin_grip_snippet(nudged)), SPELLED(NUDGED_FIELDS));
  const Grip back{PASTE(NUDGED_FIELDS)};
  // Here digits are lost, so the tolerance is half of the last printed place: -3.142 is about
  // 0.0004 away from -3.14159.
  for (std::size_t i = 0; i < 7; ++i)
    EXPECT_NEAR(grip_value(back, i), grip_value(nudged, i), 0.0005f) << i;

  EXPECT_EQ(speeds_snippet(6.0f, 4.5f), "run = 6.00 tiles/sec, walk = 4.50 tiles/sec");
}

TEST_F(AdminFlow, ACopyWithoutAClipboardOnlyWarns) {
  // Has to exist before the presses, so that it catches their messages.
  testing::LogCapture log;
  h.res<WorldState>().snapshot.move_run_speed = 8;
  h.res<WorldState>().snapshot.move_walk_speed = 4;
  open();
  const Grip before = h.res<WeaponGrip>().grip;
  press(testing::button_labelled(h.world(), "Copy"));
  press(tab(ADMIN_TAB_CHEAT));
  press(testing::button_labelled(h.world(), "Copy speeds to clipboard"));
  const auto warnings = log.with("clipboard copy failed: ");
  // One warning for the grip copy and one for the speeds: a failed copy is reported each time.
  ASSERT_EQ(warnings.size(), 2u);
  for (const auto& w : warnings) EXPECT_EQ(w.level, engine::log::Level::Warn);
  EXPECT_TRUE(log.with("copied to clipboard").empty());
  // A failed copy leaves the grip, the speeds and the open window as they were.
  EXPECT_EQ(h.res<WeaponGrip>().grip, before);
  EXPECT_EQ(h.res<SpeedTune>().run, 8);
  EXPECT_TRUE(h.res<HudFlags>().admin_open);
}

}  // namespace
}  // namespace client
