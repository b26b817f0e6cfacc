/*
 * Drives the dispatcher frame by frame: a test queues server messages in net.inbox, calls frame
 * with a state and looks at the resources, the wanted next state, the effects and the bytes sent.
 * The state given to frame holds for the whole batch, and a wanted change is only reported in
 * next. A pending net.error goes first and leaves the inbox for the following frame. Chat runs
 * through two lists: chat_log is what a full snapshot rebuilds, and chat_extras holds the lines a
 * snapshot does not bring, so that they survive it. Everything from the server is cut to its
 * bounds on arrival.
 */
#include <gtest/gtest.h>

#include <thread>

#include "client/core/bounds.hpp"
#include "client/core/dispatch.hpp"
#include "client/core/outside_data.hpp"
#include "quorvel/testsupport/mirror.hpp"
#include "support/dispatch_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/loopback_peer.hpp"

namespace client {
namespace {

using namespace std::chrono_literals;
using quorvel::ClientMessage;
using quorvel::ServerMessage;
using SM = quorvel::ServerMessage;
using testing::LoopbackPeer;

using Fixture = testing::DispatchFixture;

// The rows compare whole summaries, so each value here has to pass the bounds unchanged. The body
// "m" is also what an unknown body is replaced with, as the snapshot case further down shows.
quorvel::CharacterSummary hero(std::string name) {
  quorvel::CharacterSummary c;
  c.name = std::move(name);
  c.class_name = "Warrior";
  c.level = 3;
  c.look.body = "m";
  return c;
}

// The time decides where a line lands when a snapshot's chat and the extras are merged.
quorvel::ChatEntry line(std::string sender, std::string text, std::int64_t time) {
  return quorvel::ChatEntry{std::move(sender), std::move(text), time};
}

// One filled slot and one empty one, so that comparing two bags also shows that an empty slot
// keeps its place and is not dropped.
quorvel::Inventory bag(std::string item) {
  quorvel::Inventory inv;
  inv.slots.push_back(quorvel::ItemStack{std::move(item), 2, 10, "Food"});
  inv.slots.push_back(std::nullopt);
  return inv;
}

// One reply and all it may change. The defaults stand for "nothing happens", and the loop checks
// them as strictly as the given values, so a row that leaves a field out claims that the reply
// does not touch that part.
struct Row {
  const char* name;
  AppState state;
  ServerMessage message;
  // The state asked for; nullopt means that the dispatcher asks for no change.
  std::optional<AppState> next{};
  std::optional<std::string> notice{};       // nullopt: the notice stays "before"
  std::optional<std::string> system_line{};  // a "[SERVER]" line in both chat lists
  std::optional<ClientMessage> request{};    // what reaches the server
  // Compared as a whole list: an empty one means that the reply must cause no effect.
  std::vector<FxEvent> fx{};
  // The default does nothing, so the loop can call it without asking whether a row has one.
  std::function<void(const Fixture&)> check = [](const Fixture&) {};
};

// Runs each row through a fresh fixture and peer. Replies that act differently by state have a row
// for each way, such as LoginOk in Login and in Characters.
TEST(Dispatcher, AppliesEveryReply) {
  const quorvel::Vec2 a{1.5f, 2.5f}, b{3.0f, -4.0f};
  quorvel::Stats stats;
  stats.strength = 7;
  stats.dice = {{1, 6}};
  quorvel::WorldSnapshot snap;
  // A partial snapshot: its chat must stay inside the snapshot and must not replace the chat log.
  snap.full = false;
  snap.houses_rev = 1;
  snap.depleted_nodes = {{38, 222, 1.0f}, {43, 224, 2.0f}};  // two trees
  snap.chat_log = {line("x", "kept in the snapshot", 5)};

  const Row rows[] = {
      {"ConnectOk, same version",
       AppState::JoinServer,
       SM::ConnectOk{"0.19.0", true},
       {},
       "Connected.",
       {},
       {},
       {},
       [](const Fixture& f) { EXPECT_TRUE(f.session.account_creation_open); }},
      {"ConnectFail", AppState::JoinServer, SM::ConnectFail{"full"}, {}, "full"},
      {"LoginOk in Login",
       AppState::Login,
       SM::LoginOk{{hero("a")}, true, 4},
       AppState::Characters,
       "",
       {},
       {},
       {},
       [](const Fixture& f) {
         EXPECT_EQ(f.session.characters, std::vector{hero("a")});
         EXPECT_TRUE(f.session.is_admin);
         EXPECT_EQ(f.session.max_characters, 4u);
         // Screens can tell by the revision that the list was replaced. Each row has a new
         // fixture, so 1 is the value after a single reply.
         EXPECT_EQ(f.session.characters_rev, 1u);
       }},
      {"LoginOk late, in Characters",
       AppState::Characters,
       SM::LoginOk{{hero("b")}, false, 2},
       {},
       "",
       {},
       {},
       {},
       [](const Fixture& f) {
         // A late reply still brings the newer list, but it moves nobody: the change to Characters
         // is tied to being in Login.
         EXPECT_EQ(f.session.characters, std::vector{hero("b")});
         EXPECT_EQ(f.session.characters_rev, 1u);
       }},
      {"LoginFail", AppState::Login, SM::LoginFail{"bad password"}, {}, "bad password"},
      {"CreateAccountOk",
       AppState::Login,
       SM::CreateAccountOk{{}, false, 3},
       AppState::Characters,
       "",
       {},
       {},
       {},
       [](const Fixture& f) {
         EXPECT_EQ(f.session.max_characters, 3u);
         EXPECT_EQ(f.session.characters_rev, 1u);
       }},
      {"CreateAccountFail", AppState::Login, SM::CreateAccountFail{"taken"}, {}, "taken"},
      {"AdminStatus true",
       AppState::Characters,
       SM::AdminStatus{true},
       {},
       {},
       {},
       {},
       {},
       [](const Fixture& f) {
         // The loop opens the admin window before the frame, so this also shows that a grant does
         // not close it.
         EXPECT_TRUE(f.session.is_admin);
         EXPECT_TRUE(f.hud.admin_open) << "granting leaves the window as it was";
       }},
      {"AdminStatus false",
       AppState::Game,
       SM::AdminStatus{false},
       {},
       {},
       {},
       {},
       {},
       [](const Fixture& f) {
         EXPECT_FALSE(f.session.is_admin);
         // Losing the rights has to close the window as well, or an account without them would
         // keep the admin view open.
         EXPECT_FALSE(f.hud.admin_open);
       }},
      {"PasswordChangeOk",
       AppState::Game,
       SM::PasswordChangeOk{},
       {},
       "Password changed.",
       "Password changed.",
       {},
       {},
       [](const Fixture& f) { EXPECT_FALSE(f.hud.pw_change_open); }},
      {"PasswordChangeFail",
       AppState::Game,
       SM::PasswordChangeFail{"too short"},
       {},
       "too short",
       "too short"},
      {"PasswordChangeFail outside the world: notice only",
       AppState::Characters,
       SM::PasswordChangeFail{"too short"},
       {},
       "too short",
       {},
       {},
       {},
       [](const Fixture& f) { EXPECT_TRUE(f.chat_log.entries.empty()); }},
      {"AdminAccounts",
       AppState::Accounts,
       SM::AdminAccounts{{{"ana", true, 2}}},
       {},
       {},
       {},
       {},
       {},
       [](const Fixture& f) {
         // The size is asserted first because the next line reads element 0, which must not happen
         // on an empty list.
         ASSERT_EQ(f.admin_accounts.accounts.size(), 1u);
         EXPECT_EQ(f.admin_accounts.accounts[0].name, "ana");
         EXPECT_EQ(f.admin_accounts.rev, 1u);
       }},
      {"AdminActionFail",
       AppState::Accounts,
       SM::AdminActionFail{"denied"},
       {},
       "denied",
       {},
       {},
       {},
       [](const Fixture& f) {
         EXPECT_TRUE(f.chat_log.entries.empty()) << "no chat line waits for the next stay";
       }},
      {"CharacterList",
       AppState::Characters,
       SM::CharacterList{{hero("c")}, 5, {"Rogue", "Priest"}},
       {},
       {},
       {},
       {},
       {},
       [](const Fixture& f) {
         // Unlike LoginOk this reply carries the unlocked classes and no admin flag, and it asks
         // for no state change.
         EXPECT_EQ(f.session.characters, std::vector{hero("c")});
         EXPECT_EQ(f.session.max_characters, 5u);
         EXPECT_EQ(f.session.unlocked_classes, (std::vector<std::string>{"Rogue", "Priest"}));
         EXPECT_EQ(f.session.characters_rev, 1u);
       }},
      {"CreateCharacterOk",
       AppState::CreateCharacter,
       SM::CreateCharacterOk{},
       AppState::Characters,
       "",
       {},
       ClientMessage::ListCharacters{}},
      {"CreateCharacterOk elsewhere",
       AppState::Characters,
       SM::CreateCharacterOk{},
       {},
       "",
       {},
       ClientMessage::ListCharacters{}},
      {"CreateCharacterFail",
       AppState::CreateCharacter,
       SM::CreateCharacterFail{"name taken"},
       {},
       "name taken"},
      {"SelectCharacterOk", AppState::Characters, SM::SelectCharacterOk{}, AppState::Game},
      {"SelectCharacterOk elsewhere", AppState::Login, SM::SelectCharacterOk{}, {}},
      {"SelectCharacterFail",
       AppState::Characters,
       SM::SelectCharacterFail{"banned"},
       {},
       "banned"},
      {"DeleteCharacterOk", AppState::Characters, SM::DeleteCharacterOk{}, {}, "Character deleted"},
      {"DeleteCharacterFail", AppState::Characters, SM::DeleteCharacterFail{"no"}, {}, "no"},
      {"WorldState",
       AppState::Game,
       SM::WorldState{snap},
       {},
       {},
       {},
       {},
       {},
       [](const Fixture& f) {
         EXPECT_TRUE(f.world.received);
         EXPECT_EQ(f.world.rev, 1u);
         EXPECT_EQ(f.world.snapshot.chat_log.size(), 1u) << "a partial snapshot keeps its chat";
         EXPECT_TRUE(f.chat_log.entries.empty());
         // The tile set is built from the first two numbers of each node; the third is not part of
         // it.
         EXPECT_EQ(f.depleted.tiles, (std::set<Tile>{{38, 222}, {43, 224}}));
       }},
      {"Chat",
       AppState::Game,
       SM::Chat{"bob", "hi", 1700000000, false},
       {},
       {},
       {},
       {},
       {},
       [](const Fixture& f) {
         EXPECT_EQ(f.chat_log.entries, std::vector{line("bob", "hi", 1700000000)});
         // An ordinary line stays out of the extras. Only chat_log gets it, so a full snapshot
         // that does not carry the line drops it.
         EXPECT_TRUE(f.chat_extras.entries.empty());
       }},
      {"Chat, private",
       AppState::Game,
       SM::Chat{"bob", "psst", 17, true},
       {},
       {},
       {},
       {},
       {},
       [](const Fixture& f) {
         EXPECT_EQ(f.chat_log.entries, std::vector{line("bob", "psst", 17)});
         // A private line goes into both lists. Kept in the extras, it can be merged back in when
         // a full snapshot rebuilds the chat log.
         EXPECT_EQ(f.chat_extras.entries, std::vector{line("bob", "psst", 17)});
       }},
      {"Attack",
       AppState::Game,
       SM::Attack{quorvel::TargetType::Mob, "12", quorvel::TargetType::Player, "ana:hero", 35,
                  "sword", a, b},
       {},
       {},
       {},
       {},
       {FxEvent{FxEvent::Attack{quorvel::TargetType::Mob, "12", quorvel::TargetType::Player, a, b,
                                35}}}},
      {"Heal",
       AppState::Game,
       SM::Heal{quorvel::TargetType::Player, "x", 12, a},
       {},
       {},
       {},
       {},
       {FxEvent{FxEvent::Heal{12, a}}}},
      {"Xp", AppState::Game, SM::Xp{7, b}, {}, {}, {}, {}, {FxEvent{FxEvent::Xp{7, b}}}},
      {"PlayerData",
       AppState::Game,
       SM::PlayerData{bag("Bread"), {{"MainHand", "Iron Sword"}}, stats, 12345},
       {},
       {},
       {},
       {},
       {},
       [stats](const Fixture& f) {
         EXPECT_TRUE(f.player.received);
         // The whole bag is compared, the empty second slot included.
         EXPECT_EQ(f.player.inventory, bag("Bread"));
         EXPECT_EQ(f.player.equipment.at("MainHand"), "Iron Sword");
         EXPECT_EQ(f.player.stats, stats);
         EXPECT_EQ(f.player.coins, 12345);
       }},
      {"BuyItemFail", AppState::Game, SM::BuyItemFail{"too poor"}, {}, {}, "too poor"},
      {"GatherStart",
       AppState::Game,
       SM::GatherStart{5, -2, 3.0f},
       {},
       {},
       {},
       {},
       {},
       [](const Fixture& f) {
         // The start is the client's own frame time; the server sends the tile and the duration
         // but no start time.
         EXPECT_EQ(f.gather.started, f.now);
         EXPECT_EQ(f.gather.tx, 5);
         EXPECT_EQ(f.gather.ty, -2);
         EXPECT_EQ(f.gather.duration_secs, 3.0f);
       }},
      {"PlaceHouseFail", AppState::Game, SM::PlaceHouseFail{"blocked"}, {}, {}, "blocked"},
      {"DemolishHouseFail",
       AppState::Game,
       SM::DemolishHouseFail{"not yours"},
       {},
       {},
       "not yours"},
      {"GatherEnd",
       AppState::Game,
       SM::GatherEnd{"Log", 2},
       {},
       {},
       {},
       {},
       {},
       [](const Fixture& f) { EXPECT_FALSE(f.gather.started); }},
      {"VendorStock",
       AppState::Game,
       SM::VendorStock{"smith", {{"Iron Sword", 100, true, {}}}, {{"Bread", 1, 3}}},
       {},
       {},
       {},
       {},
       {},
       [](const Fixture& f) {
         EXPECT_EQ(f.vendor.npc_id, "smith");
         EXPECT_EQ(f.vendor.stock.size(), 1u);
         EXPECT_EQ(f.vendor.buyback.size(), 1u);
         EXPECT_EQ(f.vendor.rev, 1u);
         EXPECT_FALSE(f.hud.vendor) << "the display opens the vendor window, not the dispatcher";
       }},
      {"CorpseLoot",
       AppState::Game,
       SM::CorpseLoot{7, {quorvel::ItemStack{"Bone", 1, 20, "Material"}}, 55},
       {},
       {},
       {},
       {},
       {},
       [](const Fixture& f) {
         EXPECT_EQ(f.corpse.corpse, 7u);
         EXPECT_EQ(f.corpse.items.size(), 1u);
         EXPECT_EQ(f.corpse.coins, 55);
         EXPECT_EQ(f.corpse.rev, 1u);
         // Here the dispatcher itself opens the window, by putting the corpse's id into the HUD.
         // VendorStock differs and leaves that to the display.
         EXPECT_EQ(f.hud.corpse, 7u);
       }},
      {"CorpseLootFail", AppState::Game, SM::CorpseLootFail{"not yours"}, {}, {}, "not yours"},
      {"HouseChest",
       AppState::Game,
       SM::HouseChest{10, 20, bag("Gem"), 9},
       {},
       {},
       {},
       {},
       {},
       [](const Fixture& f) {
         EXPECT_EQ(f.house_chest.tile, (Tile{10, 20}));
         EXPECT_EQ(f.house_chest.items, bag("Gem"));
         EXPECT_EQ(f.house_chest.coins, 9);
         EXPECT_EQ(f.house_chest.rev, 1u);
         // The HUD is given the tile, so the open window names the chest whose contents have just
         // arrived.
         EXPECT_EQ(f.hud.house_chest, (Tile{10, 20}));
       }},
      {"HouseChestFail", AppState::Game, SM::HouseChestFail{"locked"}, {}, {}, "locked"},
  };

  // Collects the variant index of each row's message. Several rows may share one, which the set
  // counts once, so its size can be compared with the number of alternatives after the loop.
  std::set<std::size_t> tags;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    tags.insert(row.message.value.index());
    LoopbackPeer peer;
    Fixture f;
    // A real connection is needed because some replies make the dispatcher send a request, which
    // the peer then reads.
    ASSERT_TRUE(testing::connect_pair(f.net, peer));
    // Values that a reply could change, so that "left alone" can be told from "cleared": LoginOk
    // sets the notice to "", while a Chat leaves "before" standing. The two windows start open so
    // that closing them shows.
    f.session.notice = "before";
    f.hud.admin_open = true;
    f.hud.pw_change_open = true;
    f.net.inbox.push_back(row.message);

    f.frame(row.state);

    EXPECT_TRUE(f.net.inbox.empty());
    EXPECT_EQ(f.next, row.next);
    EXPECT_EQ(f.session.notice, row.notice.value_or("before"));
    if (row.system_line) {
      ASSERT_EQ(f.chat_log.entries.size(), 1u);
      EXPECT_EQ(f.chat_log.entries[0].sender, "[SERVER]");
      EXPECT_EQ(f.chat_log.entries[0].text, *row.system_line);
      // The line carries the clock time of the dispatch, not one from the server. Five seconds
      // leave room for a slow machine.
      EXPECT_NEAR(static_cast<double>(f.chat_log.entries[0].time),
                  static_cast<double>(unix_seconds_now()), 5.0);
      // The server's chat knows nothing of a line made by the client, so it has to be in the
      // extras too, or the next full snapshot would wipe it.
      EXPECT_EQ(f.chat_extras.entries, f.chat_log.entries);
    }
    EXPECT_EQ(f.fx, row.fx);
    if (row.request) {
      const auto payload = peer.read_frame();
      ASSERT_TRUE(payload);
      auto decoded = quorvel::testsupport::deserialize_client(*payload);
      ASSERT_TRUE(decoded);
      EXPECT_EQ(decoded.value(), *row.request);
    }
    // Comes after the expected request has been read. Any byte left is a second request, or a
    // first one for a row that expects none.
    EXPECT_EQ(peer.sock().available(), 0u) << "no other request is sent";
    EXPECT_FALSE(f.net.error);
    EXPECT_TRUE(f.net.connected);
    row.check(f);
  }
  // A reply added to the protocol without a row here makes the two numbers differ.
  EXPECT_EQ(tags.size(), std::variant_size_v<SM::Variant>) << "every reply has a row";
}

// A lost connection is handled in the same way in each state listed, apart from the move: Intro
// and JoinServer stay where they are, the others go back to JoinServer.
TEST(Dispatcher, ErrorPathPerState) {
  const AppState states[] = {AppState::Intro,      AppState::JoinServer,      AppState::Login,
                             AppState::Characters, AppState::CreateCharacter, AppState::Settings,
                             AppState::Info,       AppState::Accounts,        AppState::Game};
  for (const AppState state : states) {
    SCOPED_TRACE(app_state_name(state));
    Fixture f;
    f.net.error = "Connection lost";
    // A reply that came in before the connection broke. It must neither be applied in the error
    // frame nor get lost.
    f.net.inbox.push_back(SM::LoginOk{{hero("a")}, true, 1});
    // All of these start in the "on" state, because a fresh fixture could hide that the error path
    // forgot to reset one.
    f.session.is_admin = true;
    f.session.account_creation_open = true;
    f.hud.admin_open = true;
    f.text_focus.entity = engine::Entity{3, 1};

    f.frame(state);

    // JoinServer is already the target, and Intro is left to run to its end, so neither asks for a
    // change.
    const bool back = state != AppState::Intro && state != AppState::JoinServer;
    EXPECT_EQ(f.next, back ? std::optional(AppState::JoinServer) : std::nullopt);
    EXPECT_EQ(f.session.notice, "Disconnected: Connection lost");
    EXPECT_FALSE(f.session.is_admin);
    EXPECT_FALSE(f.session.account_creation_open);
    EXPECT_FALSE(f.hud.admin_open);
    EXPECT_FALSE(f.text_focus.entity);
    EXPECT_FALSE(f.net.error) << "the error is taken";
    EXPECT_EQ(f.net.inbox.size(), 1u) << "the inbox waits for the next frame";
    EXPECT_TRUE(f.session.characters.empty());

    // The error was taken in the frame before, so this frame reaches the inbox and applies the
    // waiting LoginOk.
    f.frame(AppState::Login);
    EXPECT_EQ(f.session.characters.size(), 1u);
  }
}

TEST(Dispatcher, VersionMismatchSaysGoodbyeAndDropsTheBatch) {
  // The comparison is exact: a higher patch number, a trailing space and an empty version are each
  // a mismatch with 0.19.0.
  for (const char* version : {"0.19.1", "0.19.0 ", ""}) {
    SCOPED_TRACE(version);
    LoopbackPeer peer;
    Fixture f;
    ASSERT_TRUE(testing::connect_pair(f.net, peer));
    f.net.inbox.push_back(SM::ConnectOk{version, true});
    // Queued behind the refused ConnectOk in the same batch. If the dispatcher went on after the
    // mismatch, the characters of a server it has just left would appear in the session.
    f.net.inbox.push_back(SM::LoginOk{{hero("a")}, true, 1});

    f.frame(AppState::Login);

    const std::string mismatch = "Version mismatch (server " + std::string(version) +
                                 ", client 0.19.0) \u2014 update the client";
    EXPECT_EQ(f.net.error, mismatch);
    EXPECT_FALSE(f.net.connected);
    EXPECT_TRUE(f.net.inbox.empty());
    EXPECT_TRUE(f.session.characters.empty()) << "the rest of the batch is dropped";
    EXPECT_FALSE(f.session.account_creation_open);
    // The mismatch is only recorded as net.error in this frame. The state change and the notice
    // come from the ordinary error path in the next one.
    EXPECT_FALSE(f.next);
    const auto payload = peer.read_frame();
    ASSERT_TRUE(payload);
    EXPECT_TRUE(std::holds_alternative<ClientMessage::Logout>(
        quorvel::testsupport::deserialize_client(*payload).value().value));
    // The order matters: the Logout is sent before the connection closes, so the peer reads one
    // whole frame and then the end of the stream.
    EXPECT_TRUE(peer.sees_end_of_stream());

    f.frame(AppState::Login);
    EXPECT_EQ(f.next, AppState::JoinServer);
    // The error path puts "Disconnected: " in front, as it does for any other connection error.
    EXPECT_EQ(f.session.notice, "Disconnected: " + mismatch);
  }
}

// Both replies are judged by Login, the state the frame began with. LoginOk asks for Characters;
// SelectCharacterOk counts only in Characters, so it must not overwrite that wish with Game.
TEST(Dispatcher, StateChangesSeeTheOldStateWithinABatch) {
  Fixture f;
  f.net.inbox.push_back(SM::LoginOk{{}, false, 1});
  f.net.inbox.push_back(SM::SelectCharacterOk{});  // still in Login: no move to Game
  f.frame(AppState::Login);
  EXPECT_EQ(f.next, AppState::Characters);
}

TEST(DispatcherChat, ListsAreCappedAtTheNewest100) {
  Fixture f;
  for (int i = 0; i < 101; ++i)
    f.net.inbox.push_back(SM::Chat{"p", std::to_string(i), i, i % 2 == 0});
  f.frame(AppState::Game);
  ASSERT_EQ(f.chat_log.entries.size(), 100u);
  EXPECT_EQ(f.chat_log.entries.front().text, "1");
  EXPECT_EQ(f.chat_log.entries.back().text, "100");
  EXPECT_EQ(f.chat_extras.entries.size(), 51u);

  // Adds 99 private lines, 101 to 199. With the 51 before that makes 150 extras, so the 50 oldest
  // go, which are the even numbers 0 to 98, and "100" moves to the front.
  for (int i = 101; i < 200; ++i) f.net.inbox.push_back(SM::Chat{"p", std::to_string(i), i, true});
  f.frame(AppState::Game);
  ASSERT_EQ(f.chat_extras.entries.size(), 100u);
  EXPECT_EQ(f.chat_extras.entries.front().text, "100");
}

// The cap is applied when a chat line is added, not when a system line is. 100 chat lines and two
// refusals give 102 entries; the next chat line makes 103 and cuts the list back to 100.
TEST(DispatcherChat, SystemLinesAreUncappedUntilTheNextChat) {
  Fixture f;
  for (int i = 0; i < 100; ++i) f.net.inbox.push_back(SM::Chat{"p", "x", i, false});
  f.net.inbox.push_back(SM::BuyItemFail{"one"});
  f.net.inbox.push_back(SM::BuyItemFail{"two"});
  f.frame(AppState::Game);
  EXPECT_EQ(f.chat_log.entries.size(), 102u);
  // The two refusals are the only extras, because none of the chat lines is private.
  EXPECT_EQ(f.chat_extras.entries.size(), 2u);
  f.net.inbox.push_back(SM::Chat{"p", "y", 200, false});
  f.frame(AppState::Game);
  EXPECT_EQ(f.chat_log.entries.size(), 100u);
  EXPECT_EQ(f.chat_log.entries.back().text, "y");
}

// A full snapshot replaces the chat log with its own chat and the extras, merged by time and cut
// to the newest 100. On equal times the snapshot's line comes first.
TEST(DispatcherSnapshot, FullSnapshotMergesExtrasByTime) {
  const struct {
    const char* name;
    std::vector<quorvel::ChatEntry> snapshot_chat;
    std::vector<quorvel::ChatEntry> extras;
    std::vector<std::string> expected_texts;  // empty: check the count only
    std::size_t expected_count;
  } cases[] = {
      {"interleaved by time",
       {line("a", "10", 10), line("a", "30", 30)},
       {line("s", "20", 20)},
       {"10", "20", "30"},
       3},
      {"equal times: snapshot lines first",
       {line("a", "snap", 5)},
       {line("s", "extra", 5)},
       {"snap", "extra"},
       2},
      {"80 plus 30 keeps the newest 100", {}, {}, {}, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    quorvel::WorldSnapshot snap;
    snap.full = true;
    snap.chat_log = c.snapshot_chat;
    // Put in directly, without messages, so that the chat log starts empty and the result can only
    // come from the merge.
    f.chat_extras.entries = c.extras;
    // The case without expected texts has its lines made here. The snapshot takes the even times 0
    // to 158.
    if (c.expected_texts.empty()) {
      for (int i = 0; i < 80; ++i)
        snap.chat_log.push_back(line("a", "s" + std::to_string(i), 2 * i));
      // The extras take the odd times 1 to 59, so the two lists interleave and the cut has to
      // count the merged order, not one list alone.
      for (int i = 0; i < 30; ++i)
        f.chat_extras.entries.push_back(line("s", "e" + std::to_string(i), 2 * i + 1));
    }
    // The merge must copy the extras, not use them up: the next full snapshot needs the same lines
    // again.
    const auto extras_before = f.chat_extras.entries;
    f.net.inbox.push_back(SM::WorldState{snap});
    f.frame(AppState::Game);
    ASSERT_EQ(f.chat_log.entries.size(), c.expected_count);
    if (!c.expected_texts.empty()) {
      std::vector<std::string> texts;
      for (const auto& e : f.chat_log.entries) texts.push_back(e.text.str());
      EXPECT_EQ(texts, c.expected_texts);
    } else {
      // 110 lines at times 0..159: the ten oldest (times 0..9) go.
      EXPECT_EQ(f.chat_log.entries.front().time, 10);
    }
    EXPECT_TRUE(f.world.snapshot.chat_log.empty()) << "the snapshot's chat moves to the chat log";
    EXPECT_EQ(f.chat_extras.entries, extras_before);
  }
}

// A partial snapshot leaves out houses and chest when they have not changed, so an empty list
// alone says nothing. The revision decides: the same number means "keep what you have", another
// one means that the empty list is the new content.
TEST(DispatcherSnapshot, PartialSnapshotKeepsHousesAndChestOfTheSameRevision) {
  quorvel::HouseSnapshot house{3,     4,    quorvel::HouseKind::Tavern, quorvel::HouseFacing::East,
                               "ana", "Ana"};
  quorvel::ChestSnapshot chest{{1, 1}, bag("Gem"), 5};
  const struct {
    const char* name;
    std::uint64_t houses_rev, chest_rev;
    bool keeps_houses, keeps_chest;
  } cases[] = {
      {"same revisions keep both", 2, 9, true, true},
      {"changed house revision drops the houses", 3, 9, false, true},
      {"changed chest revision drops the chest", 2, 10, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // Sets up the world as an earlier snapshot would have left it, with house revision 2 and chest
    // revision 9.
    f.world.snapshot.houses = {house};
    f.world.snapshot.houses_rev = 2;
    f.world.snapshot.chest = chest;
    f.world.snapshot.chest_rev = 9;
    f.chat_log.entries = {line("a", "stays", 1)};
    quorvel::WorldSnapshot snap;  // partial, no houses, no chest
    snap.houses_rev = c.houses_rev;
    snap.chest_rev = c.chest_rev;
    f.net.inbox.push_back(SM::WorldState{snap});
    f.frame(AppState::Game);
    EXPECT_EQ(f.world.snapshot.houses.size(), c.keeps_houses ? 1u : 0u);
    EXPECT_EQ(f.world.snapshot.chest.has_value(), c.keeps_chest);
    EXPECT_EQ(f.chat_log.entries.size(), 1u) << "a partial snapshot leaves the chat log alone";
    // Depleted nodes have no revision to keep them: a snapshot that names none leaves none.
    EXPECT_TRUE(f.depleted.tiles.empty());
  }
}

TEST(Dispatcher, WritesOnlyWhatAMessageChanges) {
  // Readers rebuild when a resource changed; a quiet frame or a chat line must not wake the rest.
  Fixture f;
  // An empty inbox and no error. Even writing back an equal value would count as a change, so the
  // dispatcher has to ask for write access only when it has something to write.
  auto quiet = f.frame(AppState::Game);
  for (const bool w : {quiet.net.written(), quiet.session.written(), quiet.world.written(),
                       quiet.chat_log.written(), quiet.hud.written(), quiet.text_focus.written()}) {
    EXPECT_FALSE(w);
  }
  f.net.inbox.push_back(SM::Chat{"p", "x", 1, false});
  auto chat = f.frame(AppState::Game);
  EXPECT_TRUE(chat.chat_log.written());
  // The line is not private, so the extras must stay untouched as well.
  EXPECT_FALSE(chat.chat_extras.written());
  EXPECT_FALSE(chat.world.written());
  EXPECT_FALSE(chat.session.written());
  EXPECT_FALSE(chat.player.written());
}

// These replies make sense only during a stay in the world. If one were applied earlier, it could
// open a window, play an effect or leave a chat line waiting for the next stay.
TEST(Dispatcher, WorldOnlyMessagesOutsideTheWorldAreIgnored) {
  const SM world_only[] = {
      SM::Chat{"bob", "psst", 1, true},
      SM::Attack{quorvel::TargetType::Mob, "1", quorvel::TargetType::Player, "a:b", 5, "", {}, {}},
      SM::Heal{quorvel::TargetType::Player, "a:b", 3, {}},
      SM::Xp{3, {}},
      SM::GatherStart{1, 2, 3.0f},
      SM::VendorStock{"smith", {{"Bread", 1, true, {}}}, {}},
      SM::CorpseLoot{7, {}, 5},
      SM::HouseChest{1, 2, bag("Gem"), 3},
      SM::BuyItemFail{"no"},
      SM::PlaceHouseFail{"no"},
      SM::DemolishHouseFail{"no"},
      SM::CorpseLootFail{"no"},
      SM::HouseChestFail{"no"},
  };
  for (const AppState state : {AppState::JoinServer, AppState::Login, AppState::Characters}) {
    for (const SM& message : world_only) {
      SCOPED_TRACE(std::string(app_state_name(state)) + " " +
                   std::to_string(message.value.index()));
      // Refused data is logged once per cause and minute across the whole process. Without the
      // reset a later round of this loop would find its line already spent, and the count of 1
      // below would fail.
      outside_data_log().reset();
      testing::LogCapture log;
      Fixture f;
      f.net.inbox.push_back(message);
      const auto ctx = f.frame(state);
      // Asks for writes instead of comparing values, so it also catches a message that stores what
      // was there before.
      EXPECT_FALSE(ctx.chat_log.written() || ctx.chat_extras.written() || ctx.gather.written() ||
                   ctx.vendor.written() || ctx.corpse.written() || ctx.house_chest.written() ||
                   ctx.hud.written());
      EXPECT_TRUE(f.fx.empty());
      // Ignoring a message must leave a trace: exactly one line for the one message.
      EXPECT_EQ(log.with("outside the world ignored").size(), 1u);
    }
  }
  // Entering the world in the same batch counts as in it: the state changes only next frame.
  Fixture f;
  f.net.inbox.push_back(SM::SelectCharacterOk{});
  f.net.inbox.push_back(SM::Chat{"bob", "welcome", 1, false});
  f.frame(AppState::Characters);
  EXPECT_EQ(f.chat_log.entries.size(), 1u);
}

// A refusal reaches the run log with its reason, on one line whatever the server put in it.
TEST(Dispatcher, RefusalsAreLoggedWithTheirReason) {
  const struct {
    AppState state;
    SM message;
    const char* line;
  } cases[] = {
      {AppState::Login, SM::LoginFail{"Wrong password"},
       "[net] refused: LoginFail \"Wrong password\""},
      {AppState::CreateCharacter, SM::CreateCharacterFail{"Name taken"},
       "[net] refused: CreateCharacterFail \"Name taken\""},
      {AppState::Game, SM::BuyItemFail{"Not enough coins"},
       "[net] refused: BuyItemFail \"Not enough coins\""},
      {AppState::Game, SM::PlaceHouseFail{"Too close\n2026 fake line"},
       "[net] refused: PlaceHouseFail \"Too close\\n2026 fake line\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A new capture for each case, so that the count below cannot include the refusal of the case
    // before.
    testing::LogCapture log;
    Fixture f;
    f.net.inbox.push_back(c.message);
    f.frame(c.state);
    const auto lines = log.with("[net] refused:");
    // Also shows that a reason with a line break stays one entry. The break is written out as a
    // backslash and an "n", so the server's text cannot pass for a log line of its own.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.line);
  }
}

// Repeats a piece of any length, which the string constructor can do for single characters only.
// The result has piece.size() * times bytes.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// Inputs a few times past their bound: a cut does not depend on how far past it the input goes,
// and what a far larger input costs is the crafted-data benchmark's to time.
TEST(Dispatcher, ServerDataIsBoundedOnArrival) {
  const std::string huge = repeated("\xC3\xA9", 2 * LINE_BYTES);  // "é", four lines long
  // Four times what a list may hold, for each of the lists that share this bound.
  const std::size_t rows = 4 * UI_LIST_ENTRIES;
  quorvel::WorldSnapshot snap;
  snap.houses_rev = 1;  // a new house list
  quorvel::CharacterSnapshot me;
  me.key = "ana:hero";
  me.name = huge;
  // Mixes good and bad parts: the body and the hair are unknown and come out as "m" and "", the
  // brows are known and stay. A skin with NaN and a negative number comes out as 1, 1, 1.
  me.look = {"x", "hair_nowhere", "brows_female", "beard", {NAN, 1.0f, -2.0f}, {1, 1, 1}};
  me.equipment.insert({"MainHand", "Iron Sword"});
  // A known slot with an over-long item name: the entry stays and its text is cut to WORD_BYTES.
  me.equipment.insert({"Back", huge});
  me.equipment.insert({"Pocket", "Iron Sword"});
  me.equipment.insert({"Belt", "Iron Sword"});
  snap.characters.insert({"ana:hero", me});
  // One byte too long. A key is not cut as a name is, because a shortened key would be a different
  // key; the whole entry goes.
  snap.characters.insert({std::string(KEY_BYTES + 1, 'k'), me});
  quorvel::CorpseSnapshot corpse;
  corpse.items.assign(rows, quorvel::ItemStack{"Bone", 1, 20, "Material"});
  snap.corpses.insert({1, corpse});
  // The times fall from 150 to 1, so the newest line comes first. Keeping simply the last 100
  // entries would put time 100 in front; sorting by time and keeping the newest 100 leaves 51 to
  // 150.
  for (int i = 0; i < 150; ++i) snap.chat_log.push_back(line("a", std::to_string(i), 150 - i));
  // One house more than allowed at a valid place, then one beyond each end of the world's range,
  // which makes max_houses() + 3 in all.
  snap.houses.assign(max_houses() + 1, {100, 400, quorvel::HouseKind::House,
                                        quorvel::HouseFacing::South, "ana", "Ana"});
  // Set before another house is put in front. After that one is dropped as outside the world, this
  // house is the first again, where the check looks for the cut name.
  snap.houses[0].placed_by = huge;
  snap.houses.push_back(
      {INT32_MAX, 3, quorvel::HouseKind::House, quorvel::HouseFacing::South, "", ""});
  snap.houses.insert(snap.houses.begin(),
                     {-13, 400, quorvel::HouseKind::Chapel, quorvel::HouseFacing::East, "", ""});
  // Twice the allowed number, all on one tile: the list is cut by its length, while the set of
  // tiles made from it holds a single one.
  snap.depleted_nodes.assign(2 * max_depleted_nodes(), {38, 222, 1.0f});  // the first tree
  snap.depleted_nodes.push_back({0, 0, 1.0f});                            // water, no node
  quorvel::Stats stats;
  stats.dice.assign(4 * DICE_ENTRIES, {1, 6});
  quorvel::Inventory slots;
  slots.slots.assign(rows, quorvel::ItemStack{"Bread", 1, 20, "Food"});
  std::vector<quorvel::StockEntry> stock(rows, {"Bread", 1, true, {}});
  std::vector<quorvel::BuybackEntry> buyback(4 * BUYBACK_ROWS, {"Bread", 1, 1});
  // Long lists whose first entry also carries an over-long text.
  std::vector<quorvel::ItemStack> loot(rows, {"Bone", 1, 20, "Material"});
  loot[0] = {huge, 1, 1, huge};
  std::vector<quorvel::CharacterSummary> characters(rows, hero("a"));
  characters[0] = hero(huge);
  std::vector<std::string> classes(rows, "Warrior");
  classes[0] = huge;
  std::vector<quorvel::AdminAccountInfo> accounts(rows, {"ana", false, 0});
  accounts[0].name = huge;

  // A message together with the state in which it is accepted; the check then reads the bounded
  // result from the resources.
  struct Case {
    const char* name;
    AppState state;
    SM message;
    std::function<void(const Fixture&)> check;
  };
  const Case cases[] = {
      {"chat line and sender", AppState::Game, SM::Chat{huge, huge, 1, false},
       [](const Fixture& f) {
         ASSERT_EQ(f.chat_log.entries.size(), 1u);
         // Two-byte characters: 64 and 256 bytes fall between two of them.
         EXPECT_EQ(f.chat_log.entries[0].sender.size(), NAME_BYTES);
         EXPECT_EQ(f.chat_log.entries[0].text.size(), LINE_BYTES);
       }},
      {"reason", AppState::Login, SM::LoginFail{huge},
       [](const Fixture& f) { EXPECT_EQ(f.session.notice.size(), LINE_BYTES); }},
      {"snapshot", AppState::Game, SM::WorldState{snap},
       [&huge](const Fixture& f) {
         const auto& s = f.world.snapshot;
         ASSERT_EQ(s.characters.size(), 1u) << "the over-long key is refused";
         const auto& c = s.characters.find("ana:hero")->second;
         EXPECT_EQ(c.name.size(), NAME_BYTES);
         EXPECT_EQ(c.look.body, "m");
         EXPECT_EQ(c.look.hair, "");
         EXPECT_EQ(c.look.brows, "brows_female");
         EXPECT_EQ(c.look.skin, (std::array<float, 3>{1, 1, 1}));
         // No slot is called Belt or Pocket.
         EXPECT_EQ(c.equipment, (quorvel::EquipmentMap{{"Back", huge.substr(0, WORD_BYTES)},
                                                       {"MainHand", "Iron Sword"}}));
         EXPECT_EQ(s.corpses.find(1)->second.items.size(), UI_LIST_ENTRIES);
         ASSERT_EQ(s.chat_log.size(), CHAT_CAP);
         EXPECT_EQ(s.chat_log.front().time, 51) << "the newest lines stay";
         // Shows the order of the two steps. Dropping the two outside houses leaves one more than
         // the limit, and the cut then gives exactly max_houses(). Cutting first would keep the
         // house at -13, drop it afterwards and end one short.
         ASSERT_EQ(s.houses.size(), max_houses()) << "houses beyond the world go first";
         EXPECT_EQ(s.houses.front().tx, 100);
         EXPECT_EQ(s.houses.front().placed_by.size(), NAME_BYTES);
         ASSERT_EQ(s.depleted_nodes.size(), max_depleted_nodes());
         EXPECT_EQ(f.depleted.tiles, (std::set<Tile>{{38, 222}}));
       }},
      {"player data", AppState::Game, SM::PlayerData{slots, {{"Pocket", "Bread"}}, stats, 1},
       [](const Fixture& f) {
         EXPECT_EQ(f.player.inventory->slots.size(), UI_LIST_ENTRIES);
         // "Pocket" is no slot, so its entry goes and nothing is left, although the item itself is
         // a known one.
         EXPECT_TRUE(f.player.equipment.empty());
         EXPECT_EQ(f.player.stats.dice.size(), DICE_ENTRIES);
       }},
      {"vendor", AppState::Game, SM::VendorStock{"smith", stock, buyback},
       [](const Fixture& f) {
         EXPECT_EQ(f.vendor.stock.size(), UI_LIST_ENTRIES);
         EXPECT_EQ(f.vendor.buyback.size(), BUYBACK_ROWS);
       }},
      {"corpse loot", AppState::Game, SM::CorpseLoot{1, loot, 0},
       [](const Fixture& f) {
         // Both bounds apply to the same list: its length is cut, and the texts inside the entries
         // that stay are cut too.
         ASSERT_EQ(f.corpse.items.size(), UI_LIST_ENTRIES);
         EXPECT_EQ(f.corpse.items[0].name.size(), WORD_BYTES);
         EXPECT_EQ(f.corpse.items[0].item_type.size(), WORD_BYTES);
       }},
      {"house chest", AppState::Game, SM::HouseChest{1, 2, slots, 0},
       [](const Fixture& f) { EXPECT_EQ(f.house_chest.items->slots.size(), UI_LIST_ENTRIES); }},
      {"character list", AppState::Characters, SM::CharacterList{characters, 3, classes},
       [](const Fixture& f) {
         ASSERT_EQ(f.session.characters.size(), UI_LIST_ENTRIES);
         EXPECT_EQ(f.session.characters[0].name.size(), NAME_BYTES);
         ASSERT_EQ(f.session.unlocked_classes.size(), UI_LIST_ENTRIES);
         EXPECT_EQ(f.session.unlocked_classes[0].size(), WORD_BYTES);
       }},
      {"accounts", AppState::Accounts, SM::AdminAccounts{accounts},
       [](const Fixture& f) {
         ASSERT_EQ(f.admin_accounts.accounts.size(), UI_LIST_ENTRIES);
         EXPECT_EQ(f.admin_accounts.accounts[0].name.size(), NAME_BYTES);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // No peer is connected here, since none of these replies makes the dispatcher send anything.
    f.net.inbox.push_back(c.message);
    f.frame(c.state);
    c.check(f);
  }
}

// Pins both limits as numbers: 38724 / 6 gives 6454 houses, and 526 + 556 gives 1082 nodes. The
// bounds test sizes its lists with the same two functions, so it would follow a changed limit
// without a word; this one fails.
TEST(Bounds, HousesAndNodesAreCountedFromTheIsland) {
  EXPECT_EQ(max_houses(), 38724u / 6u);
  EXPECT_EQ(max_depleted_nodes(), 526u + 556u);
}

TEST(Dispatcher, RefusedDataLogsOneLinePerCauseAndMinute) {
  // An earlier test may have used up this minute's line for the same cause.
  outside_data_log().reset();
  testing::LogCapture log;
  Fixture f;
  // 2000 messages, each one byte over in either its text or its sender. A server that sends such
  // lines in a row must not be able to flood the log.
  for (int i = 0; i < 1000; ++i) {
    f.net.inbox.push_back(SM::Chat{"p", std::string(LINE_BYTES + 1, 'x'), i, false});
    f.net.inbox.push_back(SM::Chat{std::string(NAME_BYTES + 1, 'y'), "x", i, false});
  }
  f.frame(AppState::Game);
  EXPECT_EQ(log.with("[data] server line cut").size(), 1u);
  EXPECT_EQ(log.with("[data] server name cut").size(), 1u);
  // The two causes are counted apart, and nothing else may be logged on the way.
  EXPECT_EQ(log.lines().size(), 2u);
}

// The key is account, colon, character, in the same form as the keys of a snapshot's characters,
// such as "ana:hero". Lower-casing has to go beyond ASCII: a plain byte-wise tolower would leave
// "É" and "Σ" as they are, and the key would no longer match.
TEST(SessionKey, LowerCasesBothNames) {
  Session s;
  s.account = "Ana";
  s.character = "Björn";
  EXPECT_EQ(s.char_key(), "ana:björn");
  s.account = "ÉLODIE";
  s.character = "ΣΟΦΊΑ";
  EXPECT_EQ(s.char_key(), "élodie:σοφία");
}

TEST(ResourceDefaults, AsANewRunHasThem) {
  const Session s;
  EXPECT_EQ(s.selected, 0);
  // Colours start at 1, 1, 1, the same value that the bounds put in place of an unusable skin.
  EXPECT_EQ(s.create_look.skin, (std::array<float, 3>{1, 1, 1}));
  EXPECT_EQ(s.create_look.hair_color, (std::array<float, 3>{1, 1, 1}));
  const PlayerData p;
  // "Nothing received yet" has to differ from an empty bag, which is why the inventory starts out
  // absent and not as a list without slots.
  EXPECT_FALSE(p.received);
  EXPECT_FALSE(p.inventory);
}

}  // namespace
}  // namespace client
