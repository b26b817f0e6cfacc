// The settings screen (frame-limit steps, option saving, labels, where "Back" leads) and the
// accounts screen (list rebuilds, grant and revoke requests, account creation checks).

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "client/frontend/accounts/accounts.hpp"
#include "client/frontend/settings/settings.hpp"
#include "support/screens_fixture.hpp"
#include "support/temp_dir.hpp"

namespace client {
namespace {

using engine::Interaction;
using quorvel::ClientMessage;
using testing::InTempDir;
using testing::RecordingPeer;
using testing::ScreensApp;
using testing::texts_under;

// Looks a button up by the action it carries and returns the first match. When none carries it,
// the test is marked as failed and a default entity comes back, so the caller runs on with an
// entity that names no button.
engine::Entity button_with(ScreensApp& s, MenuAction action) {
  for (auto [e, a] : s.world().query<engine::Entity, const MenuAction&>())
    if (a == action) return e;
  ADD_FAILURE() << "no button with action " << static_cast<int>(action);
  return {};
}

// The top of the range, for the rows where adding ten would wrap round: U32_MAX - 5 plus 10 is 4
// in 32 bits, and a plain minimum would then pick 4 instead of 360.
constexpr std::uint32_t U32_MAX = std::numeric_limits<std::uint32_t>::max();

// Each direction has one bound. Down subtracts 10 but never goes below 30, up adds 10 but never
// goes above 360, and neither forces a value that is already outside onto the range first.
TEST(FrameLimitSteps, DownAndUpFromEveryKindOfValue) {
  struct Case {
    std::uint32_t from, down, up;
  };
  // The columns are the start, the value after "-" and the value after "+". So 35 gives 30 and 45,
  // 1000 gives 990 going down but 360 going up, and 0 gives 30 going down but only 10 going up.
  const std::vector<Case> cases = {
      {30, 30, 40},
      {35, 30, 45},
      {40, 30, 50},
      {41, 31, 51},
      {240, 230, 250},
      {355, 345, 360},
      {360, 350, 360},
      {1000, 990, 360},
      {0, 30, 10},
      {1, 30, 11},
      {U32_MAX - 5, U32_MAX - 15, 360},
      {U32_MAX, U32_MAX - 10, 360},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame_limit_down(c.from), c.down) << c.from;
    EXPECT_EQ(frame_limit_up(c.from), c.up) << c.from;
  }
}

// Runs the rule on plain values, without an app: the actions edit the options in place, and the
// outcome tells whether to save and whether to leave the screen.
TEST(SettingsActions, ChangedFlagAndBackTarget) {
  struct Case {
    const char* name;
    std::vector<MenuAction> pressed;
    bool changed;
    std::optional<AppState> next;
    // The whole struct is compared, so an action that also touched some other option would fail
    // its row.
    Options want;
  };
  Options base;
  Options full = base;
  full.fullscreen = true;
  Options vsync = base;
  vsync.vsync = true;
  Options lower = base;
  // One step down from the default limit of 240.
  lower.frame_limit = 230;
  // The flag records that an option action ran, not that the result differs: toggling twice, or
  // 240 to 230 and back to 240, ends at the base options and still counts as changed. An action
  // belonging to another screen changes nothing and leads nowhere.
  const std::vector<Case> cases = {
      {"fullscreen", {MenuAction::ToggleFullscreen}, true, std::nullopt, full},
      {"fullscreen twice",
       {MenuAction::ToggleFullscreen, MenuAction::ToggleFullscreen},
       true,
       std::nullopt,
       base},
      {"vsync", {MenuAction::ToggleVsync}, true, std::nullopt, vsync},
      {"down and up",
       {MenuAction::FrameLimitDown, MenuAction::FrameLimitUp},
       true,
       std::nullopt,
       base},
      {"back alone", {MenuAction::Back}, false, AppState::Game, base},
      {"back with a step",
       {MenuAction::FrameLimitDown, MenuAction::Back},
       true,
       AppState::Game,
       lower},
      {"foreign actions", {MenuAction::Play, MenuAction::QuitGame}, false, std::nullopt, base},
  };
  for (const Case& c : cases) {
    // Each row starts from its own copy, because the call modifies the options it is given.
    Options o = base;
    const SettingsOutcome out = apply_settings_actions(c.pressed, o, AppState::Game);
    EXPECT_EQ(out.changed, c.changed) << c.name;
    EXPECT_EQ(out.next, c.next) << c.name;
    EXPECT_EQ(o, c.want) << c.name;
  }
}

// Members are destroyed in reverse order, so the app declared after the directory is gone before
// the directory is.
struct SettingsScreen : ::testing::Test {
  InTempDir dir;
  std::unique_ptr<ScreensApp> s;

  // The return target is set before the first frame, and that frame builds the widgets. The
  // helpers below read the tree, so they need this call first.
  void open(Options options = {}, AppState back_to = AppState::Intro) {
    s = std::make_unique<ScreensApp>(AppState::Settings, std::move(options));
    s->res<SettingsReturn>().state = back_to;
    s->frame();
  }
  std::string value_text() {
    return s->world().get<engine::Text>(s->first_with<SettingsValuesText>())->text;
  }
  // The order is that of the tree, and tests rely on it: index 1 is the fullscreen label, index 2
  // the vsync label, and the last entry is the notice line.
  std::vector<std::string> texts() { return texts_under(*s, s->first_with<MenuRoot>()); }
  // Reads the file again, so a test sees what was really written and not just what the resource in
  // memory holds.
  Options saved() { return Options::load_from(dir.options_file()); }
};

TEST_F(SettingsScreen, TreeShowsTheOptions) {
  Options o;
  o.fullscreen = true;
  o.frame_limit = 120;
  open(o);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Settings", "Fullscreen: On", "VSync: Off", "-",
                                               "Frame Limit: 120", "+", "Back", ""}));
  // The two small buttons are menu buttons too, so they take the hover colours.
  EXPECT_EQ(s->count_with<MenuButton>(), 5u);
  // Building the screen must not count as a change, otherwise a mere visit would create the
  // options file.
  EXPECT_FALSE(std::filesystem::exists(dir.options_file()));
}

TEST_F(SettingsScreen, EachChangeIsSavedAndShown) {
  open();
  s->click("Fullscreen: Off");
  EXPECT_TRUE(s->res<Options>().fullscreen);
  EXPECT_TRUE(saved().fullscreen);
  EXPECT_EQ(texts()[1], "Fullscreen: On");

  s->click("VSync: Off");
  EXPECT_TRUE(saved().vsync);
  EXPECT_EQ(texts()[2], "VSync: On");

  // From the default 240 one step up gives 250, which has to reach both the file and the label.
  s->click("+");
  EXPECT_EQ(saved().frame_limit, 250u);
  EXPECT_EQ(value_text(), "Frame Limit: 250");

  // The click finds its button by the current label, so this also needs the earlier press to have
  // renamed it to "On".
  s->click("Fullscreen: On");
  EXPECT_FALSE(saved().fullscreen);
  EXPECT_EQ(s->state(), AppState::Settings);
}

// A limit of 1000 from the file is shown as it is and not clamped on loading. "-" takes it to 990,
// still above the ceiling, and "+" then brings it down to 360.
TEST_F(SettingsScreen, FileValueOutsideTheRangeStaysUntilPressed) {
  // This test has a directory of its own, so the result is read back through Options::load() and
  // not through saved(), which asks the fixture's directory for the path.
  InTempDir here;
  testing::write_file(here.options_file(),
                      R"({"fullscreen": false, "vsync": false, "frame_limit": 1000})");
  open(Options::load());
  EXPECT_EQ(value_text(), "Frame Limit: 1000");
  s->click("-");
  EXPECT_EQ(value_text(), "Frame Limit: 990");
  s->click("+");
  EXPECT_EQ(value_text(), "Frame Limit: 360");
  EXPECT_EQ(Options::load().frame_limit, 360u);
}

TEST_F(SettingsScreen, BackWithAToggleInTheSameFrameDoesBoth) {
  open({}, AppState::Game);
  // Both presses are set before a frame runs, so the screen receives them together. Clicking one
  // after the other would run frames between them and miss this case.
  s->set_interaction(button_with(*s, MenuAction::ToggleVsync), Interaction::Pressed);
  s->set_interaction(button_with(*s, MenuAction::Back), Interaction::Pressed);
  s->frame(2);  // the state switches at the start of the next frame
  EXPECT_EQ(s->state(), AppState::Game);
  // Leaving must not drop the save: the toggle reaches the file although the same frame asked for
  // another state.
  EXPECT_TRUE(saved().vsync);
}

TEST_F(SettingsScreen, BackAloneWritesNothing) {
  open({}, AppState::Intro);
  s->click("Back");
  EXPECT_EQ(s->state(), AppState::Intro);
  EXPECT_FALSE(std::filesystem::exists(dir.options_file()));
}

TEST_F(SettingsScreen, LabelsFollowAChangeMadeElsewhere) {
  open();
  // The resource is changed directly, with no button pressed, so the labels have to be derived
  // from the options and not from the click that changed them.
  s->res<Options>().vsync = true;
  s->res<Options>().frame_limit = 75;
  s->frame();
  EXPECT_EQ(texts()[2], "VSync: On");
  EXPECT_EQ(value_text(), "Frame Limit: 75");
  EXPECT_EQ(texts().back(), "");  // the notice line is never relabelled
}

// ---- accounts ----

quorvel::AdminAccountInfo account(std::string name, bool admin, std::uint64_t chars) {
  quorvel::AdminAccountInfo a;
  a.name = std::move(name);
  a.is_admin = admin;
  a.character_count = chars;
  return a;
}

TEST(AccountRowText, AdminAndPlayerForms) {
  EXPECT_EQ(account_row_text(account("alpha", true, 2)), "alpha [ADMIN] (2 ch)");
  EXPECT_EQ(account_row_text(account("beta", false, 0)), "beta (0 ch)");
}

// Only emptiness is tested and nothing is trimmed: three spaces pass as a name, and " bob " goes
// out with its spaces.
TEST(CreateAccountRequest, BothValuesNeededAndSentAsTyped) {
  struct Case {
    std::string name, pass;
    bool sent;
  };
  for (const Case& c :
       {Case{"", "pw", false}, Case{"bob", "", false}, Case{"", "", false}, Case{"bob", "pw", true},
        Case{"   ", "pw", true}, Case{" bob ", " pw ", true}}) {
    const auto req = create_account_request(c.name, c.pass);
    // Stops here on a mismatch. The brackets in the message make empty and blank values visible.
    ASSERT_EQ(req.has_value(), c.sent) << "[" << c.name << "][" << c.pass << "]";
    if (req) {
      EXPECT_EQ(*req, ClientMessage(ClientMessage::AdminCreateAccount{c.name, c.pass}));
    }
  }
}

// The peer is built on the app and declared after it, so it is destroyed first.
struct AccountsScreen : ::testing::Test {
  std::unique_ptr<ScreensApp> s;
  std::unique_ptr<RecordingPeer> peer;

  // The admin flag and the connection must be in place before the first frame. That frame enters
  // the screen, which sends the list request and turns away anyone who is not an admin.
  void open(bool admin = true) {
    s = std::make_unique<ScreensApp>(AppState::Accounts);
    s->res<Session>().is_admin = admin;
    peer = std::make_unique<RecordingPeer>(*s);
    peer->connect();
    s->frame();
  }
  // Plays the part of a server answer: the list is replaced and its revision raised. The rows
  // follow only after frames have run.
  void publish(std::vector<quorvel::AdminAccountInfo> list) {
    AdminAccounts& a = s->res<AdminAccounts>();
    a.accounts = std::move(list);
    ++a.rev;
  }
  std::vector<std::string> list_texts() {
    return texts_under(*s, s->first_with<AccountListRoot>());
  }
  std::size_t list_columns() {
    const auto* c = s->world().get<engine::Children>(s->first_with<AccountListRoot>());
    // A list that has no children component at all counts as zero rows.
    return c ? c->size() : 0;
  }
  // Rows are told apart by the account name stored in the button, since several rows can carry the
  // same "Grant" or "Revoke" label.
  engine::Entity toggle_for(const std::string& name) {
    for (auto [e, t] : s->world().query<engine::Entity, const AcctGrantToggle&>())
      if (t.account_name == name) return e;
    ADD_FAILURE() << "no row button for " << name;
    return {};
  }
};

TEST_F(AccountsScreen, EntrySendsTheListRequestAndBuildsTheForm) {
  open();
  ASSERT_EQ(peer->sent().size(), 1u);
  EXPECT_EQ(peer->sent()[0], ClientMessage(ClientMessage::AdminListAccounts{}));
  EXPECT_EQ(texts_under(*s, s->first_with<MenuRoot>()),
            (std::vector<std::string>{"Manage Accounts", "New account:", "account name", "password",
                                      "Create Account", "Back", ""}));
  EXPECT_EQ(s->field(s->first_with<AcctPassField>()).kind, TextFieldKind::Password);
  EXPECT_EQ(s->field(s->first_with<AcctNameField>()).max_len, 32u);
  EXPECT_EQ(list_columns(), 0u);  // nothing until the server answers
}

TEST_F(AccountsScreen, NonAdminIsSentBackAfterTheRequest) {
  open(false);
  // The first frame already sent the request; the switch to the character list shows after this
  // second one.
  s->frame();
  EXPECT_EQ(s->state(), AppState::Characters);
  ASSERT_FALSE(peer->sent().empty());
  EXPECT_EQ(peer->sent()[0], ClientMessage(ClientMessage::AdminListAccounts{}));
  // Nothing more from this screen (the character list asks for its own list).
  for (std::size_t i = 1; i < peer->sent().size(); ++i)
    EXPECT_EQ(peer->sent()[i], ClientMessage(ClientMessage::ListCharacters{}));
}

TEST_F(AccountsScreen, RowsFollowTheServerList) {
  open();
  publish({account("alpha", true, 2), account("beta", false, 0)});
  s->frame(2);
  EXPECT_EQ(list_texts(),
            (std::vector<std::string>{"alpha [ADMIN] (2 ch)", "Revoke", "beta (0 ch)", "Grant"}));

  // An empty answer is not the same as no answer yet: it builds one placeholder row, where the
  // unanswered screen has none.
  publish({});
  s->frame(2);
  EXPECT_EQ(list_texts(), (std::vector<std::string>{"(no accounts)"}));
  EXPECT_EQ(list_columns(), 1u);
}

TEST_F(AccountsScreen, TwoUpdatesInOneFrameRebuildOnceFromTheLatest) {
  open();
  publish({account("old", false, 1)});
  publish({account("new", false, 3)});
  s->frame(2);
  // One row proves that the rows of the first list were neither kept nor added to.
  EXPECT_EQ(list_columns(), 1u);
  EXPECT_EQ(list_texts(), (std::vector<std::string>{"new (3 ch)", "Grant"}));
}

TEST_F(AccountsScreen, GrantAndRevokeAskForTheNegatedFlag) {
  open();
  publish({account("alpha", true, 2), account("beta", false, 0)});
  s->frame(2);
  s->click(toggle_for("beta"));
  s->click(toggle_for("alpha"));
  // The list request sent on entry comes first, so two clicks make three messages.
  ASSERT_EQ(peer->sent().size(), 3u);
  EXPECT_EQ(peer->sent()[1], ClientMessage(ClientMessage::AdminSetAdmin{"beta", true}));
  EXPECT_EQ(peer->sent()[2], ClientMessage(ClientMessage::AdminSetAdmin{"alpha", false}));
  // Nothing changes locally until the server sends a new list.
  EXPECT_EQ(list_texts()[1], "Revoke");
}

TEST_F(AccountsScreen, CreateAccountChecksTheForm) {
  open();
  s->type_into(s->first_with<AcctNameField>(), "carol");
  s->click("Create Account");
  EXPECT_EQ(s->res<Session>().notice, "Name and password required.");
  // Still just the request from entry: the refused form sent nothing.
  EXPECT_EQ(peer->sent().size(), 1u);

  s->type_into(s->first_with<AcctPassField>(), "secret");
  s->click("Create Account");
  ASSERT_EQ(peer->sent().size(), 2u);
  EXPECT_EQ(peer->sent()[1], ClientMessage(ClientMessage::AdminCreateAccount{"carol", "secret"}));
  // The fields keep their values.
  EXPECT_EQ(s->field(s->first_with<AcctNameField>()).value, "carol");
}

TEST_F(AccountsScreen, BackLeadsToTheCharacterList) {
  open();
  s->click("Back");
  EXPECT_EQ(s->state(), AppState::Characters);
}

TEST(AccountsRevisit, NoRowsUntilTheNewAnswerWhenNothingChanged) {
  ScreensApp s{AppState::Accounts};
  s.res<Session>().is_admin = true;
  AdminAccounts& a = s.res<AdminAccounts>();
  a.accounts = {account("alpha", true, 1)};
  a.rev = 1;
  s.frame(2);
  ASSERT_EQ(s.count_with<AcctGrantToggle>(), 1u);

  // Leaves and returns by setting the state directly. No peer is attached here, so no server
  // answer can arrive in between.
  s.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Characters);
  s.frame();
  s.world().resource_mut<engine::NextState<AppState>>()->set(AppState::Accounts);
  s.frame(2);
  // The old list is still stored with revision 1, but rows already built from that revision are
  // not built again on a new visit.
  EXPECT_EQ(s.count_with<AcctGrantToggle>(), 0u);

  // Raising the revision alone is enough: the same list counts as a new answer and its row
  // returns.
  s.res<AdminAccounts>().rev = 2;
  s.frame(2);
  EXPECT_EQ(s.count_with<AcctGrantToggle>(), 1u);
}

}  // namespace
}  // namespace client
