// The game info screen: the pages' numbers from the shared rules, the default picks, tab and entry
// presses, the page rebuild key, the stage turn, and the Models tab's page.

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

#include "client/frontend/info/info.hpp"
#include "quorvel/small_rules.hpp"
#include "support/screens_fixture.hpp"

namespace client {
namespace {

using engine::Interaction;
using quorvel::HouseKind;
using quorvel::MobKind;
using testing::ScreensApp;
using testing::texts_under;

// Returns the value of the first line with this label. A label that isn't there gives a marker
// text instead of an empty string, so a check that expects "" (the Loot heading below) still fails
// when the row is absent.
std::string value_of(const std::vector<DetailLine>& lines, std::string_view label) {
  for (const auto& l : lines)
    if (l.label == label) return l.value;
  return "<missing " + std::string(label) + ">";
}

TEST(InfoPages, MonsterNumbers) {
  // An empty loot text marks a monster whose drop row and average are not compared; its health,
  // experience, damage and row count still are. The averages are chance times mean amount: 40% of
  // 1.5 coins gives 0.60, and 100% of 17.5 gives 17.50.
  struct Case {
    MobKind kind;
    std::string name, health, xp, loot, avg;
  };
  const std::vector<Case> cases = {
      {MobKind::Skeleton, "Skeleton", "35", "20", "Copper Coin x1-2  40%", "0.60"},
      {MobKind::Lich, "Lich", "640", "810", "Copper Coin x10-25  100%", "17.50"},
      {MobKind::Golem, "Stone Golem", "235", "240", "", ""},
      {MobKind::ShadowStalker, "Shadow Stalker", "350", "390", "", ""},
  };
  for (const Case& c : cases) {
    const auto lines = detail_lines(InfoPick::mob(c.kind));
    EXPECT_EQ(InfoPick::mob(c.kind).label(), c.name);
    EXPECT_EQ(value_of(lines, "Health"), c.health) << c.name;
    EXPECT_EQ(value_of(lines, "Experience"), c.xp) << c.name;
    EXPECT_EQ(value_of(lines, "Damage"), quorvel::mob_damage_text(c.kind)) << c.name;
    EXPECT_EQ(value_of(lines, "Loot"), "") << c.name;
    // The first four rows are the fixed ones, ending in the Loot heading with its empty value, so
    // the first drop sits at index 4 with an empty label. The average closes the list.
    if (!c.loot.empty()) {
      EXPECT_EQ(lines[4], (DetailLine{"", c.loot})) << c.name;
      EXPECT_EQ(lines.back(), (DetailLine{"Avg gold / kill", c.avg})) << c.name;
    }
    // Four fixed rows and the average row make the 5; the shared rules add one row per drop. A
    // monster with two drops would give 7 lines.
    EXPECT_EQ(lines.size(), 5 + quorvel::mob_loot(c.kind).size()) << c.name;
  }
  // The loop compares damage with the same shared function the page may draw on, so one literal
  // here pins the actual wording.
  EXPECT_EQ(value_of(detail_lines(InfoPick::mob(MobKind::Skeleton)), "Damage"), "1 + 1d4");
}

TEST(InfoPages, ClassLinesAndFootnotes) {
  const auto warrior = detail_lines(InfoPick::cls("Warrior"));
  // The whole vector is compared, so the order, the two leading spaces of indented rows and the
  // headings' empty values all count. "Heal to full" has no label and carries its text as the
  // value.
  const std::vector<DetailLine> want = {
      {"Starting values", ""},
      {"  Strength", "5"},
      {"  Vitality", "5"},
      {"  Health", "50"},
      {"  Damage", "5 + 1d4"},
      {"Per level", ""},
      {"  Strength", "+1"},
      {"  Vitality", "+1"},
      {"  Health", "+10"},
      {"", "Heal to full"},
      {"Unlock", "Always available"},
  };
  EXPECT_EQ(warrior, want);
  EXPECT_EQ(info_footnote(InfoPick::cls("Warrior")), std::nullopt);

  struct Case {
    std::string_view cls, unlock;
  };
  for (const Case& c : {Case{"Priest", "Needs a Chapel on this server"},
                        Case{"Rogue", "Needs a Tavern on this server"}}) {
    // The unlock text is read from the last line, so a row added after it on a class page breaks
    // this check.
    EXPECT_EQ(detail_lines(InfoPick::cls(c.cls)).back(),
              (DetailLine{"Unlock", std::string(c.unlock)}));
    EXPECT_EQ(info_footnote(InfoPick::cls(c.cls)), "Plays like the Warrior for now.");
  }
}

TEST(InfoPages, BuildingLines) {
  struct Case {
    HouseKind kind;
    std::string name, footprint, cost;
  };
  const std::vector<Case> cases = {
      {HouseKind::House, "House", "2 x 3 tiles", "100 Log + 40 Stone"},
      {HouseKind::Chapel, "Chapel", "4 x 6 tiles", "150 Log + 500 Stone"},
      {HouseKind::Tavern, "Tavern", "7 x 4 tiles", "350 Log + 100 Stone"},
  };
  for (const Case& c : cases) {
    const InfoPick pick = InfoPick::house(c.kind);
    const auto lines = detail_lines(pick);
    EXPECT_EQ(pick.label(), c.name);
    EXPECT_EQ(value_of(lines, "Footprint"), c.footprint);
    EXPECT_EQ(value_of(lines, "Cost (deed)"), c.cost);
    EXPECT_EQ(value_of(lines, "Placement"), "Grass, next to a road");
    EXPECT_EQ(value_of(lines, "Rotate"), "R — south or east");
    EXPECT_EQ(info_footnote(pick), "Demolish refunds 40% (owner only).");
  }
  // Looked up by label, since this check stands apart from the table: the loop covers the rows
  // shared by the three buildings, and this row is specific to what the Chapel gives.
  EXPECT_EQ(value_of(detail_lines(InfoPick::house(HouseKind::Chapel)), "Benefit"),
            "Unlocks the Priest class for the whole server");
}

TEST(InfoPicks, EqualityAndLabels) {
  // The right-hand name lives in a temporary string with its own storage, so the two picks match
  // only if the characters are compared, not the addresses. The temporary lasts until the end of
  // the full expression, which covers the comparison.
  EXPECT_EQ(InfoPick::cls("Rogue"), InfoPick::cls(std::string_view(std::string("Rogue"))));
  EXPECT_NE(InfoPick::cls("Rogue"), InfoPick::cls("Priest"));
  EXPECT_NE(InfoPick::mob(MobKind::Orc), InfoPick::mob(MobKind::Troll));
  EXPECT_NE(InfoPick::models(0), InfoPick::models(1));
  // The category takes part in equality as well as the value inside it, so a model index can't be
  // mistaken for a monster.
  EXPECT_NE(InfoPick::models(0), InfoPick::mob(MobKind::Skeleton));
  // A model pick holds an index into the scanned list and no path, so its label is a fixed word.
  // The path has to come from the browser's list.
  EXPECT_EQ(InfoPick::models(3).label(), "model");
  EXPECT_EQ(picks_for_tab(INFO_TAB_MOBS).size(), 12u);
  // Index 11 is the last of the twelve entries, so this fixes the end of the list as well as its
  // length.
  EXPECT_EQ(picks_for_tab(INFO_TAB_MOBS)[11], InfoPick::mob(MobKind::Lich));
  EXPECT_EQ(picks_for_tab(INFO_TAB_CLASSES),
            (std::vector<InfoPick>{InfoPick::cls("Warrior"), InfoPick::cls("Rogue"),
                                   InfoPick::cls("Priest")}));
  // Entries of the Models tab come from the folder scan, so the fixed table has nothing to offer
  // for it.
  EXPECT_TRUE(picks_for_tab(INFO_TAB_MODELS).empty());
}

TEST(InfoPicks, DefaultPickByTab) {
  // Here models is the length of the scanned list, which matters for the Models tab. With 3 models
  // the valid indices are 0 to 2: a pick of 2 stays, a pick of 3 falls back to 0, and an empty
  // list leaves no pick at all.
  struct Case {
    const char* name;
    std::uint8_t tab;
    std::optional<InfoPick> pick;
    std::size_t models;
    std::optional<InfoPick> want;
  };
  const std::vector<Case> cases = {
      {"mobs", INFO_TAB_MOBS, std::nullopt, 0, InfoPick::mob(MobKind::Skeleton)},
      {"classes", INFO_TAB_CLASSES, std::nullopt, 0, InfoPick::cls("Warrior")},
      {"buildings", INFO_TAB_BUILDINGS, std::nullopt, 0, InfoPick::house(HouseKind::House)},
      {"models with a list", INFO_TAB_MODELS, std::nullopt, 3, InfoPick::models(0)},
      {"models without a list", INFO_TAB_MODELS, std::nullopt, 0, std::nullopt},
      {"a pick stays", INFO_TAB_MOBS, InfoPick::mob(MobKind::Orc), 0, InfoPick::mob(MobKind::Orc)},
      {"a model pick inside the list stays", INFO_TAB_MODELS, InfoPick::models(2), 3,
       InfoPick::models(2)},
      {"a model pick past the list falls back", INFO_TAB_MODELS, InfoPick::models(3), 3,
       InfoPick::models(0)},
  };
  for (const Case& c : cases) {
    InfoState s;
    s.tab = c.tab;
    s.pick = c.pick;
    // Works on the state in place: it fills an unset pick or replaces one that no longer fits, and
    // leaves a valid one alone.
    settle_info_pick(s, c.models);
    EXPECT_EQ(s.pick, c.want) << c.name;
  }
}

// Runs the real screen in a test app that starts in the Info state. The helpers search the world
// again on each call, because a page rebuild replaces entities and a handle kept from before a
// press may no longer be valid.
struct InfoScreen : ::testing::Test {
  ScreensApp s{AppState::Info};
  void SetUp() override { s.frame(2); }

  InfoState& state() { return s.res<InfoState>(); }
  ModelBrowser& browser() { return s.res<ModelBrowser>(); }
  engine::Entity content() { return s.first_with<InfoContent>(); }
  std::vector<std::string> page() { return texts_under(s, content()); }
  // Gives an empty entity when no tab matches, without recording a failure, so pass an index that
  // exists. Tabs 0, 1 and 2 are monsters, classes and buildings.
  engine::Entity tab(std::uint8_t t) {
    for (auto [e, b] : s.world().query<engine::Entity, const InfoTabButton&>())
      if (b.tab == t) return e;
    return {};
  }
  // Finds the list button by the pick it carries, not by its text. A miss records a failure that
  // names the pick, but the test carries on with an empty entity.
  engine::Entity entry(const InfoPick& p) {
    for (auto [e, b] : s.world().query<engine::Entity, const InfoEntryButton&>())
      if (b.pick == p) return e;
    ADD_FAILURE() << "no entry " << p.label();
    return {};
  }
  // The entity must have a background colour, because the lookup result is used directly.
  engine::Color background(engine::Entity e) {
    return s.world().get<engine::BackgroundColor>(e)->color;
  }
  // The direct children of the page in order. Their entity ids serve as the page's identity: the
  // same ids mean that nothing was rebuilt. A page without children gives an empty list.
  std::vector<engine::Entity> page_nodes() {
    const auto* c = s.world().get<engine::Children>(content());
    return c ? std::vector<engine::Entity>(c->begin(), c->end()) : std::vector<engine::Entity>{};
  }
  // The frame between the two requests lets the app actually leave the screen. Setting both states
  // back to back would replace the first request before it took effect, and nothing would be torn
  // down.
  void leave_and_return() {
    s.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Intro);
    s.frame();
    s.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Info);
    s.frame(2);
  }
};

TEST_F(InfoScreen, FirstVisitShowsTheSkeleton) {
  EXPECT_EQ(state().tab, INFO_TAB_MOBS);
  EXPECT_EQ(state().pick, InfoPick::mob(MobKind::Skeleton));
  EXPECT_EQ(s.count_with<InfoEntryButton>(), 12u);
  EXPECT_EQ(background(entry(InfoPick::mob(MobKind::Skeleton))), ui_colour(theme::BUTTON_PRESSED));
  EXPECT_EQ(background(entry(InfoPick::mob(MobKind::Orc))), ui_colour(theme::BUTTON));
  EXPECT_EQ(background(tab(0)), ui_colour(theme::BUTTON_PRESSED));
  EXPECT_EQ(background(tab(1)), ui_colour(theme::BUTTON));
  const auto texts = page();
  // Entry labels, the rotate buttons, then the title and the detail lines.
  const std::vector<std::string> head = {"<", ">", "Skeleton", "Health", "35", "Experience", "20"};
  const auto at = std::find(texts.begin(), texts.end(), "<");
  // Stops the test here if the button text is missing, since the comparison below would otherwise
  // read from the end of the list.
  ASSERT_NE(at, texts.end());
  EXPECT_TRUE(std::equal(head.begin(), head.end(), at));
  // The average gold row is the last text on the page, so no footnote follows a monster's details.
  EXPECT_EQ(texts.back(), "0.60");
  // The filter row is hidden away from the Models tab.
  EXPECT_EQ(s.world().get<engine::Node>(s.first_with<ModelFilterRow>())->display,
            engine::Display::None);
}

TEST_F(InfoScreen, TabPressSelectsItsFirstEntryAndAPressOnTheCurrentTabKeepsThePick) {
  s.click(entry(InfoPick::mob(MobKind::Orc)));
  EXPECT_EQ(state().pick, InfoPick::mob(MobKind::Orc));
  // This tab is already open. Treating the press as a tab change would put the pick back to the
  // Skeleton, the tab's first entry.
  s.click(tab(0));
  EXPECT_EQ(state().pick, InfoPick::mob(MobKind::Orc));

  s.click(tab(2));
  EXPECT_EQ(state().tab, INFO_TAB_BUILDINGS);
  EXPECT_EQ(state().pick, InfoPick::house(HouseKind::House));
  EXPECT_EQ(background(tab(2)), ui_colour(theme::BUTTON_PRESSED));
  EXPECT_EQ(background(tab(0)), ui_colour(theme::BUTTON));
  // Buildings and the two borrowed classes have a footnote, and it is drawn after the detail
  // lines, so it is the last text on the page.
  EXPECT_EQ(page().back(), "Demolish refunds 40% (owner only).");

  s.click(tab(1));
  s.click(entry(InfoPick::cls("Priest")));
  EXPECT_EQ(page().back(), "Plays like the Warrior for now.");
}

TEST_F(InfoScreen, PageIsRebuiltOnlyWhenItsKeyChanges) {
  const auto before = page_nodes();
  // Pressing the selected entry and letting the model turn rebuild nothing.
  s.click(entry(InfoPick::mob(MobKind::Skeleton)));
  s.frame(3);
  EXPECT_EQ(page_nodes(), before);
  s.click(entry(InfoPick::mob(MobKind::Troll)));
  EXPECT_NE(page_nodes(), before);
  // Two direct children after the rebuild show that the old nodes were removed; new ones added
  // beside them would raise the count.
  EXPECT_EQ(page_nodes().size(), 2u);
}

TEST_F(InfoScreen, BackWinsOverOtherPressesInTheSameFrame) {
  // Both presses are set before any frame runs, so the screen sees them together. Back must win:
  // the state changes to Intro and the tab press leaves no trace in the kept InfoState.
  s.set_interaction(tab(1), Interaction::Pressed);
  s.set_interaction(s.button("Back"), Interaction::Pressed);
  s.frame(2);
  EXPECT_EQ(s.state(), AppState::Intro);
  EXPECT_EQ(state().tab, INFO_TAB_MOBS);
}

TEST_F(InfoScreen, RotateButtonsTurnByAQuarterPi) {
  const float yaw = state().yaw;
  engine::Entity left{}, right{};
  for (auto [e, r] : s.world().query<engine::Entity, const InfoRotateButton&>())
    (r.step > 0 ? left : right) = e;
  s.click(left);
  s.click(left);
  s.click(right);
  // No clock in this app, so only the presses turn it.
  EXPECT_NEAR(state().yaw - yaw, std::numbers::pi_v<float> / 4, 1e-6f);
}

TEST_F(InfoScreen, ReturningShowsTheSameTabAndPickOnAFreshPage) {
  s.click(tab(1));
  s.click(entry(InfoPick::cls("Rogue")));
  // Moves the grip and the spin off their defaults, so that the checks after the return can tell a
  // reset from a value that never changed. Tab and pick survive the visit elsewhere; these two do
  // not.
  browser().grip.scale = 2.0f;
  browser().spin = false;
  leave_and_return();
  EXPECT_EQ(state().tab, INFO_TAB_CLASSES);
  EXPECT_EQ(state().pick, InfoPick::cls("Rogue"));
  // Three class entries and one content node show that the old page was taken down on leaving. A
  // leftover page would double both counts.
  EXPECT_EQ(s.count_with<InfoEntryButton>(), 3u);
  EXPECT_EQ(s.count_with<InfoContent>(), 1u);
  EXPECT_EQ(browser().grip, Grip{});
  EXPECT_TRUE(browser().spin);
}

struct ModelsTab : InfoScreen {
  void SetUp() override {
    InfoScreen::SetUp();
    s.click(tab(INFO_TAB_MODELS));
  }
  // Replaces the scanned list and forces a rebuild.
  void use_models(std::vector<ModelEntry> models, bool missing = false) {
    browser().models = std::move(models);
    browser().dir_missing = missing;
    // Clearing the pick lets the default selection run again against the new list. The remembered
    // key goes too, because the new pick may equal the old one, such as the first model before and
    // after, and the page would then look up to date.
    state().pick.reset();
    state().shown_for.reset();
    s.frame(2);
  }
  engine::Entity filter() { return s.first_with<ModelFilter>(); }
  std::vector<std::string> list() { return texts_under(s, s.first_with<ModelListScroll>()); }
  // Indices follow the grip's rows: 0 to 2 move, 3 to 5 rotate, 6 is the scale. A missing label
  // gives a marker text that no number can equal.
  std::string value_label(std::uint8_t i) {
    for (auto [t, l] : s.world().query<const engine::Text&, const ModelValueLabel&>())
      if (l.index == i) return t.text;
    return "<none>";
  }
  // Each row has a button for either direction; the sign of its step tells them apart. Gives an
  // empty entity if there is no such row.
  engine::Entity nudge(std::uint8_t index, bool up) {
    for (auto [e, n] : s.world().query<engine::Entity, const ModelNudge&>())
      if (n.index == index && (n.step > 0) == up) return e;
    return {};
  }
};

TEST_F(ModelsTab, ListsAndSelectsTheFirstModel) {
  use_models({{"Knight.GLB", 10}, {"suggested/helm.glb", 1536}, {"weapons/sword.glb", 20}});
  EXPECT_EQ(s.world().get<engine::Node>(s.first_with<ModelFilterRow>())->display,
            engine::Display::Flex);
  EXPECT_EQ(state().pick, InfoPick::models(0));
  // The star is added for display to paths in the suggested folder; the stored path stays without
  // it, as the size line below shows. That line divides by 1024, so 1536 bytes read as 1.5 KB.
  EXPECT_EQ(list(),
            (std::vector<std::string>{"Knight.GLB", "★ suggested/helm.glb", "weapons/sword.glb"}));
  s.click(entry(InfoPick::models(1)));
  const auto texts = page();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "models/suggested/helm.glb — 1.5 KB"),
            texts.end());
  EXPECT_NE(
      std::find(texts.begin(), texts.end(), "T=(+0.00,+0.00,+0.00)\nR=(+0.00,+0.00,+0.00)\nS=1.00"),
      texts.end());
  EXPECT_EQ(value_label(6), "+1.00");
  EXPECT_EQ(value_label(0), "+0.00");
}

TEST_F(ModelsTab, FilterKeepsFullListIndices) {
  use_models({{"Knight.GLB", 10}, {"a/knight.glb", 20}, {"weapons/SWORD.glb", 30}});
  s.type_into(filter(), "Sword");
  s.frame(2);
  EXPECT_EQ(list(), (std::vector<std::string>{"weapons/SWORD.glb"}));
  // The one visible row is the third model of the full list, so its button must carry index 2, not
  // 0. A row number within the filtered list would select Knight.GLB.
  s.click(entry(InfoPick::models(2)));
  EXPECT_EQ(state().pick, InfoPick::models(2));

  s.type_into(filter(), "zzz");
  s.frame(2);
  EXPECT_EQ(list(), (std::vector<std::string>{"(no matches)"}));
}

TEST_F(ModelsTab, EmptyAndMissingFolders) {
  use_models({});
  EXPECT_EQ(list(), (std::vector<std::string>{"(no .glb files)"}));
  EXPECT_EQ(state().pick, std::nullopt);
  auto texts = page();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Pick a model on the left."), texts.end());

  use_models({}, true);
  ASSERT_EQ(list().size(), 1u);
  // Checks just the start of the text, because what follows the line break is not fixed by this
  // test. The size check above guards the index.
  EXPECT_EQ(list()[0].rfind("models dir not found\n", 0), 0u);
  texts = page();
  EXPECT_EQ(texts.back(), "drag = orbit · wheel = zoom · right-drag = pan");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "(none)"), texts.end());
}

TEST_F(ModelsTab, NudgeResetAndSpinButtonsUpdateTheLabels) {
  use_models({{"x.glb", 1}});
  s.click(nudge(0, true));
  // The scale row moves by 0.05 where the move rows use 0.01, so one press down from 1.00 gives
  // 0.95. The labels are read straight after the click, with no extra frame.
  s.click(nudge(6, false));
  EXPECT_EQ(value_label(0), "+0.01");
  EXPECT_EQ(value_label(6), "+0.95");
  s.click(s.first_with<ModelReset>());
  EXPECT_EQ(value_label(0), "+0.00");
  EXPECT_EQ(value_label(6), "+1.00");

  const auto spin_text = [&] {
    return s.world().get<engine::Text>(s.first_with<ModelSpinLabel>())->text;
  };
  EXPECT_EQ(spin_text(), "Pause spin");
  s.click(s.first_with<ModelSpinToggle>());
  EXPECT_FALSE(browser().spin);
  EXPECT_EQ(spin_text(), "Resume spin");

  // Turn, distance and pan are each set away from their defaults first, so a reset that forgets
  // one of them is caught.
  browser().yaw = 2.0f;
  browser().distance = 9.0f;
  browser().pan = {1, 1};
  s.click(s.first_with<ModelViewReset>());
  EXPECT_EQ(browser().yaw, 0.0f);
  EXPECT_EQ(browser().distance, VIEW_DISTANCE_DEFAULT);
  EXPECT_EQ(browser().pan, glm::vec2(0.0f));
}

TEST_F(ModelsTab, RotateTurnsTheViewNotTheStageYaw) {
  use_models({{"x.glb", 1}});
  const float stage_yaw = state().yaw;
  engine::Entity left{};
  for (auto [e, r] : s.world().query<engine::Entity, const InfoRotateButton&>())
    if (r.step > 0) left = e;
  // The same button serves two views: on this tab it turns the browser's orbit view, elsewhere the
  // stage model. The stage's own yaw must stay put, or the other tabs would come back turned.
  s.click(left);
  EXPECT_NEAR(browser().yaw, std::numbers::pi_v<float> / 4, 1e-6f);
  EXPECT_EQ(state().yaw, stage_yaw);
}

TEST_F(ModelsTab, RescanSelectsTheFirstEntryAgain) {
  use_models({{"a.glb", 1}, {"b.glb", 1}});
  s.click(entry(InfoPick::models(1)));
  s.click(s.first_with<ModelRescan>());
  // The real asset folder is scanned; either way the pick starts over.
  EXPECT_EQ(state().pick,
            browser().models.empty() ? std::nullopt : std::optional(InfoPick::models(0)));
}

TEST_F(ModelsTab, CopyWithoutAWindowChangesNothing) {
  use_models({{"x.glb", 1}});
  const Grip before = browser().grip;
  // With no window there is no clipboard to write to. The press must still be harmless: the grip
  // keeps its values and the screen stays open.
  s.click(s.first_with<ModelCopy>());
  EXPECT_EQ(browser().grip, before);
  EXPECT_EQ(s.state(), AppState::Info);
}

// The view system in the app: the wheel zooms over the view, scrolls over the list, and does
// nothing elsewhere; it acts only on the Models tab.
struct ModelsView : ModelsTab {
  engine::Entity view() { return s.first_with<ModelViewImage>(); }
  engine::Entity list_node() { return s.first_with<ModelListScroll>(); }
  // Sets the hover flag by hand in place of a real pointer over the node. It stays set until
  // cleared, so a test must switch it off before moving to another node.
  void over(engine::Entity e, bool yes) {
    s.world().get_mut<engine::RelativeCursorPosition>(e)->over = yes;
  }
  // Sends one message counted in lines and runs one frame, so each call is a single zoom or scroll
  // step. Positive values zoom in or scroll up.
  void wheel(float y) {
    s.app.write_message(engine::MouseWheel{engine::MouseScrollUnit::Line, 0.0f, y});
    s.frame();
  }
  // Headless there is no layout, so the list gets its computed sizes by hand.
  void list_sizes(float content, float visible) {
    engine::ComputedNode n;
    n.content_size.y = content;
    n.size.y = visible;
    s.world().insert(list_node(), n);
  }
};

TEST_F(ModelsView, WheelZoomsOverTheViewScrollsOverTheListElseNothing) {
  use_models({{"x.glb", 1}});
  browser().spin = false;
  const float d0 = browser().distance;
  wheel(1.0f);
  EXPECT_EQ(browser().distance, d0) << "away from both";

  over(view(), true);
  // One line is worth 0.3 of distance, so two lines take off 0.6. The twenty further lines would
  // remove 6 more, and the distance stops at its floor of 0.6.
  wheel(2.0f);
  EXPECT_NEAR(browser().distance, d0 - 0.6f, 1e-5f);
  for (int i = 0; i < 20; ++i) wheel(1.0f);
  EXPECT_FLOAT_EQ(browser().distance, 0.6f);
  over(view(), false);

  // Content of 1000 in a list of 560 leaves 440 to scroll. One line down moves 36; twenty more
  // would reach 756 and stop at 440, and a hundred lines up stop at 0.
  list_sizes(1000.0f, 560.0f);
  over(list_node(), true);
  wheel(-1.0f);
  EXPECT_FLOAT_EQ(s.world().get<engine::ScrollPosition>(list_node())->y, 36.0f);
  for (int i = 0; i < 20; ++i) wheel(-1.0f);
  EXPECT_FLOAT_EQ(s.world().get<engine::ScrollPosition>(list_node())->y, 440.0f);
  wheel(100.0f);
  EXPECT_FLOAT_EQ(s.world().get<engine::ScrollPosition>(list_node())->y, 0.0f);
}

TEST_F(ModelsView, DragsNeedTheModelsTab) {
  use_models({{"x.glb", 1}});
  browser().spin = false;
  s.click(tab(INFO_TAB_MOBS));
  s.world().resource_mut<engine::CursorPosition>()->position = glm::vec2(10, 10);
  s.world().resource_mut<engine::ButtonInput<engine::MouseButton>>()->press(
      engine::MouseButton::Right);
  // A pan needs one frame to store its starting point and a later one to move from it. After two
  // frames even a stored point would show up in pan_last.
  s.frame(2);
  EXPECT_FALSE(browser().pan_last.has_value());
  EXPECT_EQ(browser().pan, glm::vec2(0.0f));
}

}  // namespace
}  // namespace client
