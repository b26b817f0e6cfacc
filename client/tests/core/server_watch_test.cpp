/*
 * Checks the watch that notices a silent server and a player's own character missing from the
 * snapshots. WatchApp runs watch_server_system in a small app; a test changes the clock, the
 * network client or the snapshot, calls update() and reads the ServerWatch resource. Both
 * conditions are logged when they begin, not on each frame, while their flags stay up as long as
 * they last. The final test runs the reset system by itself.
 */
#include <gtest/gtest.h>

#include "client/core/outside_data.hpp"
#include "client/core/server_watch.hpp"
#include "engine/app/app.hpp"
#include "support/log_capture.hpp"

namespace client {
namespace {

using namespace std::chrono_literals;

struct WatchApp {
  WatchApp() {
    app.init_resource<NetClient>().init_resource<WorldState>().init_resource<Session>();
    app.init_resource<ServerWatch>();
    app.add_systems(engine::Update, engine::system(watch_server_system));
    NetClient& n = net();
    // The clock captures this, so a WatchApp must stay where it was built; a copy or move would
    // leave the lambda pointing at the old object.
    n.clock = [this] { return now; };
    n.connected = true;
    n.last_received = now;
    Session& s = *app.world().resource_mut<Session>();
    s.account = "Ana";
    s.character = "Hero";
  }
  NetClient& net() { return *app.world().resource_mut<NetClient>(); }
  const ServerWatch& watch() { return *app.world().resource<ServerWatch>(); }
  // Passing nullopt makes a snapshot that has arrived but does not hold the own character, which
  // differs from no snapshot at all.
  void snapshot_with(std::optional<quorvel::Vec2> me) {
    WorldState& w = *app.world().resource_mut<WorldState>();
    w.received = true;
    w.snapshot.characters = {};
    if (me) {
      quorvel::CharacterSnapshot c;
      c.position = *me;
      // The key is account and character in lower case, joined by a colon: "Ana" and "Hero" from
      // the session become "ana:hero".
      w.snapshot.characters.insert({"ana:hero", c});
    }
  }
  engine::App app;
  NetClient::Clock::time_point now{100s};
};

TEST(ServerWatch, ASilentServerIsLoggedOnceAndShownWhileItLasts) {
  testing::LogCapture log;
  WatchApp w;
  w.app.update();
  // Silence starts beyond 30 seconds, not at 30: the second step is still quiet and 31 is the
  // first to count.
  const struct {
    std::chrono::seconds since;
    bool silent;
  } steps[] = {{29s, false}, {30s, false}, {31s, true}, {60s, true}, {120s, true}};
  for (const auto& s : steps) {
    // Counted from the last byte, not from the step before, so the table holds absolute gaps.
    w.now = *w.net().last_received + s.since;
    w.app.update();
    EXPECT_EQ(w.watch().silent, s.silent) << s.since.count();
  }
  EXPECT_EQ(w.watch().notice(), SILENT_SERVER_NOTICE);
  // Three of the steps were silent, yet they make one line.
  EXPECT_EQ(log.with("has sent nothing").size(), 1u);

  w.net().last_received = w.now;  // a byte arrives
  w.app.update();
  EXPECT_FALSE(w.watch().silent);
  EXPECT_EQ(w.watch().notice(), "");
  // 40 seconds is past the limit again; the byte in between ended the first silence, so this one
  // is logged anew.
  w.now += 40s;
  w.app.update();
  EXPECT_EQ(log.with("has sent nothing").size(), 2u) << "a new silence is a new line";

  // The gap is still 40 seconds here, so only the lost connection can lower the flag.
  w.net().connected = false;  // a closed connection is an error, not a silence
  w.app.update();
  EXPECT_FALSE(w.watch().silent);
}

TEST(ServerWatch, AMissingOwnCharacterIsLoggedOnceAndShownWhileItLasts) {
  testing::LogCapture log;
  WatchApp w;
  w.app.update();
  EXPECT_FALSE(w.watch().player_missing) << "no snapshot yet says nothing";
  // A position that cannot be on the ground, such as 1e30 or NaN, counts as missing just like an
  // absent character. Steps two to five are therefore one long absence, with one line at its start
  // and one at its end.
  const struct {
    std::optional<quorvel::Vec2> me;
    bool missing;
  } steps[] = {
      {quorvel::Vec2{160, 500}, false},
      {std::nullopt, true},
      {std::nullopt, true},
      {quorvel::Vec2{1e30f, 1e30f}, true},
      {quorvel::Vec2{NAN, 500}, true},
      {quorvel::Vec2{160, 501}, false},
  };
  for (const auto& s : steps) {
    w.snapshot_with(s.me);
    w.app.update();
    w.app.update();  // an unchanged snapshot keeps the verdict
    EXPECT_EQ(w.watch().player_missing, s.missing);
  }
  EXPECT_EQ(log.with("no usable place for the own character").size(), 1u);
  EXPECT_EQ(log.with("own character is back").size(), 1u);
}

TEST(ServerWatch, LeavingTheWorldClearsTheNotice) {
  engine::App app;
  // Both flags start raised, so a reset that forgot one of them would fail the comparison.
  app.insert_resource(ServerWatch{true, true});
  app.add_systems(engine::Update, engine::system(reset_server_watch));
  app.update();
  EXPECT_EQ(*app.world().resource<ServerWatch>(), ServerWatch{});
}

}  // namespace
}  // namespace client
