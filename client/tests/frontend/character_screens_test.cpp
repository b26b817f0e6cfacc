// The character list and creation screens in a headless app: their trees, the slot line, row
// selection, every button, the class, look and tint choices, and the requests sent to a loopback
// peer.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "client/frontend/characters/characters.hpp"
#include "client/frontend/create_character/create_character.hpp"
#include "client/frontend/pw_change/pw_change.hpp"
#include "engine/ui/plugin.hpp"
#include "support/screens_fixture.hpp"

namespace client {
namespace {

using engine::Interaction;
using quorvel::CharacterSummary;
using quorvel::CharLook;
using quorvel::ClientMessage;
using testing::RecordingPeer;
using testing::ScreensApp;
using testing::texts_under;

// The largest 32-bit value is the mark for "no limit". One less, 4294967294, is still an ordinary
// limit and is printed as a number.
constexpr std::uint32_t UNLIMITED = std::numeric_limits<std::uint32_t>::max();

// Only the body of the look is set; hair, brows, beard and tints keep their defaults.
CharacterSummary summary(std::string name, std::string class_name, std::uint32_t level) {
  CharacterSummary c;
  c.name = std::move(name);
  c.class_name = std::move(class_name);
  c.level = level;
  c.look.body = "m";
  return c;
}

// Expected colours take the theme colour, its alpha and ui_colour in turn, so they can be compared
// exactly with the colour component read from an entity.
engine::Color srgb(const theme::Srgb& c, float alpha = 1.0f) {
  return ui_colour(c.with_alpha(alpha));
}

TEST(SlotLine, CountAndLimit) {
  struct Case {
    std::size_t count;
    std::uint32_t max;
    const char* want;
  };
  // The count is printed as it stands and is not clamped: five characters under a limit of three
  // read "5/3". A limit of 0 is a real limit too and does not mean unlimited.
  const std::vector<Case> cases = {
      {3, UNLIMITED, "Characters: 3 (\u221E)"},
      {0, UNLIMITED, "Characters: 0 (\u221E)"},
      {2, 2, "Characters: 2/2"},
      {0, 0, "Characters: 0/0"},
      {1, UNLIMITED - 1, "Characters: 1/4294967294"},
      {5, 3, "Characters: 5/3"},
  };
  for (const Case& c : cases) {
    Session s;
    // The line depends on the number of entries, not on their contents, so copies of one summary
    // are enough.
    s.characters.assign(c.count, summary("x", "Warrior", 1));
    s.max_characters = c.max;
    EXPECT_EQ(slot_line(s), c.want);
  }
}

TEST(CharacterRowText, NameClassLevel) {
  EXPECT_EQ(character_row_text(summary("Alba", "Warrior", 3)), "Alba  [Warrior]  Lv 3");
  // Empty parts are not dropped: the two blanks after the name and the brackets remain, so the
  // text starts with two blanks.
  EXPECT_EQ(character_row_text(summary("", "", 0)), "  []  Lv 0");
}

// The character list screen, connected to a peer that records every request.
struct CharacterList : ::testing::Test {
  std::unique_ptr<ScreensApp> s;
  std::unique_ptr<RecordingPeer> peer;

  // Prepares the session before the peer connects and the two frames run, so the screen works on
  // this list. Calling it again replaces both the app and the peer, which lets one test go through
  // several independent cases.
  void open(std::vector<CharacterSummary> list, std::uint32_t max = 4, bool admin = false) {
    s = std::make_unique<ScreensApp>(AppState::Characters);
    Session& session = s->res<Session>();
    session.characters = std::move(list);
    session.max_characters = max;
    session.is_admin = admin;
    // Rows are rebuilt when this number changes, not when the list itself does, so a prepared list
    // has to come with a revision.
    session.characters_rev = 1;
    // A leftover selection, there so that the entry test can see it reset to -1.
    session.selected = 5;
    peer = std::make_unique<RecordingPeer>(*s);
    peer->connect();
    s->frame(2);
  }
  // Three characters under the default limit of 4 leave one free slot; a limit of 3 makes the same
  // list full.
  void open3(std::uint32_t max = 4, bool admin = false) {
    open({summary("Alba", "Warrior", 3), summary("Bren", "Rogue", 7), summary("Cato", "Priest", 1)},
         max, admin);
  }
  std::vector<engine::Entity> rows() {
    std::vector<std::pair<std::size_t, engine::Entity>> found;
    for (auto [e, r] : s->world().query<engine::Entity, const CharacterRow&>())
      found.emplace_back(r.index, e);
    // The query promises no row order. Pairs compare by their first member, the row index, so
    // after sorting, position i in the result is row i.
    std::sort(found.begin(), found.end());
    std::vector<engine::Entity> out;
    for (auto& f : found) out.push_back(f.second);
    return out;
  }
  // A press rebuilds the rows, so the pressed row is gone by the release.
  void click_row(std::size_t i) {
    // at() throws when the row is missing, so a test that expects a row fails here instead of
    // pressing nothing.
    s->set_interaction(rows().at(i), Interaction::Pressed);
    s->frame(2);
  }
  // Looks the row up anew on each call, because a press or a new revision replaces the row
  // entities and an entity kept from before would be dead.
  engine::Color row_colour(std::size_t i) {
    return s->world().get<engine::BackgroundColor>(rows().at(i))->color;
  }
  // Limited to the subtree of the list, so the slot line and the buttons do not appear in the
  // result.
  std::vector<std::string> list_texts() {
    return texts_under(*s, s->first_with<CharacterListRoot>());
  }
  std::string slot_text() {
    return s->world().get<engine::Text>(s->first_with<CharacterSlotText>())->text;
  }
  // Requests after the list request sent on entry.
  std::vector<ClientMessage> later_requests() {
    // Works on a copy, so the peer's own record stays complete. Only a leading list request is
    // dropped; one sent later stays in the result and would make a comparison fail.
    std::vector<ClientMessage> out = peer->sent();
    if (!out.empty() && out.front() == ClientMessage{ClientMessage::ListCharacters{}})
      out.erase(out.begin());
    return out;
  }
};

TEST_F(CharacterList, EntryAsksForTheListClearsSelectionAndBuildsTheTree) {
  open3();
  EXPECT_EQ(peer->sent(), std::vector<ClientMessage>{ClientMessage::ListCharacters{}});
  // open() had put 5 here, so -1, meaning that no row is chosen, can only come from entering the
  // screen.
  EXPECT_EQ(s->res<Session>().selected, -1);
  // The whole tree is compared in order, which also proves that an ordinary account gets no
  // "Accounts" button. A label that is added, renamed or moved needs the same change here.
  EXPECT_EQ(texts_under(*s, s->first_with<MenuRoot>()),
            (std::vector<std::string>{"Characters", "Characters: 3/4", "Alba  [Warrior]  Lv 3",
                                      "Bren  [Rogue]  Lv 7", "Cato  [Priest]  Lv 1", "Join Server",
                                      "Create New", "Delete Selected", "Password", "Back", ""}));
  EXPECT_EQ(s->count_with<CharPreviewImage>(), 1u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(row_colour(i), srgb(theme::BUTTON));
}

TEST_F(CharacterList, AdministratorsGetTheAccountsButton) {
  open3(4, true);
  // The title, the slot line and three rows take positions 0 to 4 and the four common buttons 5 to
  // 8. "Accounts" therefore stands at 9 and pushes "Back" from 9 to 10.
  EXPECT_EQ(texts_under(*s, s->first_with<MenuRoot>()).at(9), "Accounts");
  EXPECT_EQ(texts_under(*s, s->first_with<MenuRoot>()).at(10), "Back");
}

TEST_F(CharacterList, EmptyListShowsTheHintAndNoRow) {
  open({});
  EXPECT_EQ(list_texts(), std::vector<std::string>{std::string(EMPTY_LIST_TEXT)});
  EXPECT_TRUE(rows().empty());
  // Entry has reset the selection to -1, so both buttons have no character to act on and must send
  // nothing.
  s->click("Join Server");
  s->click("Delete Selected");
  EXPECT_TRUE(later_requests().empty());
}

TEST_F(CharacterList, RowPressSelectsAndHighlights) {
  open3();
  click_row(1);
  EXPECT_EQ(s->res<Session>().selected, 1);
  EXPECT_EQ(row_colour(1), srgb(theme::BUTTON_PRESSED));
  EXPECT_EQ(row_colour(0), srgb(theme::BUTTON));
  // Pressing the selected row again rebuilds the rows with the same highlight.
  const engine::Entity before = rows()[1];
  click_row(1);
  // The old entity being dead proves that the second press really rebuilt the rows; equal colours
  // alone would not show it.
  EXPECT_FALSE(s->world().alive(before));
  EXPECT_EQ(rows().size(), 3u);
  EXPECT_EQ(row_colour(1), srgb(theme::BUTTON_PRESSED));
}

TEST_F(CharacterList, RowsFollowTheListRevision) {
  open3();
  Session& session = s->res<Session>();
  // The list shrinks without a new revision. The three old rows stay while the slot line, which
  // reads the session directly, already counts two. Code that changes the list must therefore
  // raise characters_rev as well, or the rows go stale.
  session.characters.pop_back();
  s->frame(2);
  EXPECT_EQ(rows().size(), 3u) << "an unchanged revision keeps the rows";
  EXPECT_EQ(slot_text(), "Characters: 2/4") << "the slot line follows at once";
  session.characters_rev += 1;
  s->frame(2);
  EXPECT_EQ(rows().size(), 2u);
}

// The password overlay covers the screen: presses through the pointer land on it, never on the
// rows and buttons beneath, and the screen takes them again once it is closed.
TEST_F(CharacterList, ThePasswordOverlayTakesThePressesOverTheScreen) {
  open3();
  click_row(0);
  s->click("Password");
  // click_row sets the interaction directly and would bypass the overlay. This test needs nodes
  // with a computed position and a pointer that hits the topmost one, hence the UI plugin and a
  // viewport size.
  s->app.add_plugin(engine::UiPlugin{});
  s->world().insert_resource(engine::UiViewport{{1280.0f, 720.0f}});
  s->frame(2);
  ASSERT_EQ(s->count_with<PwChangeRoot>(), 1u);
  const auto centre = [&](engine::Entity e) {
    return s->world().get<engine::ComputedNode>(e)->center();
  };
  // Moving, pressing and releasing each get their own frame, so the pointer already rests on its
  // target when the button goes down and the press is seen before the release. The last two frames
  // let the effects of the press settle.
  const auto press_at = [&](glm::vec2 at) {
    s->world().resource_mut<engine::CursorPosition>()->position = at;
    s->frame();
    s->left_mouse(engine::ButtonState::Pressed);
    s->frame();
    s->left_mouse(engine::ButtonState::Released);
    s->frame(2);
  };

  // All four centres are taken before the first press. Each target would leave a trace if the
  // press got through: row 2 would change the selection, the next two would send a request and
  // "Back" would change the state.
  for (const glm::vec2 at : {centre(rows().at(2)), centre(s->button("Delete Selected")),
                             centre(s->button("Join Server")), centre(s->button("Back"))})
    press_at(at);
  // Row 0 was chosen before the overlay opened; a leaked press on row 2 would have left 2 here.
  EXPECT_EQ(s->res<Session>().selected, 0);
  EXPECT_TRUE(later_requests().empty());
  EXPECT_EQ(s->state(), AppState::Characters);

  press_at(centre(s->button("Cancel")));
  EXPECT_FALSE(s->res<HudFlags>().pw_change_open);
  EXPECT_EQ(s->res<Session>().selected, 0);
  s->frame();
  // The same kind of pointer press now reaches a row, so the earlier presses failed because of the
  // overlay and not because of the way they were made.
  press_at(centre(rows().at(1)));
  EXPECT_EQ(s->res<Session>().selected, 1);
}

TEST_F(CharacterList, ButtonsTable) {
  struct Case {
    const char* name;
    int select;  // row to click first, -1 for none
    std::uint32_t max;
    bool admin;
    const char* press;
    // Requests beyond the list request of entry; an empty vector means that the press must send
    // nothing.
    std::vector<ClientMessage> want_sent;
    AppState want_state;
    std::string want_notice;
    bool want_pw_open;
  };
  const std::string full(NO_FREE_SLOT_NOTICE);
  // The list holds three characters in each case, so the limit decides about creation: 4 leaves a
  // slot and opens the creation screen, while 3 is full and gives the notice without a change of
  // state. Joining and deleting only send a request and stay on the screen.
  const std::vector<Case> cases = {
      {"play selected",
       1,
       4,
       false,
       "Join Server",
       {ClientMessage::SelectCharacter{"Bren"}},
       AppState::Characters,
       "",
       false},
      {"play without selection", -1, 4, false, "Join Server", {}, AppState::Characters, "", false},
      {"delete selected",
       2,
       4,
       false,
       "Delete Selected",
       {ClientMessage::DeleteCharacter{"Cato"}},
       AppState::Characters,
       "",
       false},
      {"delete without selection",
       -1,
       4,
       false,
       "Delete Selected",
       {},
       AppState::Characters,
       "",
       false},
      {"create with a free slot",
       -1,
       4,
       false,
       "Create New",
       {},
       AppState::CreateCharacter,
       "",
       false},
      {"create when full", -1, 3, false, "Create New", {}, AppState::Characters, full, false},
      {"create when unlimited",
       -1,
       UNLIMITED,
       false,
       "Create New",
       {},
       AppState::CreateCharacter,
       "",
       false},
      // Entering the accounts screen asks for the account list.
      {"accounts for an administrator",
       -1,
       4,
       true,
       "Accounts",
       {ClientMessage::AdminListAccounts{}},
       AppState::Accounts,
       "",
       false},
      {"password", 0, 4, false, "Password", {}, AppState::Characters, "", true},
      {"back", 0, 4, false, "Back", {}, AppState::Login, "", false},
  };
  for (const Case& c : cases) {
    // Each case starts from a new app and peer, so a selection, notice or open overlay cannot
    // carry over from the case before.
    open3(c.max, c.admin);
    // With -1 no row is pressed and the selection keeps the -1 it got on entry.
    if (c.select >= 0) click_row(static_cast<std::size_t>(c.select));
    s->click(c.press);
    EXPECT_EQ(later_requests(), c.want_sent) << c.name;
    EXPECT_EQ(s->state(), c.want_state) << c.name;
    EXPECT_EQ(s->res<Session>().notice, c.want_notice) << c.name;
    EXPECT_EQ(s->res<HudFlags>().pw_change_open, c.want_pw_open) << c.name;
  }
}

TEST_F(CharacterList, PlayRemembersTheCharacterAndDeleteChangesNothingLocally) {
  open3();
  click_row(0);
  // Deleting only asks the server: the local list and the rows stay at three and the selection
  // stays on row 0, which is why the following join still names Alba.
  s->click("Delete Selected");
  EXPECT_EQ(s->res<Session>().characters.size(), 3u);
  EXPECT_EQ(rows().size(), 3u);
  s->click("Join Server");
  // The name is stored in the session by the press itself, beside the request that is sent.
  EXPECT_EQ(s->res<Session>().character, "Alba");
  EXPECT_EQ(later_requests(), (std::vector<ClientMessage>{ClientMessage::DeleteCharacter{"Alba"},
                                                          ClientMessage::SelectCharacter{"Alba"}}));
}

TEST_F(CharacterList, AccountsButtonDoesNothingOnceTheFlagIsWithdrawn) {
  open3(4, true);
  // The button was built while the flag was set and is not taken away by hand here. The press has
  // to go by the current value of the flag, not by the fact that the button exists.
  s->res<Session>().is_admin = false;
  s->click("Accounts");
  EXPECT_EQ(s->state(), AppState::Characters);
}

// The selection is a row index: a new list keeps it, whatever now stands in that row.
TEST_F(CharacterList, RefreshKeepsTheRowIndex) {
  open3();
  click_row(2);
  Session& session = s->res<Session>();
  // Without Cato the valid rows are 0 and 1. The selection stays at 2, past the end, so both
  // buttons must check the range before they read a name.
  session.characters.erase(session.characters.begin() + 2);
  session.characters_rev += 1;
  s->frame(2);
  EXPECT_EQ(session.selected, 2);
  s->click("Join Server");
  s->click("Delete Selected");
  EXPECT_TRUE(later_requests().empty()) << "out of range until another row is clicked";

  // The list is now Alba and Bren. Removing Alba moves Bren into row 0, and both the highlight and
  // the next request follow the index instead of the character chosen earlier.
  click_row(0);
  session.characters.erase(session.characters.begin());  // the server's list after deleting Alba
  session.characters_rev += 1;
  s->frame(2);
  EXPECT_EQ(row_colour(0), srgb(theme::BUTTON_PRESSED)) << "row 0 now holds Bren";
  s->click("Join Server");
  EXPECT_EQ(later_requests(), std::vector<ClientMessage>{ClientMessage::SelectCharacter{"Bren"}});
}

TEST_F(CharacterList, RevisitWithUnchangedRevisionShowsNoRowsUntilTheAnswer) {
  open3();
  s->click("Create New");
  ASSERT_EQ(s->state(), AppState::CreateCharacter);
  s->click("Back");
  ASSERT_EQ(s->state(), AppState::Characters);
  // Coming back builds a new, empty list. As the revision has not changed since the last build,
  // the old characters are not shown again, although the session still holds them.
  EXPECT_TRUE(rows().empty());
  // Raising the number stands in for the answer to the list request. The three characters are the
  // same as before; the new revision alone brings the rows back.
  s->res<Session>().characters_rev += 1;
  s->frame();
  s->frame();
  EXPECT_EQ(rows().size(), 3u);
}

TEST(CreateRules, ClassAvailabilityAndBuildings) {
  struct Case {
    const char* class_name;
    std::vector<std::string> unlocked;
    bool available;
  };
  // Names are compared exactly. In this table only "Priest" and "Rogue" need unlocking, so "Mage",
  // the empty name and the lower-case "priest" count as available. Neither "rogue", "Rogue " with
  // a trailing blank nor the building name "Tavern" unlocks the Rogue.
  const std::vector<Case> cases = {
      {"Warrior", {}, true},
      {"Priest", {}, false},
      {"Rogue", {}, false},
      {"Priest", {"Priest"}, true},
      {"Rogue", {"Priest"}, false},
      {"Rogue", {"rogue"}, false},
      {"Rogue", {"Rogue "}, false},
      {"Mage", {}, true},
      {"", {}, true},
      {"priest", {}, true},
      {"Rogue", {"Tavern"}, false},
      {"Rogue", {"Priest", "Rogue"}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(class_available(c.class_name, c.unlocked), c.available) << c.class_name;
  EXPECT_EQ(class_building("Priest"), "Chapel");
  EXPECT_EQ(class_building("Rogue"), "Tavern");
  // A class that needs no building gives an empty optional, so callers must check before they use
  // the name.
  EXPECT_FALSE(class_building("Warrior").has_value());
  EXPECT_EQ(locked_class_notice("Priest"), "Priest is locked \u2014 this server needs a Chapel.");
  EXPECT_EQ(locked_class_notice("Rogue"), "Rogue is locked \u2014 this server needs a Tavern.");
}

TEST(CreateRules, ClassHint) {
  struct Case {
    const char* chosen;
    std::vector<std::string> unlocked;
    const char* want;
  };
  // The hint is empty in two situations: the chosen class is available, or no class has been
  // chosen yet.
  const std::vector<Case> cases = {
      {"Warrior", {}, ""},
      {"Priest", {}, "Locked \u2014 needs a Chapel on this server"},
      {"Rogue", {}, "Locked \u2014 needs a Tavern on this server"},
      {"Rogue", {"Rogue"}, ""},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    Session s;
    s.create_class = c.chosen;
    s.unlocked_classes = c.unlocked;
    EXPECT_EQ(class_hint(s), c.want) << c.chosen;
  }
}

TEST(CreateRules, LookChoicesAndTheBeardRule) {
  struct Case {
    const char* name;
    CharLook start;
    LookButton press;
    // The return value of choose_look. When it is false, the look must come out exactly as it went
    // in.
    bool taken;
    CharLook want;
  };
  // The positional order is body, hair, brows, beard and then the two tints.
  const CharLook male_bearded{"m", "hair_long", "brows_regular", "beard", {1, 1, 1}, {1, 1, 1}};
  // The variants are copies that differ in one or two fields. Since whole looks are compared, a
  // press that also disturbs an unrelated field fails its case.
  CharLook female_plain = male_bearded;
  female_plain.body = "f";
  female_plain.beard = "";
  CharLook bald = male_bearded;
  bald.hair = "";
  CharLook buns = male_bearded;
  buns.hair = "hair_buns";
  CharLook no_brows = male_bearded;
  no_brows.brows = "";
  CharLook female_brows = female_plain;
  female_brows.brows = "brows_female";
  // Changing back to a male body does not bring the beard back; it stays empty until it is chosen
  // again.
  CharLook male_from_female = female_plain;
  male_from_female.body = "m";
  CharLook female_bearded = male_bearded;
  female_bearded.body = "f";  // only possible from outside the screen
  // In the hair, brows and beard rows, index 0 means none and stores an empty string, while later
  // ones store a part name. Hair has the six indexes 0 to 5, so 6 is refused, as is row 4. For a
  // female body the beard row refuses both buttons, even the one that would clear a beard.
  const std::vector<Case> cases = {
      {"female empties the beard", male_bearded, {BODY_ROW, 1}, true, female_plain},
      {"male keeps no beard", female_plain, {BODY_ROW, 0}, true, male_from_female},
      {"bald stores an empty hair", male_bearded, {HAIR_ROW, 0}, true, bald},
      {"buns", male_bearded, {HAIR_ROW, 2}, true, buns},
      {"no brows", male_bearded, {BROWS_ROW, 0}, true, no_brows},
      {"female brows", female_plain, {BROWS_ROW, 2}, true, female_brows},
      {"beard inert for a female body", female_plain, {BEARD_ROW, 1}, false, female_plain},
      {"beard none inert for a female body", female_bearded, {BEARD_ROW, 0}, false, female_bearded},
      {"index beyond the row", male_bearded, {HAIR_ROW, 6}, false, male_bearded},
      {"row beyond the four", male_bearded, {4, 0}, false, male_bearded},
      {"beard for a male body", male_from_female, {BEARD_ROW, 1}, true, male_bearded},
  };
  for (const Case& c : cases) {
    // choose_look changes its argument in place, so each case works on its own copy.
    CharLook look = c.start;
    EXPECT_EQ(choose_look(look, c.press), c.taken) << c.name;
    EXPECT_EQ(look, c.want) << c.name;
  }
}

TEST(CreateRules, DefaultsFillOnlyEmptyChoices) {
  Session fresh;
  apply_create_defaults(fresh);
  EXPECT_EQ(fresh.create_class, "Warrior");
  EXPECT_EQ(fresh.create_look.body, "m");
  EXPECT_EQ(fresh.create_look.skin, (std::array<float, 3>{1, 1, 1}));
  EXPECT_EQ(fresh.create_look.hair_color, (std::array<float, 3>{1, 1, 1}));
  // An empty hair is a real choice, bald, so the defaults leave it alone. Body and class have no
  // such meaning for empty and are filled in.
  EXPECT_TRUE(fresh.create_look.hair.empty());
  // Values that are already set must survive, because the screen is entered again with earlier
  // choices still in the session.
  Session chosen;
  chosen.create_class = "Priest";
  chosen.create_look.body = "f";
  apply_create_defaults(chosen);
  EXPECT_EQ(chosen.create_class, "Priest");
  EXPECT_EQ(chosen.create_look.body, "f");
}

TEST(CreateRules, CreateRequest) {
  Session s;
  s.create_class = "Warrior";
  s.create_look.body = "f";
  s.create_look.hair = "hair_buns";
  struct Case {
    const char* name;
    std::string typed;
    std::string class_name;
    std::vector<std::string> unlocked;
    bool sent;
  };
  // Just two things hold a request back: an empty name or a locked class. A single blank is not
  // empty, so it goes out as typed, without trimming on this side.
  const std::vector<Case> cases = {
      {"plain", "Alba", "Warrior", {}, true},
      {"one blank is sent unchanged", " ", "Warrior", {}, true},
      {"empty name", "", "Warrior", {}, false},
      {"locked class", "Alba", "Priest", {}, false},
      {"unlocked class", "Alba", "Priest", {"Priest"}, true},
  };
  for (const Case& c : cases) {
    s.create_class = c.class_name;
    s.unlocked_classes = c.unlocked;
    // The typed name is passed on its own, while class, look and unlocked classes come from the
    // session.
    const auto r = create_request(c.typed, s);
    ASSERT_EQ(r.has_value(), c.sent) << c.name;
    if (r) {
      // The inner parentheses are needed: commas between braces would otherwise split the macro's
      // arguments. The name must arrive just as typed, together with the look that all cases
      // share.
      EXPECT_EQ(
          *r, ClientMessage{(ClientMessage::CreateCharacter{c.typed, c.class_name, s.create_look})})
          << c.name;
    }
  }
}

// The creation screen, connected to a recording peer.
struct CreateScreen : ::testing::Test {
  std::unique_ptr<ScreensApp> s;
  std::unique_ptr<RecordingPeer> peer;

  // The character list stays empty, which gives the slot line "Characters: 0/4". A second call
  // starts over with a new app and peer.
  void open(std::vector<std::string> unlocked = {}) {
    s = std::make_unique<ScreensApp>(AppState::CreateCharacter);
    s->res<Session>().unlocked_classes = std::move(unlocked);
    s->res<Session>().max_characters = 4;
    peer = std::make_unique<RecordingPeer>(*s);
    peer->connect();
    s->frame(2);
  }
  engine::Entity class_button(std::string_view name) {
    for (auto [e, b] : s->world().query<engine::Entity, const ClassButton&>())
      if (b.class_name == name) return e;
    ADD_FAILURE() << "no class " << name;
    // A default entity is returned only after the failure was recorded, so the test is already
    // marked as failed whatever the caller does with it.
    return {};
  }
  // Labels do not identify these buttons: "None" stands in both the brows and beard rows and
  // "Female" in both body and brows. Row and index do.
  engine::Entity look_button(std::uint8_t row, std::size_t index) {
    for (auto [e, b] : s->world().query<engine::Entity, const LookButton&>())
      if (b.row == row && b.index == index) return e;
    ADD_FAILURE() << "no look button";
    return {};
  }
  // Row 0 holds the skin tints and row 1 the hair tints. The tests index the result like the
  // swatch tables, so the query order has to match the order of the swatches.
  std::vector<engine::Entity> swatches(std::uint8_t row) {
    std::vector<engine::Entity> out;
    for (auto [e, b] : s->world().query<engine::Entity, const TintButton&>())
      if (b.row == row) out.push_back(e);
    return out;
  }
  engine::Color bg(engine::Entity e) { return s->world().get<engine::BackgroundColor>(e)->color; }
  // Swatches mark the choice with their border, whereas class and look buttons mark it with their
  // background.
  engine::Color border(engine::Entity e) {
    return s->world().get<engine::NodeBorderColor>(e)->color;
  }
  std::string hint() { return s->world().get<engine::Text>(s->first_with<ClassHintText>())->text; }
  // Refers to the session itself, so each call shows the choices as they are after the latest
  // click.
  const CharLook& look() { return s->res<Session>().create_look; }
};

TEST_F(CreateScreen, FirstVisitShowsTheDefaults) {
  open();
  // The swatches carry no text, so nothing stands between "Skin:" and "Hair col:". The empty entry
  // after "Priest" is part of the tree even without a hint to show.
  EXPECT_EQ(texts_under(*s, s->first_with<MenuRoot>()),
            (std::vector<std::string>{"Create Character",
                                      "Characters: 0/4",
                                      "character name",
                                      "Class:",
                                      "Warrior",
                                      "Rogue",
                                      "Priest",
                                      "",
                                      "Body:",
                                      "Male",
                                      "Female",
                                      "Hair:",
                                      "Bald",
                                      "Long",
                                      "Buns",
                                      "Buzzed",
                                      "Buzzed F",
                                      "Parted",
                                      "Brows:",
                                      "None",
                                      "Regular",
                                      "Female",
                                      "Beard:",
                                      "None",
                                      "Beard",
                                      "Skin:",
                                      "Hair col:",
                                      "Create",
                                      "Back",
                                      ""}));
  // Unlike the character list, this screen asks the server for nothing on entry.
  EXPECT_TRUE(peer->sent().empty());
  EXPECT_EQ(s->res<Session>().create_class, "Warrior");
  EXPECT_EQ(look().body, "m");
  EXPECT_EQ(s->field(s->first_with<CharNameField>()).max_len, 24u);
  EXPECT_EQ(s->count_with<CreatePreviewImage>(), 1u);

  const engine::Color chosen = srgb(theme::BUTTON_PRESSED), plain = srgb(theme::BUTTON);
  EXPECT_EQ(bg(class_button("Warrior")), chosen);
  // A locked class keeps the normal button colour at alpha 0.35. The frozen beard row uses 0.3, so
  // the two faded states are not interchangeable.
  EXPECT_EQ(bg(class_button("Rogue")), srgb(theme::BUTTON, 0.35f));
  struct Highlight {
    std::uint8_t row;
    std::size_t index;
    bool chosen;
  };
  // The default look has body "m" and empty hair, brows and beard, so index 0 is the highlighted
  // button in each of the four rows.
  for (const Highlight& h :
       {Highlight{BODY_ROW, 0, true}, Highlight{BODY_ROW, 1, false}, Highlight{HAIR_ROW, 0, true},
        Highlight{HAIR_ROW, 1, false}, Highlight{BROWS_ROW, 0, true}, Highlight{BEARD_ROW, 0, true},
        Highlight{BEARD_ROW, 1, false}})
    EXPECT_EQ(bg(look_button(h.row, h.index)), h.chosen ? chosen : plain)
        << int(h.row) << "/" << h.index;
  for (std::uint8_t row : {0, 1}) {
    const auto sw = swatches(row);
    // The sizes are asserted first because the loop takes its length from the result: an empty one
    // would pass without a single check.
    ASSERT_EQ(sw.size(), row == 0 ? 5u : 7u);
    // The default tint {1, 1, 1} equals the first swatch in both rows, so index 0 alone has the
    // chosen border.
    for (std::size_t i = 0; i < sw.size(); ++i)
      EXPECT_EQ(border(sw[i]), i == 0 ? chosen : srgb(theme::FRAME_BORDER)) << int(row) << "/" << i;
  }
}

TEST_F(CreateScreen, LockedClassNoticeAndUnlockedClass) {
  open();
  s->click(class_button("Priest"));
  EXPECT_EQ(s->res<Session>().notice, "Priest is locked \u2014 this server needs a Chapel.");
  EXPECT_EQ(s->res<Session>().create_class, "Warrior");
  EXPECT_EQ(bg(class_button("Priest")), srgb(theme::BUTTON, 0.35f));
  // The hint speaks about the chosen class, not the one that was pressed. Warrior is still chosen,
  // so it stays empty while the notice reports the refusal.
  EXPECT_EQ(hint(), "");

  open({"Priest"});
  s->click(class_button("Priest"));
  EXPECT_EQ(s->res<Session>().create_class, "Priest");
  EXPECT_EQ(s->res<Session>().notice, "");
  // The session changes with the click; one more frame lets the button colours follow it.
  s->frame();
  EXPECT_EQ(bg(class_button("Priest")), srgb(theme::BUTTON_PRESSED));
  EXPECT_EQ(hint(), "");
}

TEST_F(CreateScreen, HintAndRefusalWhenTheChosenClassIsLocked) {
  open({"Rogue"});
  // A locked class cannot be chosen by a click, so Rogue is picked while unlocked and the unlock
  // is taken away afterwards.
  s->click(class_button("Rogue"));
  // The server's list changes after the choice.
  s->res<Session>().unlocked_classes.clear();
  s->frame();
  EXPECT_EQ(hint(), "Locked \u2014 needs a Tavern on this server");
  // A name is filled in so that the locked class is the one remaining reason to refuse; an empty
  // name would stop the request without this notice.
  s->type_into(s->first_with<CharNameField>(), "Bren");
  s->click("Create");
  EXPECT_EQ(s->res<Session>().notice, PICK_UNLOCKED_NOTICE);
  EXPECT_TRUE(peer->sent().empty());
}

TEST_F(CreateScreen, FemaleBodyEmptiesAndFreezesTheBeard) {
  open();
  s->click(look_button(BEARD_ROW, 1));
  EXPECT_EQ(look().beard, "beard");
  s->click(look_button(BODY_ROW, 1));
  EXPECT_EQ(look().body, "f");
  EXPECT_EQ(look().beard, "");
  s->frame();
  // Both beard buttons fade, including "None", and neither shows the chosen colour although the
  // beard is empty.
  EXPECT_EQ(bg(look_button(BEARD_ROW, 0)), srgb(theme::BUTTON, 0.3f));
  EXPECT_EQ(bg(look_button(BEARD_ROW, 1)), srgb(theme::BUTTON, 0.3f));
  s->click(look_button(BEARD_ROW, 1));
  EXPECT_EQ(look().beard, "");
  // A male body makes the beard row usable again but leaves the beard empty, so it takes a second
  // press to get it back.
  s->click(look_button(BODY_ROW, 0));
  s->click(look_button(BEARD_ROW, 1));
  EXPECT_EQ(look().beard, "beard");
}

TEST_F(CreateScreen, SwatchesSetColoursAndHighlightOnlyExactMatches) {
  open();
  s->click(swatches(0)[2]);
  s->click(swatches(1)[6]);
  EXPECT_EQ(look().skin, SKIN_SWATCHES[2]);
  EXPECT_EQ(look().hair_color, HAIR_SWATCHES[6]);
  s->frame();
  EXPECT_EQ(border(swatches(0)[2]), srgb(theme::BUTTON_PRESSED));
  EXPECT_EQ(border(swatches(0)[0]), srgb(theme::FRAME_BORDER));
  // A colour that equals no swatch highlights none of them, not even the nearest.
  s->res<Session>().create_look.skin = {0.5f, 0.5f, 0.5f};
  s->frame();
  for (engine::Entity e : swatches(0)) EXPECT_EQ(border(e), srgb(theme::FRAME_BORDER));
}

TEST_F(CreateScreen, CreateSendsNameClassAndLook) {
  open();
  // Warrior needs no unlocking, so the empty name alone stops this request. It does so silently,
  // without the notice that a locked class gives.
  s->click("Create");
  EXPECT_TRUE(peer->sent().empty()) << "an empty name sends nothing";
  EXPECT_EQ(s->res<Session>().notice, "");
  // Index 5 is the last hair choice, labelled "Parted" and stored as "hair_simple_parted". Brows
  // and beard are left alone and go out as empty strings.
  s->click(look_button(HAIR_ROW, 5));
  s->type_into(s->first_with<CharNameField>(), "Alba");
  s->click("Create");
  const CharLook want{"m", "hair_simple_parted", "", "", {1, 1, 1}, {1, 1, 1}};
  EXPECT_EQ(peer->sent(),
            std::vector<ClientMessage>{(ClientMessage::CreateCharacter{"Alba", "Warrior", want})});
  // Sending the request does not leave the screen by itself.
  EXPECT_EQ(s->state(), AppState::CreateCharacter);
}

TEST_F(CreateScreen, BackKeepsTheChoicesAndEmptiesTheName) {
  open();
  s->click(look_button(BODY_ROW, 1));
  s->click(look_button(HAIR_ROW, 2));
  s->type_into(s->first_with<CharNameField>(), "Cato");
  // Class and look live in the session and outlive the screen. The typed name is held by the
  // field, which is built anew and empty on the next visit.
  s->click("Back");
  ASSERT_EQ(s->state(), AppState::Characters);
  s->click("Create New");
  ASSERT_EQ(s->state(), AppState::CreateCharacter);
  EXPECT_EQ(look().body, "f");
  EXPECT_EQ(look().hair, "hair_buns");
  EXPECT_EQ(s->field(s->first_with<CharNameField>()).value, "");
  EXPECT_EQ(bg(look_button(HAIR_ROW, 2)), srgb(theme::BUTTON_PRESSED));
}

}  // namespace
}  // namespace client
