/*
 * Fights and wandering are checked by driving a real Game in-process: requests go in through
 * handle(), time passes through tick(), and what take_outgoing() yields is kept in `got`. The
 * fixture brings one character into the world, and each test then reads attacks, heals and
 * snapshots back out of `got` by message type. A Game is built from `config` in start(), so a test
 * that changes a setting has to call start() again before it runs the world. Expected counts
 * follow from adding up the run() times of a test, since the world's clock moves nowhere else.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game.hpp"
#include "quorvel/houses.hpp"
#include "quorvel/island.hpp"
#include "quorvel/items.hpp"

namespace quorvel::standin {
namespace {

// One player ("alice:hero") in the world, with the messages the game sent it kept.
struct InTheWorld : ::testing::Test {
  GameConfig config;
  std::optional<Game> g;
  // Grows over all run() calls of a test and is not emptied by start(), so received() and blows()
  // count from the beginning of the test unless it is cleared by hand.
  std::vector<ServerMessage> got;

  void SetUp() override { start(); }
  void start() {
    // emplace() destroys the Game before it, so account, character and monsters all start afresh.
    g.emplace(config);
    g->connect(1);
    g->handle(1, ClientMessage::CreateAccount{"Alice", "pw"});
    g->handle(1, ClientMessage::CreateCharacter{"Hero", "Warrior",
                                                CharLook{"m", "", "", "", {1, 1, 1}, {1, 1, 1}}});
    g->handle(1, ClientMessage::SelectCharacter{"Hero"});
    (void)g->take_outgoing();
  }
  // Advances in 50 ms steps, keeping what connection 1 received.
  void run(double secs) {
    // run(0.3) makes about six ticks; the end has no tolerance, so rounding in the summed `t` can
    // add one more.
    for (double t = 0.0; t < secs; t += 0.05) {
      g->tick(0.05, 1000);
      for (auto& o : g->take_outgoing())
        if (o.to == 1) got.push_back(std::move(o.msg));
    }
  }
  template <class T>
  std::vector<T> received() const {
    std::vector<T> out;
    for (const auto& m : got)
      if (const auto* v = std::get_if<T>(&m.value)) out.push_back(*v);
    return out;
  }
  // The player's blows, without the monsters' answers.
  std::vector<ServerMessage::Attack> blows() const {
    // Both sides of a fight send Attack messages, so they are told apart by the attacker's type.
    std::vector<ServerMessage::Attack> out;
    for (const auto& a : received<ServerMessage::Attack>())
      if (a.attacker_type == TargetType::Player) out.push_back(a);
    return out;
  }
  // back() needs at least one snapshot in `got`, so a test runs 0.3 s or more first; snapshots
  // come about every quarter second.
  WorldSnapshot last_snapshot() const { return received<ServerMessage::WorldState>().back().data; }
};

TEST_F(InTheWorld, MonstersWanderOnDryLandOutsideBuildings) {
  const WorldSnapshot first = [&] {
    run(0.3);
    return last_snapshot();
  }();
  run(30.0);
  std::vector<Footprint> houses;
  for (const auto& h : first.houses) {
    Footprint fp{h.tx, h.ty, h.kind == HouseKind::Chapel ? 4 : 2,
                 h.kind == HouseKind::Chapel ? 6 : 3};
    houses.push_back(fp);
  }
  int moved = 0;
  for (const auto& msg : received<ServerMessage::WorldState>()) {
    for (const auto& [id, m] : msg.data.mobs) {
      // floor() rounds down on both sides of zero, so -0.5 belongs to tile -1, where a plain cast
      // would give 0. The y of a position is the z axis of the tile map.
      const auto tx = static_cast<std::int32_t>(std::floor(m.position.x));
      const auto tz = static_cast<std::int32_t>(std::floor(m.position.y));
      ASSERT_NE(tile_kind(tx, tz), TileKind::Water) << id;
      for (const auto& fp : houses) ASSERT_FALSE(house_footprint_contains(fp, tx, tz)) << id;
      // at() throws for an id the first snapshot did not have, so monsters must also keep their
      // ids.
      const auto& start = first.mobs.at(id).position;
      // Counts sightings away from the start, one per monster and snapshot, not monsters; the test
      // needs just one.
      if (std::hypot(m.position.x - start.x, m.position.y - start.y) > 0.5f) ++moved;
      EXPECT_LE(std::hypot(m.position.x - start.x, m.position.y - start.y), 16.0f)
          << "stays near home";
    }
  }
  EXPECT_GT(moved, 0) << "nobody wandered";
}

TEST_F(InTheWorld, WithoutAWanderRadiusMonstersStayHome) {
  // SetUp() has already built a Game with the default radius, hence the second start().
  config.monsters.wander_radius = 0.0f;
  start();
  run(0.3);
  const WorldSnapshot first = last_snapshot();
  run(10.0);
  for (const auto& [id, m] : last_snapshot().mobs)
    EXPECT_EQ(m.position, first.mobs.at(id).position) << id;
}

TEST_F(InTheWorld, AnAttackedMonsterDiesIntoACorpseThatLiesForAWhile) {
  // The first blow falls within 0.3 s and the second a second later, so death comes between 1.0
  // and 1.3 s. The corpse then ends by about 6.3 s and the monster returns by about 9.3 s; the
  // checks below look at 1.3, 4.3, 6.8 and 9.8 s.
  config.monsters.corpse_secs = 5.0;
  config.monsters.respawn_secs = 8.0;
  config.blow_damage = 20;
  start();
  // The skeleton has 35 health: two blows, one second apart.
  g->handle(1, ClientMessage::SetTarget{TargetType::Mob, "1", true});
  run(0.3);
  auto attacks = blows();
  ASSERT_EQ(attacks.size(), 1u);
  EXPECT_EQ(attacks[0].attacker_type, TargetType::Player);
  EXPECT_EQ(attacks[0].attacker_id, "alice:hero");
  EXPECT_EQ(attacks[0].target_type, TargetType::Mob);
  EXPECT_EQ(attacks[0].target_id, "1");
  EXPECT_EQ(attacks[0].damage, 20);
  EXPECT_EQ(last_snapshot().mobs.at(1).health, 15);

  run(1.0);
  EXPECT_EQ(blows().size(), 2u);
  // One message for two blows, so experience is not paid per blow.
  EXPECT_EQ(received<ServerMessage::Xp>().size(), 1u);
  WorldSnapshot s = last_snapshot();
  EXPECT_FALSE(s.mobs.contains(1));
  ASSERT_EQ(s.corpses.size(), 2u) << "the lasting corpse and the new one";
  // Corpse 100 lies there from the start. With two corpses asserted above, the search cannot end
  // at end().
  const auto fresh = std::find_if(s.corpses.begin(), s.corpses.end(),
                                  [](const auto& c) { return c.first != 100; });
  EXPECT_EQ(fresh->second.kind, MobKind::Skeleton);
  EXPECT_EQ(fresh->second.position, blows().back().target_pos);
  // Something to loot: coins by the monster's level and one piece of gear.
  EXPECT_EQ(fresh->second.coins, 10);
  ASSERT_EQ(fresh->second.items.size(), 1u);
  const ItemDef* drop = item_by_name(fresh->second.items[0].name);
  ASSERT_TRUE(drop);
  EXPECT_EQ(drop->item_type, ItemType::Equipment);

  // The target is still set, so blows would go on here if death did not end the fight.
  run(3.0);
  EXPECT_EQ(blows().size(), 2u) << "no blows at the dead";
  run(2.5);
  s = last_snapshot();
  EXPECT_EQ(s.corpses.size(), 1u) << "the fresh corpse is gone after its time";
  EXPECT_TRUE(s.corpses.contains(100));
  run(3.0);
  ASSERT_TRUE(last_snapshot().mobs.contains(1)) << "back home after the pause";
  EXPECT_EQ(last_snapshot().mobs.at(1).health, last_snapshot().mobs.at(1).max_health);
}

TEST_F(InTheWorld, AFoughtMonsterHitsBackAndWoundsHealOnceTheFightIsOver) {
  // Wounds fall at 0.5 and 1.5 s and the fight ends at 1.7 s, so a heal is due at about 3.5 s. It
  // must be absent at 3.2 s and there at 4.2 s, worth 2 * 4 = 8.
  config.mob_swing_secs = 1.0;
  config.mob_damage = 4;
  config.heal_after_secs = 2.0;
  start();
  g->handle(1, ClientMessage::SetTarget{TargetType::Mob, "2", true});
  run(1.7);  // the monster answers at 0.5 s and 1.5 s
  std::vector<ServerMessage::Attack> answers;
  for (const auto& a : received<ServerMessage::Attack>())
    if (a.attacker_type == TargetType::Mob) answers.push_back(a);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].attacker_id, "2");
  EXPECT_EQ(answers[0].target_type, TargetType::Player);
  EXPECT_EQ(answers[0].target_id, "alice:hero");
  EXPECT_EQ(answers[0].damage, 4);
  EXPECT_EQ(answers[0].target_pos, *g->player_position(1));
  EXPECT_TRUE(received<ServerMessage::Heal>().empty()) << "no heal while being hit";

  g->handle(1, ClientMessage::SetTarget{TargetType::None, "", false});
  run(1.5);
  EXPECT_TRUE(received<ServerMessage::Heal>().empty());
  run(1.0);
  const auto heals = received<ServerMessage::Heal>();
  ASSERT_EQ(heals.size(), 1u);
  EXPECT_EQ(heals[0].amount, 8) << "both wounds at once";
  EXPECT_EQ(heals[0].target_id, "alice:hero");
  run(5.0);
  EXPECT_EQ(received<ServerMessage::Heal>().size(), 1u) << "healed once";
}

TEST_F(InTheWorld, OnlyAMonsterTargetIsFought) {
  struct Case {
    const char* name;
    std::vector<ClientMessage> requests;
    std::size_t blows;  // in 2.1 seconds
  };
  // The last field of SetTarget starts the fight at once; with false the monster is just selected
  // and AttackTarget has to follow. "77" is a number without a monster, while "-2" would hit
  // monster 2 if its sign were dropped.
  const Case cases[] = {
      {"left click: no attack", {ClientMessage::SetTarget{TargetType::Mob, "2", false}}, 0},
      {"then the attack key",
       {ClientMessage::SetTarget{TargetType::Mob, "2", false}, ClientMessage::AttackTarget{}},
       3},
      {"attack on a player", {ClientMessage::SetTarget{TargetType::Player, "alice:hero", true}}, 0},
      {"attack key without target", {ClientMessage::AttackTarget{}}, 0},
      {"a new target stops the fight",
       {ClientMessage::SetTarget{TargetType::Mob, "2", true},
        ClientMessage::SetTarget{TargetType::Npc, "smith", false}},
       0},
      {"no such monster", {ClientMessage::SetTarget{TargetType::Mob, "77", true}}, 0},
      {"not a number", {ClientMessage::SetTarget{TargetType::Mob, "-2", true}}, 0},
  };
  for (const Case& k : cases) {
    // A new world for each case, so that no target or wound carries over; the kept messages need
    // their own clear().
    start();
    got.clear();
    for (const auto& r : k.requests) g->handle(1, r);
    // Blows one second apart, the first soon after the request, make three in 2.1 s.
    run(2.1);
    EXPECT_EQ(blows().size(), k.blows) << k.name;
  }
}

}  // namespace
}  // namespace quorvel::standin
