#include "game.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quorvel/houses.hpp"
#include "quorvel/island.hpp"

namespace quorvel::standin {
namespace {

// Gives a message type's index in the variant, taken from a default-made message, so a table can
// name the expected reply without holding one.
template <class T>
constexpr std::size_t tag_of() {
  return ServerMessage(T{}).value.index();
}

// Takes the whole queue and drops what was meant for other connections. A test that needs the
// messages of several connections calls take_outgoing() itself.
std::vector<ServerMessage> to(Game& g, ConnId id) {
  std::vector<ServerMessage> out;
  for (auto& o : g.take_outgoing()) {
    if (o.to == id) out.push_back(std::move(o.msg));
  }
  return out;
}

// Returns everything waiting for `id`, not just the answer to `msg`; a greeting or snapshot still
// queued would come first and upset the counts, so tests drain with to() beforehand.
std::vector<ServerMessage> ask(Game& g, ConnId id, ClientMessage msg) {
  g.handle(id, msg);
  return to(g, id);
}

CharLook plain_look() {
  return CharLook{"m", "", "", "", {1, 1, 1}, {1, 1, 1}};
}

// A game with one connection (1) logged in to the account "Alice".
struct LoggedIn : ::testing::Test {
  Game g;
  void SetUp() override {
    g.connect(1);
    // This also takes away the greeting that connect() queued, so tests begin with an empty queue.
    ask(g, 1, ClientMessage::CreateAccount{"Alice", "pw"});
  }
  void create(const std::string& name, const std::string& cls = "Warrior") {
    auto r = ask(g, 1, ClientMessage::CreateCharacter{name, cls, plain_look()});
    // A failed ASSERT leaves this helper but not the test that called it; the test goes on without
    // the character.
    ASSERT_EQ(r.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<ServerMessage::CreateCharacterOk>(r[0].value));
  }
  // Selection is answered by four messages, with the snapshot third. EXPECT is used because ASSERT
  // needs a function that returns void; if a reply is absent, at() throws and the test still ends.
  WorldSnapshot enter(ConnId id, const std::string& name) {
    auto r = ask(g, id, ClientMessage::SelectCharacter{name});
    EXPECT_EQ(r.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<ServerMessage::SelectCharacterOk>(r.at(0).value));
    return std::get<ServerMessage::WorldState>(r.at(2).value).data;
  }
};

TEST(StandinGame, GreetsWithTheProtocolVersionAndOpenAccountCreation) {
  Game g;
  g.connect(7);
  auto r = to(g, 7);
  ASSERT_EQ(r.size(), 1u);
  const auto& ok = std::get<ServerMessage::ConnectOk>(r[0].value);
  EXPECT_EQ(ok.protocol_version, "0.19.0");
  EXPECT_TRUE(ok.account_creation_open);
}

TEST(StandinGame, AccountRequestsAnswerInOrder) {
  struct Step {
    ClientMessage req;
    std::size_t reply;
  };
  // Each step relies on those before it. Account names ignore letter case, so "ALICE" is taken
  // once "alice" exists and "Alice" can log in. After the password change the old one must fail
  // and the new one work, and the admin request is refused although the account is logged in.
  const std::vector<Step> steps = {
      {ClientMessage::Login{"alice", "pw"}, tag_of<ServerMessage::LoginFail>()},  // no account yet
      {ClientMessage::CreateAccount{"alice", "pw"}, tag_of<ServerMessage::CreateAccountOk>()},
      {ClientMessage::CreateAccount{"ALICE", "x"}, tag_of<ServerMessage::CreateAccountFail>()},
      {ClientMessage::CreateAccount{"", "pw"}, tag_of<ServerMessage::CreateAccountFail>()},
      {ClientMessage::CreateAccount{"bad\nname", "pw"}, tag_of<ServerMessage::CreateAccountFail>()},
      {ClientMessage::CreateAccount{" bob", "pw"}, tag_of<ServerMessage::CreateAccountFail>()},
      {ClientMessage::CreateAccount{"bob", ""}, tag_of<ServerMessage::CreateAccountFail>()},
      {ClientMessage::CreateAccount{"bob", std::string(65, 'p')},
       tag_of<ServerMessage::CreateAccountFail>()},
      {ClientMessage::Login{"alice", "wrong"}, tag_of<ServerMessage::LoginFail>()},
      {ClientMessage::Login{"Alice", "pw"}, tag_of<ServerMessage::LoginOk>()},
      {ClientMessage::ChangePassword{"wrong", "new"}, tag_of<ServerMessage::PasswordChangeFail>()},
      {ClientMessage::ChangePassword{"pw", ""}, tag_of<ServerMessage::PasswordChangeFail>()},
      {ClientMessage::ChangePassword{"pw", "new"}, tag_of<ServerMessage::PasswordChangeOk>()},
      {ClientMessage::Login{"alice", "pw"}, tag_of<ServerMessage::LoginFail>()},
      {ClientMessage::Login{"alice", "new"}, tag_of<ServerMessage::LoginOk>()},
      {ClientMessage::AdminListAccounts{}, tag_of<ServerMessage::AdminActionFail>()},
  };
  Game g;
  g.connect(1);
  // Removes the greeting, so that each step below yields exactly one message.
  to(g, 1);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    auto r = ask(g, 1, steps[i].req);
    ASSERT_EQ(r.size(), 1u) << "step " << i;
    EXPECT_EQ(r[0].value.index(), steps[i].reply) << "step " << i;
  }
}

TEST(StandinGame, AccountsStopAtTheCapAndLogInStillWorks) {
  Game g;
  g.connect(1);
  to(g, 1);
  // One connection may create account after account; user0 to user999 fill the 1000 places and the
  // next name is refused although it is free. The last one created must still be able to log in.
  for (int i = 0; i < 1000; ++i) {
    auto r = ask(g, 1, ClientMessage::CreateAccount{"user" + std::to_string(i), "pw"});
    ASSERT_TRUE(std::holds_alternative<ServerMessage::CreateAccountOk>(r.at(0).value)) << i;
  }
  auto r = ask(g, 1, ClientMessage::CreateAccount{"onemore", "pw"});
  EXPECT_TRUE(std::holds_alternative<ServerMessage::CreateAccountFail>(r.at(0).value));
  r = ask(g, 1, ClientMessage::Login{"user999", "pw"});
  EXPECT_TRUE(std::holds_alternative<ServerMessage::LoginOk>(r.at(0).value));
}

TEST(StandinGame, RequestsBeforeLogInAreRefusedOrIgnored) {
  Game g;
  g.connect(1);
  to(g, 1);
  // These requests get a failure the client can show, while those in the second list get no answer
  // at all.
  const std::vector<std::pair<ClientMessage, std::size_t>> refused = {
      {ClientMessage::CreateCharacter{"Hero", "Warrior", plain_look()},
       tag_of<ServerMessage::CreateCharacterFail>()},
      {ClientMessage::SelectCharacter{"Hero"}, tag_of<ServerMessage::SelectCharacterFail>()},
      {ClientMessage::DeleteCharacter{"Hero"}, tag_of<ServerMessage::DeleteCharacterFail>()},
      {ClientMessage::ChangePassword{"a", "b"}, tag_of<ServerMessage::PasswordChangeFail>()},
  };
  for (const auto& [req, reply] : refused) {
    auto r = ask(g, 1, req);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].value.index(), reply);
  }
  for (const ClientMessage& req :
       {ClientMessage{ClientMessage::ListCharacters{}}, ClientMessage{ClientMessage::Move{{1, 0}}},
        ClientMessage{ClientMessage::Chat{"hi"}}, ClientMessage{ClientMessage::LeaveWorld{}}}) {
    EXPECT_TRUE(ask(g, 1, req).empty());
  }
  // A second is long enough for several snapshots to a player in the world, so silence here means
  // none are sent.
  g.tick(1.0, 0);
  EXPECT_TRUE(to(g, 1).empty());  // no snapshots outside the world
}

TEST_F(LoggedIn, CharacterCreationFollowsTheClassAndSlotRules) {
  // Refused requests use no slot: "Hero", "Saint" and "Third One" fill the three, so "Fourth"
  // fails although its name and class are valid.
  const std::vector<std::pair<ClientMessage::CreateCharacter, bool>> cases = {
      {{"Hero", "Warrior", plain_look()}, true},
      {{"hero", "Priest", plain_look()}, false},  // names are unique, letter case ignored
      {{"Sneak", "Rogue", plain_look()}, false},  // needs a tavern, and none stands
      {{"Magus", "Mage", plain_look()}, false},   // no such class
      {{"bad/name", "Warrior", plain_look()}, false},
      {{"", "Warrior", plain_look()}, false},
      {{"Saint", "Priest", plain_look()}, true},  // the chapel unlocks it
      {{"Third One", "Warrior", plain_look()}, true},
      {{"Fourth", "Warrior", plain_look()}, false},  // three slots
  };
  for (const auto& [req, ok] : cases) {
    auto r = ask(g, 1, req);
    ASSERT_EQ(r.size(), 1u) << req.character_name;
    EXPECT_EQ(std::holds_alternative<ServerMessage::CreateCharacterOk>(r[0].value), ok)
        << req.character_name;
  }
  auto r = ask(g, 1, ClientMessage::ListCharacters{});
  ASSERT_EQ(r.size(), 1u);
  const auto& list = std::get<ServerMessage::CharacterList>(r[0].value);
  ASSERT_EQ(list.characters.size(), 3u);
  // The list keeps the order of creation, with the refused names left out, so the Priest "Saint"
  // comes second.
  EXPECT_EQ(list.characters[0].name, "Hero");
  EXPECT_EQ(list.characters[1].class_name, "Priest");
  EXPECT_EQ(list.max_characters, 3u);
  EXPECT_EQ(list.unlocked_classes, (std::vector<std::string>{"Warrior", "Priest"}));
}

TEST_F(LoggedIn, LooksAreSanitisedBeforeTheyAreStored) {
  // Colour values that are negative, too large or not finite become 1.0 each and are not clamped
  // to the nearest limit: -0.1 and 5.0 both end as 1.0, while 1.2 and 2.0 are kept. An unknown
  // body falls back to "m" and unknown brows to none, without the creation being refused.
  CharLook wild{"x", "hair_long", "brows_x", "beard", {1.2f, -0.1f, 5.0f}, {NAN, 2.0f, INFINITY}};
  ask(g, 1, ClientMessage::CreateCharacter{"Hero", "Warrior", wild});
  auto r = ask(g, 1, ClientMessage::ListCharacters{});
  const auto& look = std::get<ServerMessage::CharacterList>(r.at(0).value).characters.at(0).look;
  EXPECT_EQ(look.body, "m");
  EXPECT_EQ(look.hair, "hair_long");
  EXPECT_EQ(look.brows, "");
  EXPECT_EQ(look.beard, "beard");
  EXPECT_EQ(look.skin, (std::array<float, 3>{1.2f, 1.0f, 1.0f}));
  EXPECT_EQ(look.hair_color, (std::array<float, 3>{1.0f, 2.0f, 1.0f}));
}

TEST_F(LoggedIn, DeletionPushesTheNewListAndRefusesUnknownOrPlayingCharacters) {
  create("Hero");
  create("Other");
  auto r = ask(g, 1, ClientMessage::DeleteCharacter{"Ghost"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ServerMessage::DeleteCharacterFail>(r[0].value));

  // Success brings two messages, the confirmation and then the new list without a request for it;
  // a refusal brings one.
  r = ask(g, 1, ClientMessage::DeleteCharacter{"Other"});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ServerMessage::DeleteCharacterOk>(r[0].value));
  const auto& list = std::get<ServerMessage::CharacterList>(r[1].value);
  ASSERT_EQ(list.characters.size(), 1u);
  EXPECT_EQ(list.characters[0].name, "Hero");

  // A character that is in the world cannot be deleted, not even by the connection that plays it.
  enter(1, "Hero");
  r = ask(g, 1, ClientMessage::DeleteCharacter{"Hero"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ServerMessage::DeleteCharacterFail>(r[0].value));
}

TEST_F(LoggedIn, SelectionSendsPlayerDataAndAFullSnapshotOfTheIsland) {
  create("Hero");
  auto r = ask(g, 1, ClientMessage::SelectCharacter{"Hero"});
  // The order is part of the check: confirmation, player data, full snapshot, admin status.
  // enter() relies on the same positions.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(std::get<ServerMessage::AdminStatus>(r[3].value), ServerMessage::AdminStatus{false});
  EXPECT_TRUE(std::holds_alternative<ServerMessage::SelectCharacterOk>(r[0].value));
  const auto& data = std::get<ServerMessage::PlayerData>(r[1].value);
  ASSERT_EQ(data.inventory.slots.size(), 20u);
  // An inventory slot may be empty, so it is checked before it is read.
  ASSERT_TRUE(data.inventory.slots[0].has_value());
  EXPECT_EQ(data.inventory.slots[0]->name, "Bread");
  EXPECT_GT(data.stats.max_health, 0);
  EXPECT_GT(data.coins, 0);

  const auto& s = std::get<ServerMessage::WorldState>(r[2].value).data;
  EXPECT_TRUE(s.full);
  ASSERT_EQ(s.characters.count("alice:hero"), 1u);
  const auto& me = s.characters.at("alice:hero");
  EXPECT_EQ(me.key, "alice:hero");
  EXPECT_EQ(me.name, "Hero");
  EXPECT_EQ(me.account, "Alice");
  EXPECT_EQ(me.class_name, "Warrior");
  EXPECT_EQ(me.position, SPAWN_POINT);
  EXPECT_NE(tile_kind(160, 500), TileKind::Water);
  EXPECT_EQ(s.mobs.size(), 3u);
  EXPECT_EQ(s.npcs.size(), 2u);
  EXPECT_TRUE(s.npcs.at("smith").has_shop);
  EXPECT_EQ(s.corpses.size(), 1u);
  EXPECT_EQ(s.houses.size(), 2u);
  ASSERT_TRUE(s.chest.has_value());
  // The client draws the chest in the middle of its tile.
  EXPECT_EQ(s.chest->position, (Vec2{CHEST_TILE_X + 0.5f, CHEST_TILE_Z + 0.5f}));
  // Each building stands on a site the placement rules allow beside the ones before it, and
  // nothing stands inside a building.
  std::vector<Footprint> placed;
  for (const auto& h : s.houses) {
    // Width and depth in tiles, indexed by the value of HouseKind: 2 by 3, 4 by 6 and 7 by 4. A
    // building that faces East is turned, so the two change places.
    const std::int32_t w[] = {2, 4, 7}, d[] = {3, 6, 4};
    const auto k = static_cast<std::size_t>(h.kind);
    Footprint fp{h.tx, h.ty, w[k], d[k]};
    if (h.facing == HouseFacing::East) std::swap(fp.width, fp.depth);
    // Checked before it joins `placed`; the other way round, each building would be tested against
    // itself.
    EXPECT_TRUE(house_spot_valid(fp, placed)) << h.tx << "," << h.ty;
    placed.push_back(fp);
  }
  std::vector<Vec2> spots{me.position, s.chest->position};
  for (const auto& [_, m] : s.mobs) spots.push_back(m.position);
  for (const auto& [_, n] : s.npcs) spots.push_back(n.position);
  for (const auto& [_, c] : s.corpses) spots.push_back(c.position);
  for (const Vec2 p : spots) {
    // A position's y is the z axis of the tile map, and floor() gives the tile that holds the
    // point.
    const int tx = static_cast<int>(std::floor(p.x)), tz = static_cast<int>(std::floor(p.y));
    EXPECT_NE(tile_kind(tx, tz), TileKind::Water) << p.x << "," << p.y;
    for (const auto& fp : placed)
      EXPECT_FALSE(house_footprint_contains(fp, tx, tz)) << p.x << "," << p.y;
  }
}

TEST_F(LoggedIn, SnapshotsFollowAFewTimesASecondMostlyPartial) {
  create("Hero");
  const auto first = enter(1, "Hero");
  std::vector<WorldSnapshot> seen;
  for (int i = 0; i < 40; ++i) {  // 2 seconds in 50 ms steps
    g.tick(0.05, 1000);
    // std::get throws on any other type, so this also shows that ticks send the idle player
    // nothing but snapshots.
    for (auto& m : to(g, 1)) seen.push_back(std::get<ServerMessage::WorldState>(m.value).data);
  }
  // Seven to nine in two seconds is one about every quarter second, and exactly one of them must
  // be full.
  ASSERT_GE(seen.size(), 7u);
  ASSERT_LE(seen.size(), 9u);
  int full = 0;
  for (const auto& s : seen) {
    if (s.full) {
      ++full;
      EXPECT_EQ(s.houses.size(), 2u);
    } else {
      // Left out, with the same revisions, so the client keeps what it holds.
      EXPECT_TRUE(s.houses.empty());
      EXPECT_FALSE(s.chest.has_value());
      EXPECT_EQ(s.houses_rev, first.houses_rev);
      EXPECT_EQ(s.chest_rev, first.chest_rev);
    }
    EXPECT_EQ(s.characters.count("alice:hero"), 1u);
  }
  EXPECT_EQ(full, 1);
}

TEST_F(LoggedIn, MoveWalksRunsStopsAndKeepsThePlayerOnLand) {
  create("Hero");
  enter(1, "Hero");
  auto run_for = [&](double secs) {
    for (int i = 0; i < static_cast<int>(secs * 10); ++i) g.tick(0.1, 0);
  };
  // `dx` and `dz` are the change from wherever the case before ended, with `dz` measured in the
  // position's y. Walking covers 4 units a second and running 8.
  struct Case {
    const char* what;
    Vec2 dir;
    bool running;
    double secs;
    float dx, dz;
  };
  // The length of the vector does not set the speed: {0, -3} moves 4 units in a second, not 12. A
  // direction with NaN or infinity acts like {0, 0}, so the position stays finite.
  const std::vector<Case> cases = {
      {"walk east", {1, 0}, false, 1.0, 4.0f, 0.0f},
      {"long vector is normalised", {0, -3}, false, 1.0, 0.0f, -4.0f},
      {"run west", {-1, 0}, true, 1.0, -8.0f, 0.0f},
      {"stop", {0, 0}, false, 1.0, 0.0f, 0.0f},
      {"NaN stops", {NAN, 1}, false, 1.0, 0.0f, 0.0f},
      {"infinity stops", {INFINITY, 0}, false, 1.0, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    ask(g, 1, ClientMessage::SetRunning{c.running});
    ask(g, 1, ClientMessage::Move{c.dir});
    const Vec2 before = *g.player_position(1);
    run_for(c.secs);
    const Vec2 after = *g.player_position(1);
    EXPECT_NEAR(after.x - before.x, c.dx, 0.01f) << c.what;
    EXPECT_NEAR(after.y - before.y, c.dz, 0.01f) << c.what;
  }
  // Far west lies the sea: the walk ends at the shore.
  ask(g, 1, ClientMessage::Move{{-1, 0}});
  // The last case left running off, so this is 60 s at 4 units, or 240 units westwards from about
  // x 156: far more than the way to the sea. Ending below x 80 shows that the walk went on to the
  // shore and was not held up earlier.
  run_for(60.0);
  const Vec2 p = *g.player_position(1);
  EXPECT_LT(p.x, 80.0f);
  EXPECT_NE(tile_kind(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y))),
            TileKind::Water);
}

TEST_F(LoggedIn, ANewCharacterStandsOnDryLandAndRunsAsTheClientAssumes) {
  create("Hero");
  enter(1, "Hero");
  const Vec2 start = *g.player_position(1);
  EXPECT_NE(tile_kind(static_cast<int>(std::floor(start.x)), static_cast<int>(std::floor(start.y))),
            TileKind::Water);
  // No SetRunning yet: the client's first Control press asks to walk, so the character runs now.
  ask(g, 1, ClientMessage::Move{{1, 0}});
  // Ten ticks of 0.1 s are one second, so the distance equals the running speed.
  for (int i = 0; i < 10; ++i) g.tick(0.1, 0);
  EXPECT_NEAR(g.player_position(1)->x - start.x, 8.0f, 0.01f);
  for (auto& m : to(g, 1))
    if (auto* ws = std::get_if<ServerMessage::WorldState>(&m.value)) {
      EXPECT_TRUE(ws->data.characters.at("alice:hero").running);
      // The speeds in the snapshot must match those the server moves by; 8 is what was measured
      // above.
      EXPECT_EQ(ws->data.move_run_speed, 8.0f);
      EXPECT_EQ(ws->data.move_walk_speed, 4.0f);
    }
}

TEST_F(LoggedIn, NearTheCampfireIsMeasuredFromTheCampfire) {
  create("Hero");
  enter(1, "Hero");
  // Walking towards low z from the spawn point, past the campfire at (160, 498), with stops.
  struct Step {
    double secs;  // walked at 4 units a second before the stop
    float z;
    bool near;
  };
  // At 4 units a second, 1.75 s lead from z 500 to 493 and another 0.5 s to 491. The middle row
  // decides: 7 from the campfire is too far in the last row, so a distance taken from the spawn
  // point, 7 there, would say false where true is expected.
  const std::vector<Step> steps = {
      {0.0, 500.0f, true},   // 2 from the campfire
      {1.75, 493.0f, true},  // 5 from the campfire, 7 from the spawn point
      {0.5, 491.0f, false},  // 7 from the campfire
  };
  ask(g, 1, ClientMessage::SetRunning{false});
  for (const auto& step : steps) {
    ask(g, 1, ClientMessage::Move{{0, -1}});
    // Adding 0.5 before the cast rounds to the nearest step count, so 1.75 s give 35 ticks even if
    // the product falls slightly short.
    for (int i = 0; i < static_cast<int>(step.secs * 20 + 0.5); ++i) g.tick(0.05, 0);
    ask(g, 1, ClientMessage::Move{{0, 0}});
    // Drops the snapshots sent on the way, so those read below show the player at rest.
    to(g, 1);
    std::optional<CharacterSnapshot> me;
    for (int i = 0; i < 6; ++i) g.tick(0.05, 0);  // at least one snapshot
    for (auto& m : to(g, 1)) {
      // Later snapshots overwrite earlier ones, so the newest is the one checked.
      me = std::get<ServerMessage::WorldState>(m.value).data.characters.at("alice:hero");
    }
    ASSERT_TRUE(me.has_value());
    ASSERT_NEAR(me->position.y, step.z, 0.01f);
    EXPECT_EQ(me->near_campfire, step.near) << "at z " << step.z;
  }
}

TEST_F(LoggedIn, ChatIsEchoedToEveryoneInTheWorldAndKeptForFullSnapshots) {
  create("Hero");
  g.connect(2);
  ask(g, 2, ClientMessage::CreateAccount{"bob", "pw"});
  ask(g, 2, ClientMessage::CreateCharacter{"Bobby", "Warrior", plain_look()});
  g.connect(3);  // connected, never in the world
  to(g, 3);
  enter(1, "Hero");
  enter(2, "Bobby");
  // Sets the clock that chat lines are stamped with. Nothing but Chat may be queued afterwards,
  // since std::get below throws on any other message.
  g.tick(0.01, 1700000000);

  g.handle(1, ClientMessage::Chat{"hello there"});
  g.handle(1, ClientMessage::Chat{""});                     // nothing to say
  g.handle(1, ClientMessage::Chat{std::string(201, 'a')});  // too long
  // Taken directly, because to() would throw away the copies for the other connection.
  auto out = g.take_outgoing();
  std::vector<ConnId> got;
  for (const auto& o : out) {
    const auto& c = std::get<ServerMessage::Chat>(o.msg.value);
    EXPECT_EQ(c.sender, "Hero");
    EXPECT_EQ(c.text, "hello there");
    EXPECT_EQ(c.time, 1700000000);
    EXPECT_FALSE(c.is_private);
    got.push_back(o.to);
  }
  // One copy each for the two players, sender included, and none for connection 3. The empty and
  // the 201-character line leave no trace, not even an error to the sender.
  EXPECT_EQ(got, (std::vector<ConnId>{1, 2}));

  // Selecting the same character again brings a fresh full snapshot, the kind that carries the
  // chat log.
  auto r = ask(g, 2, ClientMessage::SelectCharacter{"Bobby"});
  const auto& s = std::get<ServerMessage::WorldState>(r.at(2).value).data;
  ASSERT_EQ(s.chat_log.size(), 1u);
  EXPECT_EQ(s.chat_log[0].text, "hello there");
  EXPECT_EQ(s.characters.size(), 2u);
}

TEST_F(LoggedIn, ACharacterIsInTheWorldOnceAndLeavesWithItsConnection) {
  create("Hero");
  enter(1, "Hero");
  g.connect(2);
  // An account may be logged in on two connections at once; the limit of one applies to the
  // character in the world.
  ask(g, 2, ClientMessage::Login{"alice", "pw"});
  auto r = ask(g, 2, ClientMessage::SelectCharacter{"Hero"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ServerMessage::SelectCharacterFail>(r[0].value));

  r = ask(g, 1, ClientMessage::SelectCharacter{"Hero"});  // selecting it again from its own seat
  EXPECT_TRUE(std::holds_alternative<ServerMessage::SelectCharacterOk>(r.at(0).value));

  // No LeaveWorld was sent: dropping the connection alone has to free the character for connection
  // 2.
  g.disconnect(1);
  r = ask(g, 2, ClientMessage::SelectCharacter{"Hero"});
  EXPECT_TRUE(std::holds_alternative<ServerMessage::SelectCharacterOk>(r.at(0).value));

  // Leaving keeps the connection but takes away its position and its snapshots, so the one-second
  // tick must send it nothing.
  ask(g, 2, ClientMessage::LeaveWorld{});
  EXPECT_FALSE(g.player_position(2).has_value());
  g.tick(1.0, 0);
  EXPECT_TRUE(to(g, 2).empty());
}

}  // namespace
}  // namespace quorvel::standin
