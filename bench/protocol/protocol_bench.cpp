// Decode of a realistic world snapshot reply and encode of requests.
// Counters: bytes_per_second (payload bytes), allocs_per_op (global operator new calls per decode).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "quorvel/messages.hpp"
#include "quorvel/testsupport/alloc_probe.hpp"
#include "quorvel/testsupport/mirror.hpp"

namespace {

using namespace quorvel;

const char* const kSlots[] = {"MainHand", "OffHand", "Head",  "Neck",    "Chest",   "Legs",
                              "Feet",     "Wrists",  "Hands", "Finger1", "Finger2", "Back"};
const char* const kItems[] = {"Iron_Sword_03",     "Oak_Shield",       "Leather_Cap_02",
                              "Silver_Amulet",     "Chain_Hauberk_05", "Studded_Leggings",
                              "Plate_Sabatons_04", "Cloth_Wraps",      "Splint_Gauntlets_01",
                              "Ruby_Ring",         "Sapphire_Ring_02", "Wool_Cloak"};

// How many of each kind a snapshot holds.
struct WorldSize {
  int characters, mobs, npcs, chat, nodes, houses, corpses;
};
// A player alone at the edge of the map; the crowded plaza of a busy evening; a server's whole
// populated island.
constexpr WorldSize kSmall{3, 8, 4, 10, 5, 2, 2};
constexpr WorldSize kTypical{200, 300, 20, 100, 30, 10, 50};
constexpr WorldSize kLarge{1000, 1500, 60, 300, 120, 60, 250};

WorldSnapshot realistic_world(const WorldSize& n) {
  WorldSnapshot s;
  for (int i = 0; i < n.characters; ++i) {
    const std::string account = "account" + std::to_string(i);
    const std::string key = account + ":" + "adventurer" + std::to_string(i);
    CharacterSnapshot c;
    c.account = account;
    c.name = "Adventurer" + std::to_string(i);
    c.key = key;
    c.class_name = i % 2 ? "Warrior" : "Mage";
    c.level = 1 + i % 60;
    c.xp = i * 137;
    c.position = {100.0f + i, 200.0f + i * 0.5f};
    c.direction = {0.6f, -0.8f};
    c.facing = 0.01f * i;
    c.health = 80;
    c.max_health = 100;
    if (i % 3 == 0) c.food_buff_end = 1700000000.0 + i;
    c.seated = i % 7 == 0;
    c.equipment = {};
    for (int k = 0; k < 6 + i % 7; ++k) c.equipment[kSlots[k]] = kItems[(k + i) % 12];
    c.look = {i % 2 ? "m" : "f",  "hair_0" + std::to_string(i % 5),
              "brows_01",         i % 2 ? "beard_02" : "",
              {1.0f, 0.9f, 0.8f}, {0.3f, 0.2f, 0.1f}};
    c.running = i % 2 == 0;
    s.characters[key] = std::move(c);
  }
  for (int k = 0; k < n.mobs; ++k) {
    const auto i = static_cast<std::uint32_t>(k);
    s.mobs[1000 + i] = {1000 + i,
                        "Skeleton Warrior",
                        static_cast<MobKind>(i % 12),
                        {50.0f + i, 60.0f + i},
                        1.0f,
                        40,
                        50,
                        static_cast<std::int32_t>(i % 30)};
  }
  for (int i = 0; i < n.npcs; ++i) {
    const std::string id = "npc_" + std::to_string(i);
    s.npcs[id] = {id, "Trader Mira", 10, {10.0f, 10.0f * i}, 0.0f, i % 2 == 0};
  }
  for (int i = 0; i < n.chat; ++i) {
    s.chat_log.push_back({"Adventurer" + std::to_string(i),
                          "Anyone up for a trip to the crypt tonight? Bring potions.",
                          1700000000 + i});
  }
  for (int i = 0; i < n.nodes; ++i) s.depleted_nodes.push_back({i, 2 * i, 12.5f});
  for (int i = 0; i < n.houses; ++i) {
    s.houses.push_back({10 * i, 20, HouseKind::House, HouseFacing::South,
                        "account" + std::to_string(i), "Adventurer" + std::to_string(i)});
  }
  ChestSnapshot chest{{5.0f, 5.0f}, {}, 123456};
  for (int i = 0; i < 40; ++i) {
    if (i % 3 == 0) {
      chest.items.slots.push_back(ItemStack{"Log_01", 10, 100, "Material"});
    } else {
      chest.items.slots.push_back(std::nullopt);
    }
  }
  s.chest = chest;
  for (int k = 0; k < n.corpses; ++k) {
    const auto i = static_cast<std::uint32_t>(k);
    CorpseSnapshot c{5000 + i, MobKind::Goblin, "Goblin Scout", {1.0f * i, 2.0f}, "Adventurer1", {},
                     150};
    for (std::uint32_t j = 0; j < 1 + i % 4; ++j) {
      c.items.push_back({"Leather_Cap_02", 1, 1, "Equipment"});
    }
    s.corpses[c.id] = std::move(c);
  }
  s.full = true;
  s.houses_rev = 12;
  s.chest_rev = 40;
  s.move_run_speed = 6.0f;
  s.move_walk_speed = 3.0f;
  return s;
}

void BM_DecodeWorldState(benchmark::State& state, WorldSize size) {
  const auto payload =
      quorvel::testsupport::serialize_server(ServerMessage::WorldState{realistic_world(size)});
  // Each result is freed outside the timed part: freeing is not decoding. Small results are freed
  // a few at a time, so pausing the clock does not weigh on them; the batch stays well below the
  // heap's trim threshold, or the allocator would return and fault in pages on every batch.
  const std::size_t kBatch = std::max<std::size_t>(1, (std::size_t{16} << 10) / payload.size());
  std::vector<WireResult<ServerMessage>> results;
  results.reserve(kBatch);
  std::uint64_t allocs = 0;
  for (auto _ : state) {
    const auto before = quorvel::testsupport::allocation_count();
    results.push_back(ServerMessage::deserialize(payload));
    allocs += quorvel::testsupport::allocation_count() - before;
    if (!results.back().ok()) state.SkipWithError("decode failed");
    if (results.size() == kBatch) {
      state.PauseTiming();
      results.clear();
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
  state.counters["payload_bytes"] = static_cast<double>(payload.size());
  state.counters["allocs_per_op"] =
      static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_DecodeWorldState, small, kSmall);
BENCHMARK_CAPTURE(BM_DecodeWorldState, typical, kTypical);
BENCHMARK_CAPTURE(BM_DecodeWorldState, large, kLarge)->Unit(benchmark::kMicrosecond);

// A hostile reply: a player's equipment map of 100,000 entries sent in reverse key order.
void BM_DecodeReversedEquipmentMap(benchmark::State& state) {
  std::vector<std::uint8_t> payload;
  WireWriter w(payload);
  w.put_u32(23);  // PlayerData
  w.put_u64(0);   // no inventory slots
  w.put_u64(0);   // its extra
  constexpr int kEntries = 100000;
  w.put_u64(kEntries);
  for (int i = kEntries; i > 0; --i) {
    w.put_text("slot" + std::to_string(1000000 + i));
    w.put_text("item");
  }
  for (int i = 0; i < 4; ++i) w.put_i32(0);  // stats
  w.put_u64(0);
  w.put_i32(0);
  w.put_f32(0.0f);
  w.put_i64(0);  // coins
  for (auto _ : state) {
    auto r = ServerMessage::deserialize(payload);
    if (!r.ok()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_DecodeReversedEquipmentMap)->Unit(benchmark::kMillisecond);

// A hostile world state: 32,768 monsters whose keys all share one home slot of a 65,536-slot
// index hashed without a secret (key times a fixed odd constant, high bits). Arg 0 sends the
// same number of ordinary sequential keys, for comparison.
std::vector<std::uint8_t> world_of_mob_keys(bool aimed) {
  constexpr std::size_t kMobs = 32768;
  std::vector<std::uint32_t> keys;
  keys.reserve(kMobs);
  for (std::uint32_t k = 1; keys.size() < kMobs; ++k) {
    if (!aimed || ((std::uint64_t{k} * 0x9E3779B97F4A7C15ull) >> 48) == 0x1234) keys.push_back(k);
  }
  WorldSnapshot s;
  for (auto k : keys) {
    s.mobs[k] = {k, "Skeleton Warrior", MobKind::Goblin, {1.0f, 2.0f}, 0.0f, 40, 50, 3};
  }
  s.full = true;
  return quorvel::testsupport::serialize_server(ServerMessage::WorldState{std::move(s)});
}

void BM_DecodeWorldStateMobKeys(benchmark::State& state) {
  const auto payload = world_of_mob_keys(state.range(0) != 0);
  for (auto _ : state) {
    auto r = ServerMessage::deserialize(payload);
    if (!r.ok()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
  state.counters["payload_bytes"] = static_cast<double>(payload.size());
}
BENCHMARK(BM_DecodeWorldStateMobKeys)
    ->ArgName("aimed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_EncodeRequests(benchmark::State& state) {
  const ClientMessage msgs[] = {
      ClientMessage::Move{{0.6f, -0.8f}},
      ClientMessage::SetTarget{TargetType::Mob, "1042", true},
      ClientMessage::Chat{"Anyone up for a trip to the crypt tonight?"},
      ClientMessage::InventoryMove{3, 17, 0},
      ClientMessage::CreateCharacter{
          "Adventurer", "Warrior", {"m", "hair_02", "brows_01", "", {1, 1, 1}, {1, 1, 1}}},
      ClientMessage::HouseChestDeposit{100, 200, 5, 1},
      ClientMessage::AttackTarget{},
  };
  std::vector<std::uint8_t> out;
  out.reserve(256);
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& m : msgs) {
      out.clear();
      m.serialize(out);
      bytes += out.size();
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(msgs)));
}
BENCHMARK(BM_EncodeRequests);

}  // namespace

BENCHMARK_MAIN();
