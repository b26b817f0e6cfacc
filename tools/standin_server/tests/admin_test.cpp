// Administrators' cheats on the stand-in: only the account named by the switch may grant coins or
// set movement speeds; speeds must be numbers above 0, and the purse saturates.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "game.hpp"

namespace quorvel::standin {
namespace {

constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();

// "Root" (the administrator) on connection 1 and "Pleb" on connection 2, both in the world.
struct Cheats : ::testing::Test {
  // Optional so that SetUp can build the game once the configuration names its administrator.
  std::optional<Game> g;
  // Messages received, by connection, in order of arrival; they pile up until a helper clears that
  // connection's list.
  std::map<ConnId, std::vector<ServerMessage>> got;

  void SetUp() override {
    GameConfig config;
    // Lower case here against "ROOT" below: the tests expect the match to ignore case.
    config.admin_account = "root";
    g.emplace(config);
    join(1, "ROOT", "Rooty");
    join(2, "Pleb", "Plebby");
  }
  // Takes a new connection all the way into the world. The replies stay in `got`, where the first
  // test reads them.
  void join(ConnId id, const std::string& account, const std::string& character) {
    g->connect(id);
    g->handle(id, ClientMessage::CreateAccount{account, "pw"});
    g->handle(id, ClientMessage::CreateCharacter{character, "Warrior",
                                                 CharLook{"m", "", "", "", {1, 1, 1}, {1, 1, 1}}});
    g->handle(id, ClientMessage::SelectCharacter{character});
    drain();
  }
  // Sorts outgoing messages by receiver. It has to follow each handle or tick, or leftovers would
  // turn up among the next request's replies.
  void drain() {
    for (auto& o : g->take_outgoing()) got[o.to].push_back(std::move(o.msg));
  }
  template <class T>
  std::vector<T> received(ConnId id) {
    std::vector<T> out;
    for (const auto& m : got[id])
      if (const auto* v = std::get_if<T>(&m.value)) out.push_back(*v);
    return out;
  }
  // Clears only the asker's list first, so the result is what this one request brought that
  // connection.
  std::vector<ServerMessage> ask(ConnId id, ClientMessage msg) {
    got[id].clear();
    g->handle(id, msg);
    drain();
    return got[id];
  }
  std::int64_t coins(ConnId id) {
    got[id].clear();
    g->handle(id, ClientMessage::UseItem{999});  // answered with the player data, unchanged
    drain();
    return received<ServerMessage::PlayerData>(id).back().coins;
  }
  // Snapshots come from ticks, not from a request, so up to ten steps of 0.05, half a second of
  // game time, are run until one arrives.
  WorldSnapshot next_snapshot(ConnId id) {
    got[id].clear();
    for (int i = 0; i < 10 && received<ServerMessage::WorldState>(id).empty(); ++i) {
      g->tick(0.05, 1000);
      drain();
    }
    return received<ServerMessage::WorldState>(id).back().data;
  }
};

TEST_F(Cheats, OnlyTheNamedAccountIsAnAdministrator) {
  // Reads the replies from joining, so it must come before coins(), ask() or next_snapshot(),
  // which clear them.
  EXPECT_EQ(received<ServerMessage::CreateAccountOk>(1).at(0).is_admin, true);
  EXPECT_EQ(received<ServerMessage::AdminStatus>(1),
            (std::vector{ServerMessage::AdminStatus{true}}));
  EXPECT_EQ(received<ServerMessage::CreateAccountOk>(2).at(0).is_admin, false);
  EXPECT_EQ(received<ServerMessage::AdminStatus>(2),
            (std::vector{ServerMessage::AdminStatus{false}}));

  const std::int64_t before = coins(2);
  for (const ClientMessage& m : {ClientMessage{ClientMessage::CheatAddCoins{10000}},
                                 ClientMessage{ClientMessage::CheatSetMoveSpeed{20, 10}},
                                 ClientMessage{ClientMessage::AdminListAccounts{}}}) {
    const auto r = ask(2, m);
    // A size of exactly one shows that the refusal is the only answer.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::get<ServerMessage::AdminActionFail>(r[0].value).reason,
              "Only administrators may do that.");
  }
  // Purse and speed are read again to show that the refused requests had no effect behind the
  // message.
  EXPECT_EQ(coins(2), before);
  EXPECT_EQ(next_snapshot(2).move_run_speed, 8.0f);
}

TEST_F(Cheats, CoinGrantsAddToThePurseAndSaturate) {
  const std::int64_t start = coins(1);
  struct Case {
    const char* name;
    std::int64_t amount;
    std::int64_t after;
  };
  // The cases share one purse and build on each other, so their order matters: the first two reach
  // start + 10001, a grant of MAX then stops at MAX, and -MAX brings it down to exactly 0. The
  // last amount has no positive counterpart in 64 bits, so negating it would overflow; the purse
  // must stay at 0.
  const std::vector<Case> cases = {
      {"one gold", 10000, start + 10000},
      {"one copper", 1, start + 10001},
      {"up to the limit", MAX, MAX},
      {"past the limit", MAX, MAX},
      {"taken back", -MAX, 0},
      {"below nothing", std::numeric_limits<std::int64_t>::min(), 0},
  };
  for (const Case& c : cases) {
    const auto r = ask(1, ClientMessage::CheatAddCoins{c.amount});
    ASSERT_EQ(r.size(), 1u) << c.name;
    EXPECT_EQ(std::get<ServerMessage::PlayerData>(r[0].value).coins, c.after) << c.name;
  }
  EXPECT_GT(coins(2), 0) << "another purse is untouched";
}

TEST_F(Cheats, SpeedsAboveZeroMoveThePlayerFasterForTheLogIn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each pair has one bad value, so run and walk are tested separately. NaN compares false with
  // everything and infinity is above 0, so a plain comparison with 0 would not catch both.
  for (const auto& [run, walk] : std::vector<std::pair<float, float>>{
           {0, 4}, {8, 0}, {-1, 4}, {nan, 4}, {8, inf}, {-inf, 4}}) {
    const auto r = ask(1, ClientMessage::CheatSetMoveSpeed{run, walk});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::get<ServerMessage::AdminActionFail>(r[0].value).reason,
              "Move speeds must be numbers above 0.");
  }
  EXPECT_EQ(next_snapshot(1).move_run_speed, 8.0f);

  // Success is silent; the new speeds show only in the next snapshot.
  EXPECT_TRUE(ask(1, ClientMessage::CheatSetMoveSpeed{16, 6}).empty());
  const WorldSnapshot s = next_snapshot(1);
  EXPECT_EQ(s.move_run_speed, 16.0f);
  EXPECT_EQ(s.move_walk_speed, 6.0f);
  EXPECT_EQ(next_snapshot(2).move_run_speed, 8.0f) << "another player's speeds stay";

  // Both run east for a second: the administrator covers twice the ground.
  const auto x = [&](ConnId id) { return g->player_position(id)->x; };
  const float x1 = x(1), x2 = x(2);
  g->handle(1, ClientMessage::Move{{1, 0}});
  g->handle(2, ClientMessage::Move{{1, 0}});
  // Ten ticks of 0.1 make one second, so the distance covered equals the speed; one Move is enough
  // because the direction holds between ticks.
  for (int i = 0; i < 10; ++i) g->tick(0.1, 1000);
  EXPECT_NEAR(x(1) - x1, 16.0f, 0.01f);
  EXPECT_NEAR(x(2) - x2, 8.0f, 0.01f);

  // A new log-in starts from the server's own speeds.
  ask(1, ClientMessage::Logout{});
  // Same account and character on the same connection, so only the log-in itself can have reset
  // the speed.
  ask(1, ClientMessage::Login{"root", "pw"});
  ask(1, ClientMessage::SelectCharacter{"Rooty"});
  EXPECT_EQ(next_snapshot(1).move_run_speed, 8.0f);
}

}  // namespace
}  // namespace quorvel::standin
