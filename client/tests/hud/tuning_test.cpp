// The Tune window: its tab list and selection, rebuilding only on a real change, and what its
// held, worn and armour buttons do to the grip and tweak tables, with the copy texts.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/armor_tweaks.hpp"
#include "client/hud/nudge_rows.hpp"
#include "client/hud/tuning/armor_tab.hpp"
#include "client/hud/tuning/tuning_buttons.hpp"
#include "client/hud/tuning/tuning_window.hpp"
#include "client/world/grip_edit.hpp"
#include "hud_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/ui_lookup.hpp"

namespace client {
namespace {

using engine::Interaction;
using quorvel::EquipSlot;
using testing::HudApp;

// A tab is one of three kinds. Held tabs are told apart by the grip kind, worn and armour tabs by
// the slot, so worn(Feet) and armor(Feet) are different tabs.
TuneTab held(HeldGripKind k) {
  return TuneTab{TuneTab::Held{k}};
}
TuneTab worn(EquipSlot s) {
  return TuneTab{TuneTab::Worn{s}};
}
TuneTab armor(EquipSlot s) {
  return TuneTab{TuneTab::Armor{s}};
}

TEST(TuneTabs, TheListFollowsWhatIsHeldAndWornInAFixedOrder) {
  struct Case {
    const char* name;
    quorvel::EquipmentMap equipment;
    std::vector<TuneTabEntry> tabs;
  };
  // Tabs come in a fixed order, hands with held things first, however the equipment is listed. The
  // slot decides whether there is a tab: a Sword_04 on a finger gives none. Leather on chest,
  // hands or feet gives an armour tab, while plate and chainmail give worn ones.
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"neck and rings never get a tab",
       {{"Neck", "Cloak_04"}, {"Finger1", "Sword_04"}, {"Finger2", "Sword_04"}},
       {}},
      {"sword, shield and leather chest",
       {{"Chest", "Leather_Chest_04"}, {"OffHand", "Shield_04"}, {"MainHand", "Sword_04"}},
       {{held(HeldGripKind::Weapon), "Main Hand", "Simple Sword"},
        {held(HeldGripKind::Shield), "Off Hand", "Simple Shield"},
        {armor(EquipSlot::Chest), "Chest", "Simple Leather Jerkin"}}},
      {"an off-hand dagger",
       {{"OffHand", "Dagger_04"}},
       {{held(HeldGripKind::Dagger), "Off Hand", "Simple Dagger"}}},
      {"hands before wrists, then feet, then back",
       {{"Back", "Cloak_04"},
        {"Feet", "Leather_Feet_04"},
        {"Wrists", "Plate_Wrists_04"},
        {"Hands", "Leather_Hands_04"},
        {"Head", "Plate_Head_04"},
        {"Legs", "Chain_Legs_04"}},
       {{worn(EquipSlot::Head), "Head", "Simple Plate Greathelm"},
        {worn(EquipSlot::Legs), "Legs", "Simple Chainmail Leggings"},
        {armor(EquipSlot::Hands), "Hands", "Simple Leather Gloves"},
        {worn(EquipSlot::Wrists), "Wrists", "Simple Plate Vambraces"},
        {armor(EquipSlot::Feet), "Feet", "Simple Leather Boots"},
        {worn(EquipSlot::Back), "Back", "Simple Cloak"}}},
      {"armour not made of leather is a worn piece",
       {{"Chest", "Chain_Chest_04"}},
       {{worn(EquipSlot::Chest), "Chest", "Simple Chainmail Hauberk"}}},
      {"an item the catalogue lacks", {{"MainHand", "Sword_99"}, {"Chest", "Nothing"}}, {}},
  };
  for (const Case& c : cases) {
    // Both bodies must give equal lists. The body matters later, when an armour tab picks the stem
    // it edits.
    EXPECT_EQ(tune_tabs(c.equipment, "m"), c.tabs) << c.name;
    EXPECT_EQ(tune_tabs(c.equipment, "f"), c.tabs) << c.name << " (the body changes no tab)";
  }
}

TEST(TuneTabs, TheSelectionStaysWhileListedElseFallsToTheFirst) {
  const std::vector<TuneTabEntry> tabs = {{held(HeldGripKind::Weapon), "Main Hand", "x"},
                                          {armor(EquipSlot::Feet), "Feet", "y"}};
  struct Case {
    const char* name;
    std::optional<TuneTab> selected;
    std::vector<TuneTabEntry> tabs;
    std::optional<TuneTab> kept;
  };
  // The chosen tab is kept if the very same one is listed, kind and slot or grip kind together.
  // Otherwise the first tab is taken, and with an empty list there is no selection at all.
  const std::vector<Case> cases = {
      {"none selected", std::nullopt, tabs, held(HeldGripKind::Weapon)},
      {"listed", armor(EquipSlot::Feet), tabs, armor(EquipSlot::Feet)},
      {"taken off", armor(EquipSlot::Chest), tabs, held(HeldGripKind::Weapon)},
      // Same slot, other kind: an armour tab asked for a piece that gives a worn tab.
      {"other kind", worn(EquipSlot::Feet), tabs, held(HeldGripKind::Weapon)},
      {"other held kind", held(HeldGripKind::Shield), tabs, held(HeldGripKind::Weapon)},
      {"nothing left", armor(EquipSlot::Feet), {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(validated_tab(c.selected, c.tabs), c.kept) << c.name;
}

// Drives the whole window through presses and frames: wear() and open() set the scene, press()
// acts, and the lookups below read what the window shows.
struct TuneFlow : ::testing::Test {
  HudApp h;

  void SetUp() override {
    h.add_hud();
    h.go(AppState::Game);
    // The character's body "m" decides which armour stem is edited. The entity is kept so that a
    // test can remove it and see what happens without one.
    local = h.world().spawn(LocalPlayer{}, Look{"m", "", "", "", {1, 1, 1}, {1, 1, 1}});
  }
  // Replaces the whole equipment, so a piece missing from the new map counts as taken off.
  void wear(quorvel::EquipmentMap equipment) {
    h.res<PlayerData>().equipment = std::move(equipment);
    h.frame();
  }
  void open() {
    h.res<HudFlags>().tune_open = true;
    // The first frame spawns the window and the second fills its body.
    h.frame(2);
  }
  void press(engine::Entity e) { h.press(e); }
  engine::Entity window() {
    for (auto [e, w] : h.world().query<engine::Entity, const GameWindow&>())
      if (w.kind == WindowKind::Tune) return e;
    return engine::Entity{};
  }
  // Returns a copy, so a test can hold on to the list and later tell a rebuild by its changed
  // entity ids. A closed window and an unfilled one both give an empty list.
  std::vector<engine::Entity> body() {
    const GameWindow* w = h.world().get<GameWindow>(window());
    if (!w || !w->body) return {};
    const auto* kids = h.world().get<engine::Children>(*w->body);
    return kids ? kids->list : std::vector<engine::Entity>{};
  }
  std::vector<std::string> tab_labels() {
    std::vector<std::string> out;
    // The label sits on the button's first child. If the button gets another child in front, this
    // lookup must follow.
    for (auto [e, b] : h.world().query<engine::Entity, const TuneTabButton&>())
      out.push_back(h.world().get<engine::Text>(h.world().get<engine::Children>(e)->list[0])->text);
    return out;
  }
  engine::Entity tab_button(const TuneTab& tab) {
    for (auto [e, b] : h.world().query<engine::Entity, const TuneTabButton&>())
      if (b.tab == tab) return e;
    // Records the failure and goes on with a null entity, so that the message names the cause.
    ADD_FAILURE() << "no such tab";
    return engine::Entity{};
  }
  // The header is the body's second child. at() throws if the body was not built, rather than
  // reading past its end.
  std::string header() { return h.world().get<engine::Text>(body().at(1))->text; }
  template <class C, class Pred>
  engine::Entity find(Pred pred) {
    return h.find<C>(pred);
  }
  // The type picks the group of rows (held, worn or armour) and the index the row within it.
  template <class Label>
  std::string label(std::uint8_t index) {
    return h.world()
        .get<engine::Text>(find<Label>([&](const Label& l) { return l.index == index; }))
        ->text;
  }
  // Each row has a minus and a plus button with the same index, so the sign of `delta` is what
  // tells them apart.
  template <class Nudge>
  engine::Entity nudge(std::uint8_t index, bool plus) {
    return find<Nudge>(
        [&](const Nudge& n) { return n.index == index && (n.delta > 0.0f) == plus; });
  }

  engine::Entity local;
};

TEST_F(TuneFlow, FrameFirstThenTheBodyRebuiltOnlyWhenTabsOrSelectionChange) {
  wear({{"MainHand", "Sword_04"}, {"OffHand", "Shield_04"}, {"Chest", "Leather_Chest_04"}});
  h.res<HudFlags>().tune_open = true;
  // A single frame on purpose, in place of open(), to catch the state between the window and its
  // body.
  h.frame();
  ASSERT_FALSE(window().is_null());
  EXPECT_TRUE(body().empty()) << "the body follows on the next frame";
  // No position has been stored, so these are the window's starting coordinates. A stored position
  // replaces them when the window is opened again.
  EXPECT_EQ(h.world().get<engine::Node>(window())->left, engine::Val::px(960));
  EXPECT_EQ(h.world().get<engine::Node>(window())->top, engine::Val::px(160));
  h.frame();
  EXPECT_EQ(tab_labels(), (std::vector<std::string>{"Main Hand", "Off Hand", "Chest"}));
  EXPECT_EQ(h.res<TuneState>().tab, held(HeldGripKind::Weapon));
  EXPECT_EQ(header(), "Main Hand: Simple Sword");
  // Seven values with a minus and a plus button each.
  EXPECT_EQ(h.count<HeldNudge>(), 14u);
  EXPECT_EQ(h.count<HeldReadout>(), 1u);

  // New player data with the same equipment, and grip edits, leave the body alone.
  const auto built = body();
  // Marks the player data as touched while the equipment stays equal, so a rebuild that goes by
  // the change alone would show up here.
  h.res<PlayerData>().received = true;
  // Row 6 is the scale. The edit goes past the buttons straight into the table, and the label must
  // still show it.
  h.res<HeldGrips>().grips["Sword_04@hand_r"].scale = 2.0f;
  h.frame(2);
  EXPECT_EQ(body(), built);
  EXPECT_EQ(label<HeldValueLabel>(6), "+2.00") << "the labels follow in place";

  press(tab_button(held(HeldGripKind::Shield)));
  EXPECT_EQ(header(), "Off Hand: Simple Shield");
  const auto shield_body = body();
  press(tab_button(held(HeldGripKind::Shield)));
  EXPECT_EQ(body(), shield_body) << "the selected tab again rebuilds nothing";

  // Taking off the selected piece falls back to the first tab.
  wear({{"MainHand", "Sword_04"}, {"Chest", "Leather_Chest_04"}});
  // wear() has already run one frame. The second leaves room for the body to follow the new
  // selection.
  h.frame();
  EXPECT_EQ(h.res<TuneState>().tab, held(HeldGripKind::Weapon));
  EXPECT_EQ(tab_labels(), (std::vector<std::string>{"Main Hand", "Chest"}));
  EXPECT_EQ(header(), "Main Hand: Simple Sword");

  wear({{"Neck", "Cloak_04"}});
  h.frame();
  EXPECT_FALSE(h.res<TuneState>().tab);
  // Even with nothing to tune the body keeps two children, the second being the message.
  ASSERT_EQ(body().size(), 2u);
  EXPECT_EQ(h.world().get<engine::Text>(body()[1])->text, "Nothing worn.\nEquip gear to tune it.");
}

TEST_F(TuneFlow, TheSelectionFollowsWhileClosedAndSurvivesReopening) {
  wear({{"MainHand", "Sword_04"}, {"Feet", "Leather_Feet_04"}});
  // Nothing was opened yet, so choosing a tab can't depend on the window being there.
  EXPECT_EQ(h.res<TuneState>().tab, held(HeldGripKind::Weapon)) << "chosen with the window shut";
  open();
  press(tab_button(armor(EquipSlot::Feet)));
  // Stored while the window is open and applied when it is spawned again.
  h.res<WindowPositions>().positions[WindowKind::Tune] = {40, 50};
  h.res<HudFlags>().tune_open = false;
  h.frame();
  EXPECT_TRUE(window().is_null());
  open();
  EXPECT_EQ(h.world().get<engine::Node>(window())->left, engine::Val::px(40));
  EXPECT_EQ(h.res<TuneState>().tab, armor(EquipSlot::Feet));
  EXPECT_EQ(header(), "Feet: Simple Leather Boots");
  // Ten armour values with two buttons each, which shows that the armour rows came back and not
  // those of the first tab.
  EXPECT_EQ(h.count<ArmorNudge>(), 20u);
}

TEST_F(TuneFlow, ALookThatArrivesAfterOpeningTurnsTheArmourStems) {
  // Opened on entering the world, before the local character is there: the male stems.
  h.world().despawn(local);
  wear({{"Feet", "Leather_Feet_04"}});
  open();
  // Collects the stem from each value label. Ten equal entries mean that all rows edit the same
  // piece.
  const auto stems = [&] {
    std::vector<std::string> out;
    for (const ArmorValueLabel& l : h.world().query<const ArmorValueLabel&>())
      out.push_back(l.stem);
    return out;
  };
  EXPECT_EQ(stems(), std::vector<std::string>(10, "armor/leather_feet_m"));
  // The character arrives with a female body: the rows edit the boots it wears.
  h.world().spawn(LocalPlayer{}, Look{"f", "", "", "", {1, 1, 1}, {1, 1, 1}});
  // The equipment has not changed and the tab is the same, yet the rows must be renewed because
  // the stem they point to is another one.
  h.frame(2);
  EXPECT_EQ(stems(), std::vector<std::string>(10, "armor/leather_feet_f"));
  // Only "f" exactly is the female body.
  for (auto look : h.world().query<Look&>()) look->body = "F";
  h.frame(2);
  // The capital "F" falls back to the male stem, as does a missing character.
  EXPECT_EQ(stems(), std::vector<std::string>(10, "armor/leather_feet_m"));
}

// No frame is run here between press and check: the helper's press is enough for the window to
// come and go.
TEST_F(TuneFlow, TheTuneButtonTogglesTheWindow) {
  const engine::Entity button = h.first_with<TuningOpenButton>();
  press(button);
  EXPECT_TRUE(h.res<HudFlags>().tune_open);
  EXPECT_FALSE(window().is_null());
  press(button);
  EXPECT_FALSE(h.res<HudFlags>().tune_open);
  EXPECT_TRUE(window().is_null());
}

TEST_F(TuneFlow, HeldEditsGetARowOfTheirOwnAndResetsRestoreWhatApplied) {
  // A staff has no row of its own: the shared hand-kind row applies.
  wear({{"MainHand", "Staff_04"}, {"OffHand", "Shield_04"}});
  open();
  // A copy, not a reference, as it has to hold the values from before the edit.
  const Grip shared = h.res<HeldGrips>().grips.at("Staff@hand_r");
  // Row 0 is the X position, moved by 0.01 per press.
  press(nudge<HeldNudge>(0, true));
  const GripMap& grips = h.res<HeldGrips>().grips;
  ASSERT_TRUE(grips.contains("Staff_04@hand_r"));
  // The new row starts from the shared one and then takes the step, so the item does not jump when
  // first edited. The shared row must stay as it is because other staffs rely on it.
  EXPECT_FLOAT_EQ(grips.at("Staff_04@hand_r").translation.x, shared.translation.x + 0.01f);
  EXPECT_EQ(grips.at("Staff@hand_r"), shared) << "the shared row is unchanged";
  EXPECT_EQ(label<HeldValueLabel>(0), "+0.01");

  press(testing::button_labelled(h.world(), "Reset"));
  // This item has no built-in row, so a reset removes the edit and the shared row applies again.
  EXPECT_FALSE(h.res<HeldGrips>().grips.contains("Staff_04@hand_r"));
  EXPECT_EQ(label<HeldValueLabel>(0), "+0.00") << "back to the shared row";

  // A sword of the built-in table gets its built-in row back.
  wear({{"MainHand", "Sword_04"}});
  h.frame();
  const Grip builtin = HeldGrips::defaults().at("Sword_04@hand_r");
  // 0.07 lies so close to the lower bound that one step down would pass it. The scale stops at
  // 0.05 and a second press leaves it there.
  h.res<HeldGrips>().grips["Sword_04@hand_r"].scale = 0.07f;
  press(nudge<HeldNudge>(6, false));
  EXPECT_FLOAT_EQ(h.res<HeldGrips>().grips.at("Sword_04@hand_r").scale, 0.05f);
  press(nudge<HeldNudge>(6, false));
  EXPECT_FLOAT_EQ(h.res<HeldGrips>().grips.at("Sword_04@hand_r").scale, 0.05f);
  press(testing::button_labelled(h.world(), "Reset"));
  // With a built-in row, a reset writes that row back instead of just removing the edit.
  EXPECT_EQ(h.res<HeldGrips>().grips.at("Sword_04@hand_r"), builtin);
}

TEST_F(TuneFlow, HeldTextsFollowTheAdminWindowsFallbackGrips) {
  // With the shield's row gone, the grip comes from the ShieldGrip resource, whose Y position is
  // the -0.10 seen below.
  h.res<HeldGrips>().grips.erase("Shield_04@hand_l");
  wear({{"OffHand", "Shield_04"}});
  open();
  EXPECT_EQ(label<HeldValueLabel>(1), "-0.10");
  // The resource is changed from outside the Tune window. Labels and readout have to follow it
  // within a frame.
  h.res<ShieldGrip>().grip.translation.y = 0.42f;
  h.frame();
  EXPECT_EQ(label<HeldValueLabel>(1), "+0.42");
  // Position and rotation carry a sign and two decimals, the scale no sign.
  EXPECT_EQ(h.world().get<engine::Text>(h.first_with<HeldReadout>())->text,
            "T=(+0.00,+0.42,-0.02)\nR=(+0.00,-0.79,+1.57)\nS=0.90");
}

TEST_F(TuneFlow, WornEditsStartFromTheMountAndResetDropsThem) {
  wear({{"Back", "Cloak_04"}});
  open();
  // A worn piece without an edit is shown with its slot's default, so the labels are checked
  // against this grip and not against zeros.
  const Grip mount = *mount_default_grip(EquipSlot::Back);
  EXPECT_EQ(header(), "Back: Simple Cloak");
  EXPECT_EQ(label<WornValueLabel>(2), signed_value(mount.translation.z));

  // A reset of a piece never edited rewrites the same texts.
  press(testing::button_labelled(h.world(), "Reset"));
  // Resetting must not leave a row behind, since an entry would count as an edit.
  EXPECT_TRUE(h.res<WornGrips>().grips.empty());
  EXPECT_EQ(label<WornValueLabel>(2), signed_value(mount.translation.z));

  press(nudge<WornNudge>(3, true));
  // Row 3 is the rotation about X, in steps of 0.05. The first press creates the row as a copy of
  // the mount's grip, which is why the position is still the mount's.
  EXPECT_FLOAT_EQ(h.res<WornGrips>().grips.at("Cloak_04").rotation.x, mount.rotation.x + 0.05f);
  EXPECT_EQ(h.res<WornGrips>().grips.at("Cloak_04").translation, mount.translation);
  // Set by hand close to the bound of 0.05: the first press reaches it and the second must not go
  // below.
  h.res<WornGrips>().grips.at("Cloak_04").scale = 0.07f;
  press(nudge<WornNudge>(6, false));
  press(nudge<WornNudge>(6, false));
  EXPECT_FLOAT_EQ(h.res<WornGrips>().grips.at("Cloak_04").scale, 0.05f);
  EXPECT_EQ(label<WornValueLabel>(6), "+0.05");

  press(testing::button_labelled(h.world(), "Reset"));
  EXPECT_FALSE(h.res<WornGrips>().grips.contains("Cloak_04"));
  // The row is gone, so the label shows the mount's scale again.
  EXPECT_EQ(label<WornValueLabel>(6), signed_value(mount.scale));
}

TEST(ArmorRows, EachRowNudgesItsOwnValueWithinItsBound) {
  struct Case {
    std::uint8_t index;
    const char* label;
    float step;
    // What an untouched tweak becomes after one press of plus.
    ArmorTweak after_plus;
  };
  // Builds a default tweak with one field changed. Comparing whole tweaks then also proves that a
  // row moves no value but its own.
  const auto with = [](auto edit) {
    ArmorTweak t;
    edit(t);
    return t;
  };
  // The three scales start at 1, so a step of 0.05 gives 1.05. The other seven values start at 0
  // and end up equal to their step.
  const std::vector<Case> cases = {
      {0, "Inflate", 0.002f, with([](ArmorTweak& t) { t.inflate = 0.002f; })},
      {1, "Move X", 0.005f, with([](ArmorTweak& t) { t.offset.x = 0.005f; })},
      {2, "Move Y", 0.005f, with([](ArmorTweak& t) { t.offset.y = 0.005f; })},
      {3, "Move Z", 0.005f, with([](ArmorTweak& t) { t.offset.z = 0.005f; })},
      {4, "Rot X", 2.0f, with([](ArmorTweak& t) { t.rotate.x = 2.0f; })},
      {5, "Rot Y", 2.0f, with([](ArmorTweak& t) { t.rotate.y = 2.0f; })},
      {6, "Rot Z", 2.0f, with([](ArmorTweak& t) { t.rotate.z = 2.0f; })},
      {7, "Scale X", 0.05f, with([](ArmorTweak& t) { t.scale.x = 1.05f; })},
      {8, "Scale Y", 0.05f, with([](ArmorTweak& t) { t.scale.y = 1.05f; })},
      {9, "Scale Z", 0.05f, with([](ArmorTweak& t) { t.scale.z = 1.05f; })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(armor_value_label(c.index), c.label);
    EXPECT_EQ(armor_nudge_step(c.index), c.step) << c.label;
    ArmorTweak t;
    nudge_armor(t, c.index, c.step);
    EXPECT_EQ(t, c.after_plus) << c.label;
    EXPECT_EQ(armor_value(t, c.index), armor_value(c.after_plus, c.index)) << c.label;
  }
  // Scales stop at 0.2; inflate, offsets and rotations run free.
  ArmorTweak t;
  // 0.25 less 0.05 lands on the bound of 0.2, and the next step has to stay there.
  t.scale.y = 0.25f;
  nudge_armor(t, 8, -0.05f);
  EXPECT_FLOAT_EQ(t.scale.y, 0.2f);
  nudge_armor(t, 8, -0.05f);
  EXPECT_FLOAT_EQ(t.scale.y, 0.2f);
  // Values below zero are allowed here: no bound applies to row 0 or row 4.
  nudge_armor(t, 0, -0.002f);
  nudge_armor(t, 4, -2.0f);
  EXPECT_FLOAT_EQ(t.inflate, -0.002f);
  EXPECT_FLOAT_EQ(t.rotate.x, -2.0f);
}

TEST_F(TuneFlow, ArmourEditsGoToTheStemsRowAndResetDropsIt) {
  wear({{"Chest", "Leather_Chest_04"}});
  open();
  // Made from the item and the body: Leather_Chest_04 on "m" gives this key. The item's number is
  // dropped, so the edit belongs to the stem and not to the single item.
  const std::string stem = "armor/leather_chest_m";
  EXPECT_EQ(label<ArmorValueLabel>(7), "+1.000");
  press(nudge<ArmorNudge>(7, true));
  // The row appears with the first press; until then the labels show the default tweak.
  ASSERT_TRUE(h.res<ArmorTweaks>().tweaks.contains(stem));
  EXPECT_FLOAT_EQ(h.res<ArmorTweaks>().tweaks.at(stem).scale.x, 1.05f);
  EXPECT_EQ(label<ArmorValueLabel>(7), "+1.050");
  // Scale Y keeps its value, so the press reached Scale X alone.
  EXPECT_EQ(label<ArmorValueLabel>(8), "+1.000");
  press(nudge<ArmorNudge>(0, false));
  EXPECT_EQ(label<ArmorValueLabel>(0), "-0.002");

  press(testing::button_labelled(h.world(), "Reset"));
  // One reset drops the entire row, so the scale and the inflate edit both go back to their
  // defaults.
  EXPECT_FALSE(h.res<ArmorTweaks>().tweaks.contains(stem));
  EXPECT_EQ(label<ArmorValueLabel>(7), "+1.000");
  EXPECT_EQ(label<ArmorValueLabel>(0), "+0.000");
}

TEST(TuneCopies, ArmourSnippetsMarkTheBootsAndReadBackExactly) {
  // Takes in negative values, a scale at its bound and untouched zeros, to cover the number
  // formats and the way back.
  ArmorTweak edited;
  edited.inflate = 0.006f;
  edited.offset = {0.005f, -0.015f, 0.0f};
  edited.rotate = {2.0f, -4.0f, 0.0f};
  edited.scale = {1.05f, 0.2f, 1.0f};
  struct Case {
    std::string stem;
    ArmorTweak tweak;
    std::string entry;
  };
  // The entry's key is the part of the stem between material and body, "feet" or "chest". A stem
  // not of that form, such as "odd", is used whole. Feet alone among these get the mirror flag.
  // Inflate and offset have three decimals, rotation one and scale two.
  const std::vector<Case> cases = {
      {"armor/leather_feet_m", ArmorTweak{},
       "\"feet\": { inflate: 0.000, mirror: true, offset: [0.000, 0.000, 0.000], rotate: [0.0, "
       "0.0, 0.0], scale: [1.00, 1.00, 1.00] },"},
      {"armor/leather_chest_f", edited,
       "\"chest\": { inflate: 0.006, offset: [0.005, -0.015, 0.000], rotate: [2.0, -4.0, 0.0], "
       "scale: [1.05, 0.20, 1.00] },"},
      {"odd", edited,
       "\"odd\": { inflate: 0.006, offset: [0.005, -0.015, 0.000], rotate: [2.0, -4.0, 0.0], "
       "scale: [1.05, 0.20, 1.00] },"},
  };
  for (const Case& c : cases) {
    // The snippet is two lines: a comment that can be read back and the entry itself. They are
    // split at the first line break.
    const std::string text = armor_snippet(c.stem, c.tweak);
    const auto newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos) << c.stem;
    EXPECT_EQ(text.substr(newline + 1), c.entry) << c.stem;
    // The comment line names the stem in the form the armour-tweak switch reads.
    const std::string comment = text.substr(0, newline);
    const std::string prefix = "// QUORVEL_ARMOR_TWEAK=\"";
    ASSERT_TRUE(comment.starts_with(prefix) && comment.ends_with("\"")) << comment;
    // Cuts off the prefix and the closing quote, hence the extra 1, and leaves the bare value for
    // the parser.
    const auto read =
        parse_armor_tweaks(comment.substr(prefix.size(), comment.size() - prefix.size() - 1));
    ASSERT_EQ(read.size(), 1u) << comment;
    EXPECT_EQ(read[0].first, c.stem);
    // Equal without tolerance: the printed decimals must be enough to restore each value that the
    // steps can give here.
    EXPECT_EQ(read[0].second, c.tweak) << comment;
  }
}

// Braces don't shield commas from the preprocessor, so the pasted entry arrives as many arguments.
// The variadic form puts them back together, the trailing comma included.
#define PASTE(...) __VA_ARGS__
TEST(TuneCopies, GripSnippetsAreTableSource) {
  // No number here has more than three decimals, the precision of the snippet, so nothing is lost
  // in printing.
  const Grip g{{0.18f, -0.01f, 0.477f}, {1.559f, -0.401f, -0.772f}, 1.25f};
  EXPECT_EQ(held_snippet("Sword_04", "Sword_04@hand_r", g),
            "{\n"
            "    // Sword_04\n"
            "    \"Sword_04@hand_r\",\n"
            "    Grip{.translation = glm::vec3(0.180, -0.010, 0.477), .rotation = "
            "glm::vec3(1.559, -0.401, -0.772), .scale = 1.250},\n"
            "},");
  // The same entry, pasted into a table, reads back.
  const GripMap pasted{PASTE({
      // Sword_04
      "Sword_04@hand_r",
      Grip{.translation = glm::vec3(0.180, -0.010, 0.477),
           .rotation = glm::vec3(1.559, -0.401, -0.772),
           .scale = 1.250},
  })};
  // Proves that the text above is valid source for a GripMap and gives the same grip. The entry
  // and the expected string have to be kept alike by hand.
  EXPECT_EQ(pasted.at("Sword_04@hand_r"), g);
  // A worn snippet has no key and no outer braces, just the item's name as a comment and the grip.
  EXPECT_EQ(worn_snippet("Cloak_04", Grip{}),
            "// Cloak_04\nGrip{.translation = glm::vec3(0.000, 0.000, 0.000), .rotation = "
            "glm::vec3(0.000, 0.000, 0.000), .scale = 1.000}");
}

TEST_F(TuneFlow, ACopyWithoutAClipboardOnlyWarns) {
  // Set up first, so that it catches what the three presses of Copy log.
  testing::LogCapture log;
  wear({{"MainHand", "Sword_04"}, {"Back", "Cloak_04"}, {"Feet", "Leather_Feet_04"}});
  open();
  // A copy of the table to show afterwards that copying changed no grip.
  const GripMap held_before = h.res<HeldGrips>().grips;
  // One tab of each kind, because held, worn and armour pieces have snippets of their own. Each
  // must warn exactly once.
  for (const TuneTab& tab :
       {held(HeldGripKind::Weapon), worn(EquipSlot::Back), armor(EquipSlot::Feet)}) {
    press(tab_button(tab));
    press(testing::button_labelled(h.world(), "Copy"));
  }
  const auto warnings = log.with("clipboard copy failed: ");
  ASSERT_EQ(warnings.size(), 3u);
  for (const auto& w : warnings) EXPECT_EQ(w.level, engine::log::Level::Warn);
  // A failed copy must not also claim success.
  EXPECT_TRUE(log.with("copied to clipboard").empty());
  EXPECT_EQ(h.res<HeldGrips>().grips, held_before);
  EXPECT_TRUE(h.res<WornGrips>().grips.empty());
  EXPECT_TRUE(h.res<ArmorTweaks>().tweaks.empty());
}

}  // namespace
}  // namespace client
