/*
 * A configured crowd of extra players, monsters and corpses is added to the small standing world,
 * and these tests check its parsing, its gear, its movement, its growth and its return. CrowdGame
 * puts one ordinary player into that world, because snapshots are sent to a connection that plays,
 * and run() hands back the last one. Run times add up within a test, so each expected count
 * belongs to a moment on one running clock. The standing world adds its own player, three monsters
 * and one corpse to the totals.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "crowd.hpp"
#include "game.hpp"
#include "monsters.hpp"
#include "quorvel/equipment.hpp"
#include "quorvel/messages.hpp"
#include "quorvel/testsupport/mirror.hpp"
#include "server_loop.hpp"

namespace quorvel::standin {
namespace {

TEST(StandinCrowd, ParsesPlayersMonstersAndCorpses) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t players, monsters, corpses;
  };
  // The accepted rows reach 1000 players and 5000 monsters, and one more of either is refused. A
  // refused text leaves all three numbers at zero, even where the first ones could be read, as in
  // "1,2,3,4".
  const Case cases[] = {
      {"500,1500,100", true, 500, 1500, 100},
      {"0,0,0", true, 0, 0, 0},
      {"1000,5000,1000", true, 1000, 5000, 1000},
      {"1001,0,0", false, 0, 0, 0},
      {"0,5001,0", false, 0, 0, 0},
      {"1,2", false, 0, 0, 0},
      {"1,2,3,4", false, 0, 0, 0},
      {"-1,2,3", false, 0, 0, 0},
      {"1,,3", false, 0, 0, 0},
      {"a,b,c", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CrowdConfig config;
    EXPECT_EQ(parse_crowd(c.text, config), c.ok) << c.text;
    EXPECT_EQ(config.players, c.players) << c.text;
    EXPECT_EQ(config.monsters, c.monsters) << c.text;
    EXPECT_EQ(config.corpses, c.corpses) << c.text;
  }
}

// A game with the given crowd and one player in the world; snapshots come from the connection.
struct CrowdGame {
  Game g;
  explicit CrowdGame(GameConfig config) : g(config) {
    g.connect(1);
    g.handle(1, ClientMessage::CreateAccount{"Alice", "pw"});
    g.handle(1, ClientMessage::CreateCharacter{"Hero", "Warrior",
                                               CharLook{"m", "", "", "", {1, 1, 1}, {1, 1, 1}}});
    g.handle(1, ClientMessage::SelectCharacter{"Hero"});
    // Throws away the log-in replies with their snapshot, so run() sees just what ticks send.
    g.take_outgoing();
  }
  // Runs the world for `secs` in quarter-second steps; the last snapshot sent.
  WorldSnapshot run(double secs) {
    // Each snapshot replaces the one before it without merging; if none was sent, an empty one is
    // returned.
    WorldSnapshot last;
    for (double t = 0.0; t < secs - 1e-9; t += 0.25) {
      g.tick(0.25, 0);
      for (auto& o : g.take_outgoing())
        if (auto* w = std::get_if<ServerMessage::WorldState>(&o.msg.value)) last = w->data;
    }
    return last;
  }
};

GameConfig with_crowd(std::uint32_t players, std::uint32_t monsters, std::uint32_t corpses) {
  GameConfig config;
  // Ramp and cycle keep their defaults here; a test that wants them sets them afterwards.
  config.crowd = CrowdConfig{players, monsters, corpses};
  return config;
}

std::size_t crowd_players(const WorldSnapshot& s) {
  std::size_t n = 0;
  // The comparison adds 1 or 0; the account name sets the crowd apart from the test's own player.
  for (const auto& [key, c] : s.characters) n += c.account == "Crowd";
  return n;
}

TEST(StandinCrowd, TheLargeCrowdWearsFullGearWalksOnLandAndFitsOneFrame) {
  CrowdGame game(with_crowd(500, 1500, 100));
  const WorldSnapshot first = game.run(0.25);
  // One own player, three own monsters and one own corpse come on top of the crowd. Without a ramp
  // set, the whole crowd is there in the first snapshot.
  ASSERT_EQ(first.characters.size(), 501u);
  ASSERT_EQ(first.mobs.size(), 1503u);
  ASSERT_EQ(first.corpses.size(), 101u);

  std::set<MobKind> kinds;
  for (const auto& [id, m] : first.mobs) {
    kinds.insert(m.kind);
    EXPECT_TRUE(walkable(m.position, first.houses)) << id;
  }
  // As many different kinds as the enum has, so no monster kind is absent from the crowd.
  EXPECT_EQ(kinds.size(), static_cast<std::size_t>(WireEnum<MobKind>::count));
  std::set<std::string> classes;
  for (const auto& [key, c] : first.characters) {
    if (c.account != "Crowd") continue;
    classes.insert(c.class_name.str());
    EXPECT_TRUE(walkable(c.position, first.houses)) << key;
    // Every slot the class can fill is filled; a Priest holds nothing in its off hand.
    for (const char* slot : {"MainHand", "Head", "Chest", "Legs", "Feet", "Hands"})
      EXPECT_TRUE(c.equipment.contains(slot)) << key << " " << slot;
    EXPECT_EQ(c.equipment.contains("OffHand"), c.class_name != "Priest") << key;
    for (const auto& [slot, item] : c.equipment) {
      // The map is keyed by text, so the key has to be a real slot before can_equip_in_slot() can
      // judge the item in it.
      const auto s = slot_from_key(slot);
      ASSERT_TRUE(s.has_value()) << slot;
      EXPECT_TRUE(can_equip_in_slot(item, c.class_name, *s)) << key << " " << item;
    }
  }
  EXPECT_EQ(classes.size(), 3u);

  const auto frame = testsupport::serialize_server(ServerMessage::WorldState{first});
  EXPECT_LT(frame.size(), std::size_t{MAX_PAYLOAD});

  // Ten seconds later most of them stand somewhere else.
  const WorldSnapshot later = game.run(10.0);
  std::size_t moved = 0;
  for (const auto& [key, c] : later.characters)
    if (c.account == "Crowd" && !(c.position == first.characters.at(key).position)) ++moved;
  // Ids 1 to 3 are the standing world's monsters and do not count. More than 2000 * 9 / 10 = 1800
  // of the crowd must have moved.
  for (const auto& [id, m] : later.mobs)
    if (id > 3 && !(m.position == first.mobs.at(id).position)) ++moved;
  EXPECT_GT(moved, (500u + 1500u) * 9 / 10);
}

TEST(StandinCrowd, GrowsOverItsRampAndComesBackWithNewIds) {
  // With a cycle of 20 s the crowd is there from 0 to 20 s, away until 40 s and back until 60 s,
  // growing over the first 10 s of each stay. The runs below stop at 5, 15, 25 and 55 s: half
  // grown, full, away, and 15 s into the second stay.
  GameConfig config = with_crowd(100, 200, 10);
  config.crowd.ramp_secs = 10.0;
  config.crowd.cycle_secs = 20.0;
  CrowdGame game(config);

  const WorldSnapshot half = game.run(5.0);
  // Half the ramp gives 50 of 100 players and 100 of 200 monsters; the margin allows for the
  // moment at which the snapshot was taken.
  EXPECT_NEAR(static_cast<double>(crowd_players(half)), 50.0, 3.0);
  EXPECT_NEAR(static_cast<double>(half.mobs.size() - 3), 100.0, 5.0);

  const WorldSnapshot full = game.run(10.0);
  EXPECT_EQ(crowd_players(full), 100u);
  EXPECT_EQ(full.mobs.size(), 203u);
  EXPECT_EQ(full.corpses.size(), 11u);

  const WorldSnapshot gone = game.run(10.0);  // 25 s: away since 20 s
  EXPECT_EQ(gone.characters.size(), 1u);
  EXPECT_EQ(gone.mobs.size(), 3u);
  EXPECT_EQ(gone.corpses.size(), 1u);

  const WorldSnapshot back = game.run(30.0);  // 55 s: back since 40 s, fully grown
  EXPECT_EQ(crowd_players(back), 100u);
  EXPECT_EQ(back.mobs.size(), 203u);
  // Nobody of the second stay may reuse a key or id of the first; the test's own player and
  // monsters 1 to 3 stay and are exempt.
  for (const auto& [key, c] : back.characters)
    EXPECT_TRUE(c.account != "Crowd" || !full.characters.contains(key)) << key;
  for (const auto& [id, m] : back.mobs) EXPECT_TRUE(id <= 3 || !full.mobs.contains(id)) << id;
}

TEST(StandinCrowd, HouseChurnChangesTheListBackAndForth) {
  GameConfig config;
  config.house_churn_secs = 1.0;
  CrowdGame game(config);
  std::vector<std::size_t> counts;
  std::set<std::uint64_t> revisions;
  for (int i = 0; i < 6; ++i) {
    game.g.tick(1.0, 0);
    for (auto& o : game.g.take_outgoing()) {
      if (auto* w = std::get_if<ServerMessage::WorldState>(&o.msg.value)) {
        revisions.insert(w->data.houses_rev);
        // A snapshot without a list means the houses are unchanged, so just those that carry one
        // are counted.
        if (!w->data.houses.empty()) counts.push_back(w->data.houses.size());
      }
    }
  }
  // Each change takes a new revision, even when the list returns to three houses it had before;
  // otherwise a client holding an older revision could not notice it.
  EXPECT_EQ(revisions.size(), 6u);
  EXPECT_EQ(counts, (std::vector<std::size_t>{3, 2, 3, 2, 3, 2}));
}

}  // namespace
}  // namespace quorvel::standin
