// Automatic connect and log-in: the switches' parsing, the log-in sequence against a small fake
// server, and the world-entry switches.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/dev/auto_login.hpp"
#include "client/dev/dev.hpp"
#include "client/dev/profiler.hpp"
#include "engine/app/app.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"

namespace client {
namespace {

using quorvel::ClientMessage;

TEST(AutoLoginSwitch, ParsesAccountPasswordAndACharacterThatMayHoldColons) {
  // The first two colons split the text and everything after them is the character name. The
  // account must not be empty and a first colon is required, but the password may be empty. A
  // missing character and an empty one give the same result.
  const struct {
    const char* value;
    std::optional<Credentials> want;
  } cases[] = {
      {"ada:pw", Credentials{"ada", "pw", ""}},
      {"ada:pw:Iris", Credentials{"ada", "pw", "Iris"}},
      {"ada:pw:Iris:the:Second", Credentials{"ada", "pw", "Iris:the:Second"}},
      {"ada:", Credentials{"ada", "", ""}},
      {"ada::Iris", Credentials{"ada", "", "Iris"}},
      {"ada:pw:", Credentials{"ada", "pw", ""}},
      {" ada : pw ", Credentials{" ada ", " pw ", ""}},  // nothing is trimmed
      {"ada", std::nullopt},
      {":pw:Iris", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_autologin(c.value), c.want) << c.value;
}

TEST(AutoLoginSwitch, AddressDefaultsOnlyWhenUnset) {
  // An empty variable is still a set one, so it must not bring back the default address.
  const struct {
    std::optional<std::string> addr;
    const char* want;
  } cases[] = {
      {std::nullopt, "127.0.0.1:25000"},
      {"", ""},  // set, though empty
      {"example.test:4000", "example.test:4000"},
      {" 10.1.2.3 ", " 10.1.2.3 "},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv env;
    env.set("QUORVEL_ADDR", c.addr);
    env.set("QUORVEL_AUTOLOGIN", "ada:pw");
    EXPECT_EQ(autologin_from_env().addr, c.want) << c.addr.value_or("(unset)");
  }
}

TEST(AutoLoginSwitch, LookTakesTrimmedPairsAndColoursOfExactlyThreeNumbers) {
  // Pieces are split at ";" and then at the first "=", which is why "beard=a=b" gives "a=b".
  // Unreadable numbers in a colour are skipped before counting: "0.5, x ,0.25 , 1" leaves three
  // and is used, while "0.5,0.5" leaves two and the colour stays white. Keys are case-sensitive,
  // unknown ones are ignored and the last of a repeated key wins.
  const struct {
    const char* value;
    quorvel::CharLook want;
  } cases[] = {
      {"", {"", "", "", "", {1, 1, 1}, {1, 1, 1}}},
      {" body = f ; hair= hair_long ;brows=b1;beard =  ; skin = 0.5, x ,0.25 , 1 ; odd piece",
       {"f", "hair_long", "b1", "", {0.5f, 0.25f, 1}, {1, 1, 1}}},
      {"skin=0.5,0.5", {"", "", "", "", {1, 1, 1}, {1, 1, 1}}},
      {"hair_color=0.1,0.2,0.3;hair_color=0.4,0.5,0.6",
       {"", "", "", "", {1, 1, 1}, {0.4f, 0.5f, 0.6f}}},
      {"Body=f;SKIN=0,0,0;eyes=blue", {"", "", "", "", {1, 1, 1}, {1, 1, 1}}},
      {"beard=a=b", {"", "", "", "a=b", {1, 1, 1}, {1, 1, 1}}},
  };
  for (const auto& c : cases) {
    AutoLogin login;
    apply_autolook(c.value, login);
    EXPECT_EQ(autologin_look(login), c.want) << c.value;
  }
}

// A fake server that answers as the real one would, and a dispatcher that moves the state as the
// client's does.
struct FakeServer {
  // The only lasting server data; the session's list is a copy that list() rebuilds from here.
  std::map<std::string, std::vector<std::string>> accounts;  // account -> character names
  std::uint32_t max_characters = 3;

  std::vector<ClientMessage> sent;
  // Must be set before list() or a character creation runs, since both dereference it unchecked.
  std::optional<std::string> logged_in;
  AppState state = AppState::Intro;
  bool connected = true;
  Session session;
  AutoLogin login;

  void list() {
    session.characters.clear();
    // The lookup by [] adds an account that is not there, so a log-in to an unknown name gives an
    // empty list and no failure.
    for (const std::string& name : accounts[*logged_in]) {
      quorvel::CharacterSummary row;
      row.name = name;
      session.characters.push_back(row);
    }
    session.max_characters = max_characters;
  }

  void answer(const ClientMessage& m) {
    if (const auto* a = std::get_if<ClientMessage::CreateAccount>(&m.value)) {
      // No state change follows a refusal. The log-in sent right behind it is what gets an
      // existing account in.
      if (accounts.contains(a->account_name)) return;  // refused: the account exists
      // The bare lookup is what creates the account, with no characters.
      accounts[a->account_name];
      logged_in = a->account_name;
      list();
      if (state == AppState::Login) state = AppState::Characters;
    } else if (const auto* l = std::get_if<ClientMessage::Login>(&m.value)) {
      logged_in = l->account_name;
      list();
      // For a new account the creation has already moved the state to Characters, so the log-in
      // that follows just refreshes the list.
      if (state == AppState::Login) state = AppState::Characters;
    } else if (const auto* c = std::get_if<ClientMessage::CreateCharacter>(&m.value)) {
      auto& names = accounts[*logged_in];
      // A full list drops the request without an answer, leaving the sequence on the character
      // screen.
      if (names.size() >= max_characters) return;
      names.push_back(c->character_name);
      list();
    } else if (std::holds_alternative<ClientMessage::SelectCharacter>(m.value)) {
      if (state == AppState::Characters) state = AppState::Game;
    }
  }

  // One frame: the sequence, the requested state, then the server's answers.
  void frame() {
    // Messages are gathered first and answered after login_sequence() returns. Answering inside
    // the callback would change the session while the sequence is still reading it.
    std::vector<ClientMessage> now;
    const LoginFrame f =
        login_sequence(state, connected, login, session, [&](const ClientMessage& m) {
          // Returning false tells the sequence that the message did not leave, so it may try again
          // in a later frame.
          if (!connected) return false;
          now.push_back(m);
          return true;
        });
    // Applied before the answers, because answer() decides by the current state.
    if (f.next) state = *f.next;
    for (const ClientMessage& m : now) {
      sent.push_back(m);
      answer(m);
    }
  }

  // The requests that left, as short texts.
  std::vector<std::string> road() const {
    // A message holds one alternative of the variant, so at most one of the tests below matches.
    // Other kinds would leave no trace in the result.
    std::vector<std::string> out;
    for (const ClientMessage& m : sent) {
      if (const auto* a = std::get_if<ClientMessage::CreateAccount>(&m.value))
        out.push_back("CreateAccount " + a->account_name + " " + a->password);
      if (const auto* l = std::get_if<ClientMessage::Login>(&m.value))
        out.push_back("Login " + l->account_name + " " + l->password);
      if (const auto* c = std::get_if<ClientMessage::CreateCharacter>(&m.value))
        out.push_back("CreateCharacter " + c->character_name + " " + c->class_name);
      if (const auto* s = std::get_if<ClientMessage::SelectCharacter>(&m.value))
        out.push_back("SelectCharacter " + s->character_name);
    }
    return out;
  }
};

using Road = std::vector<std::string>;

TEST(AutoLoginSequence, WalksFromTheIntroIntoTheWorld) {
  // Both account requests go out in every case, because the sequence cannot know whether the
  // account exists. Without a name it takes the first character on the list, or creates "Prof" if
  // the list is empty. A created character is added at the end, so after Bob it has index 1. With
  // three characters already there and a limit of three, a missing one is not requested.
  const struct {
    const char* label;
    const char* credentials;
    std::map<std::string, std::vector<std::string>> accounts;
    Road want;
    AppState ends_in;
    std::ptrdiff_t selected;
  } cases[] = {
      {"existing account and character",
       "ada:pw:Iris",
       {{"ada", {"Bob", "Iris"}}},
       {"CreateAccount ada pw", "Login ada pw", "SelectCharacter Iris"},
       AppState::Game,
       1},
      {"new account, no name: a Prof is made, then chosen",
       "ada:pw",
       {},
       {"CreateAccount ada pw", "Login ada pw", "CreateCharacter Prof Warrior",
        "SelectCharacter Prof"},
       AppState::Game,
       0},
      {"missing character created",
       "ada:pw:Nim:Two",
       {{"ada", {"Bob"}}},
       {"CreateAccount ada pw", "Login ada pw", "CreateCharacter Nim:Two Warrior",
        "SelectCharacter Nim:Two"},
       AppState::Game,
       1},
      {"no name: the first on the list",
       "ada:pw",
       {{"ada", {"Bob", "Iris"}}},
       {"CreateAccount ada pw", "Login ada pw", "SelectCharacter Bob"},
       AppState::Game,
       0},
      {"a name twice: the first of them",
       "ada:pw:Iris",
       {{"ada", {"Bob", "Iris", "Iris"}}},
       {"CreateAccount ada pw", "Login ada pw", "SelectCharacter Iris"},
       AppState::Game,
       1},
      {"character list full",
       "ada:pw:Nim",
       {{"ada", {"A", "B", "C"}}},
       {"CreateAccount ada pw", "Login ada pw"},
       AppState::Characters,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeServer s;
    s.accounts = c.accounts;
    s.login.credentials = parse_autologin(c.credentials);
    // More frames than the walk needs: two reach the log-in screen and the third sends. The spare
    // ones would show up any request sent twice.
    for (int i = 0; i < 20; ++i) s.frame();
    EXPECT_EQ(s.road(), c.want);
    EXPECT_EQ(s.state, c.ends_in);
    // FakeServer writes neither the selection nor the account name, so these two values come from
    // login_sequence() itself.
    EXPECT_EQ(s.session.selected, c.selected);
    EXPECT_EQ(s.session.account, "ada");
  }
}

TEST(AutoLoginSequence, OneScreenAFrameAndNothingSentBeforeTheConnectionIsUp) {
  FakeServer s;
  s.login.credentials = Credentials{"ada", "pw", ""};
  // The step from the intro to the join screen needs no connection; the step after it does.
  s.connected = false;
  s.frame();
  EXPECT_EQ(s.state, AppState::JoinServer);
  s.frame();
  s.frame();
  EXPECT_EQ(s.state, AppState::JoinServer) << "waits for the connection";
  s.connected = true;
  // The connection is seen in this frame, but it buys just the change of screen. The requests
  // follow a frame later.
  s.frame();
  EXPECT_EQ(s.state, AppState::Login);
  EXPECT_TRUE(s.sent.empty()) << "the login screen is reached a frame before anything is sent";
  s.frame();
  EXPECT_EQ(s.road(), (Road{"CreateAccount ada pw", "Login ada pw"}))
      << "both leave in one frame, the account first";
}

TEST(AutoLoginSequence, ARefusedSendIsTriedAgainAndEveryRequestLeavesOnce) {
  AutoLogin login;
  login.credentials = Credentials{"ada", "pw", "Iris"};
  Session session;
  // Leaves room for one more character, since a full list would hold the creation back.
  session.max_characters = 3;
  std::vector<ClientMessage> taken;
  bool accept = false;
  // Stands in for a connection that can be switched between refusing and taking messages; refused
  // ones are not recorded.
  const SendFn send = [&](const ClientMessage& m) {
    if (accept) taken.push_back(m);
    return accept;
  };
  login_sequence(AppState::Login, true, login, session, send);
  EXPECT_FALSE(login.create_account_sent);
  EXPECT_FALSE(login.login_sent) << "the log-in waits for the account request";
  accept = true;
  // Both requests leave in this one call: once the account request is taken, the log-in need not
  // wait for another frame.
  login_sequence(AppState::Login, true, login, session, send);
  EXPECT_TRUE(login.create_account_sent && login.login_sent);
  // The list stays empty, as if the server were slow to answer, and the creation must still go out
  // just once.
  for (int i = 0; i < 3; ++i) login_sequence(AppState::Characters, true, login, session, send);
  ASSERT_EQ(taken.size(), 3u) << "account, log-in and one creation; never twice";
  EXPECT_TRUE(std::holds_alternative<ClientMessage::CreateCharacter>(taken[2].value));

  // A log-out and a new log-in in the same run start nothing again.
  session.characters.push_back(quorvel::CharacterSummary{"Iris", "Warrior", 1, {}, {}});
  // Iris is now on the list, so this call sends the selection, the fourth message. The three calls
  // after it walk through the screens again and must add nothing.
  login_sequence(AppState::Characters, true, login, session, send);
  login_sequence(AppState::Intro, true, login, session, send);
  login_sequence(AppState::Login, true, login, session, send);
  login_sequence(AppState::Characters, true, login, session, send);
  EXPECT_EQ(taken.size(), 4u);
}

TEST(AutoLoginSequence, WithoutCredentialsNothingHappens) {
  AutoLogin login;
  Session session;
  bool sent = false;
  // The connection is up in all four states, so the missing credentials are the one thing holding
  // the sequence back.
  for (AppState s :
       {AppState::Intro, AppState::JoinServer, AppState::Login, AppState::Characters}) {
    const LoginFrame f = login_sequence(s, true, login, session, [&](const ClientMessage&) {
      sent = true;
      return true;
    });
    EXPECT_FALSE(f.next);
  }
  EXPECT_FALSE(sent);
}

// auto_connect in an app whose network client never reaches a server.
struct ConnectApp {
  engine::App app;
  explicit ConnectApp(AutoLogin login, bool already_connecting) {
    NetClient net;
    // Claims that a worker has started but drops its job, so the attempt stays pending and no
    // network is touched.
    net.spawn_worker = [](std::function<void()>) { return true; };  // never answers
    net.connecting = already_connecting;
    app.insert_resource(std::move(net));
    app.insert_resource(std::move(login));
    // A startup system, so the first update() of the app is what runs it.
    app.add_systems(engine::Startup, engine::system(auto_connect));
  }
  const NetClient& net() { return *app.world().resource<NetClient>(); }
};

TEST(AutoConnect, ConnectsOnceAtStartWhenOnAndIdle) {
  AutoLogin on;
  on.addr = "192.0.2.7:4100";
  on.credentials = Credentials{"ada", "pw", ""};
  // The second case has no credentials, which is what turns the switch off. In the third an
  // attempt is already under way and must not be replaced by a new one.
  const struct {
    const char* label;
    AutoLogin login;
    bool already_connecting;
    bool connects;
  } cases[] = {
      {"on and idle", on, false, true},
      {"off", AutoLogin{}, false, false},
      {"a connection pending", on, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::LogCapture log;
    ConnectApp a(c.login, c.already_connecting);
    a.app.update();
    // The start time is the visible sign of a new attempt, because the worker reports nothing
    // back.
    EXPECT_EQ(a.net().connect_started.has_value(), c.connects);
    EXPECT_EQ(log.with("[dev] auto-connecting to 192.0.2.7:4100").size(), c.connects ? 1u : 0u);
  }
}

TEST(AutoConnect, ItsProbeSpanReachesTheSystemTiming) {
  auto layer = std::make_shared<SysTimeLayer>();
  engine::log::add_layer(layer);
  // Throws away times gathered before this test, so the single run counted below belongs to the
  // update that follows.
  take_system_times();
  // Automatic log-in is off here, so the span must be recorded even when the system has nothing to
  // connect.
  ConnectApp a(AutoLogin{}, false);
  a.app.update();
  // Removed before the checks, since a failing ASSERT returns at once and would leave the layer
  // registered for later tests.
  engine::log::remove_layer(layer.get());
  const auto times = take_system_times();
  ASSERT_TRUE(times.contains("probe_span"));
  EXPECT_EQ(times.at("probe_span").runs, 1u);
}

TEST(WorldEntrySwitches, OpenWindowsAndSelectTheTuningTab) {
  // An entry holds the tuning switch first and the list of windows second. Words in the list are
  // trimmed but must match in case; unknown ones are skipped. "chest" finds its tab in lower case,
  // yet "mainhand" does not and "MainHand" does, so the lookup does not ignore case throughout.
  // The tuning window opens even when no tab matches. done becomes true once either switch is
  // given, even if nothing opened.
  const struct {
    const char* label;
    WorldEntry entry;
    HudFlags want;
    std::optional<quorvel::EquipSlot> tab;
    bool done;
  } cases[] = {
      {"nothing", {}, {}, std::nullopt, false},
      {"words with blanks",
       {std::nullopt, " inventory , player"},
       [] {
         HudFlags f;
         f.inventory_open = f.player_open = true;
         return f;
       }(),
       std::nullopt,
       true},
      {"capitals and unknown words open nothing",
       {std::nullopt, "ADMIN,bag,,"},
       {},
       std::nullopt,
       true},
      {"admin",
       {std::nullopt, "admin"},
       [] {
         HudFlags f;
         f.admin_open = true;
         return f;
       }(),
       std::nullopt,
       true},
      {"chest in lower case",
       {"chest", std::nullopt},
       [] {
         HudFlags f;
         f.tune_open = true;
         return f;
       }(),
       quorvel::EquipSlot::Chest,
       true},
      {"mainhand opens the window on no tab",
       {"mainhand", std::nullopt},
       [] {
         HudFlags f;
         f.tune_open = true;
         return f;
       }(),
       std::nullopt,
       true},
      {"MainHand",
       {"MainHand", std::nullopt},
       [] {
         HudFlags f;
         f.tune_open = true;
         return f;
       }(),
       quorvel::EquipSlot::MainHand,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HudFlags flags;
    CharView view;
    const WorldEntryResult r = apply_world_entry(c.entry, flags, view);
    EXPECT_EQ(flags, c.want);
    EXPECT_EQ(r.armor_tab, c.tab);
    EXPECT_EQ(r.done, c.done);
    // This works because flags starts from its defaults, so any difference must come from the
    // call.
    EXPECT_EQ(r.flags_changed, !(flags == HudFlags{}));
    EXPECT_FALSE(view.active);
  }
}

// auto_login_system in an app, with the environment's switches, in or out of the world.
struct EntryApp {
  engine::App app;
  EntryApp() {
    app.init_state<AppState>(AppState::Intro);
    app.init_resource<NetClient>().init_resource<Session>().init_resource<HudFlags>();
    app.init_resource<CharView>().init_resource<AutoLogin>().init_resource<TuneState>();
    app.add_systems(engine::Update, engine::system(auto_login_system));
  }
  CharView& view() { return *app.world().resource_mut<CharView>(); }
  HudFlags& flags() { return *app.world().resource_mut<HudFlags>(); }
  // Requests the state and runs one frame. The tests run another frame before they look at the
  // results, so they do not depend on the system acting in the very frame of the change.
  void go(AppState s) {
    app.world().resource_mut<engine::NextState<AppState>>()->set(s);
    app.update();
  }
};

TEST(WorldEntrySwitches, TheTuneSwitchSelectsTheArmourTabOnEntry) {
  testing::ScopedEnv env;
  env.set("QUORVEL_TUNE", "feet");
  // Cleared explicitly, so a value in the developer's own shell cannot open further windows.
  env.set("QUORVEL_OPEN", std::nullopt);
  EntryApp a;
  a.app.update();
  // The switch waits for the world; in the intro no tab may be chosen yet.
  EXPECT_FALSE(a.app.world().resource<TuneState>()->tab);
  a.go(AppState::Game);
  a.app.update();
  EXPECT_TRUE(a.flags().tune_open);
  EXPECT_EQ(a.app.world().resource<TuneState>()->tab,
            TuneTab{TuneTab::Armor{quorvel::EquipSlot::Feet}});
}

TEST(WorldEntrySwitches, ViewSwitchesAloneActEveryFrameInTheWorld) {
  testing::ScopedEnv env;
  env.set("QUORVEL_TUNE", std::nullopt);
  env.set("QUORVEL_OPEN", std::nullopt);
  // An empty value turns these two switches on: being set is what counts, not the content.
  env.set("QUORVEL_CHARVIEW", "");
  env.set("QUORVEL_TPOSE", "");
  EntryApp a;
  a.app.update();
  EXPECT_FALSE(a.view().active) << "nothing before the world";
  a.go(AppState::Game);
  a.app.update();
  EXPECT_TRUE(a.view().active && a.view().tpose);
  // Plays the part of a player leaving the view. With no window switch set, the next frame must
  // bring both back.
  a.view().active = a.view().tpose = false;
  a.app.update();
  EXPECT_TRUE(a.view().active && a.view().tpose) << "entered again after the player left it";
}

TEST(WorldEntrySwitches, WithWindowsToOpenTheyActOnceARun) {
  testing::ScopedEnv env;
  env.set("QUORVEL_TUNE", std::nullopt);
  // This window switch is what changes the rule for the pose below from every frame to once a run.
  env.set("QUORVEL_OPEN", "inventory");
  env.set("QUORVEL_CHARVIEW", std::nullopt);
  env.set("QUORVEL_TPOSE", "");
  EntryApp a;
  a.go(AppState::Game);
  a.app.update();
  EXPECT_TRUE(a.flags().inventory_open);
  EXPECT_TRUE(a.view().tpose);
  // Both are undone by hand before leaving the world, so anything that is on after the second
  // entry was switched on again by the system.
  a.flags().inventory_open = false;
  a.view().tpose = false;
  a.go(AppState::Characters);
  a.go(AppState::Game);
  a.app.update();
  EXPECT_FALSE(a.flags().inventory_open) << "a later entry opens nothing again";
  EXPECT_FALSE(a.view().tpose);
}

}  // namespace
}  // namespace client
