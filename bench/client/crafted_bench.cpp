// What one hostile or broken message from the server costs the client: the dispatcher's frame that
// bounds and applies it, the work derived from it (paved tiles, the house labels' index, the actor
// map's probes), and a display frame with every window open while a huge vendor offer and corpse
// arrive and new player data comes every frame. Each must stay well inside a 50 ms frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/core/bounds.hpp"
#include "client/core/dispatch.hpp"
#include "client/hud/hud_plugin.hpp"
#include "client/hud/label_rules.hpp"
#include "client/hud/windows.hpp"
#include "client/world/actors.hpp"
#include "client/world/paving.hpp"
#include "client/world/props.hpp"
#include "common/hud_app.hpp"
#include "engine/app/app.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/plugin.hpp"
#include "support/dispatch_fixture.hpp"

namespace {

using namespace client;
using SM = quorvel::ServerMessage;

constexpr float FAR = 1e30f;

quorvel::WorldSnapshot snapshot_with(std::size_t houses, std::size_t far_characters,
                                     std::size_t name_bytes) {
  quorvel::WorldSnapshot s;
  s.full = true;
  s.houses_rev = 2;
  quorvel::CharacterSnapshot me;
  me.key = "acc:hero";
  me.name = std::string(name_bytes, 'n');
  me.position = {160, 500};
  me.look = {"m", "hair_nowhere", "", "", {NAN, 1, 1}, {1, 1, 1}};
  s.characters.insert({me.key, me});
  for (std::size_t i = 0; i < far_characters; ++i) {
    quorvel::CharacterSnapshot c;
    c.key = "k" + std::to_string(i);
    c.position = {FAR, -FAR};
    s.characters.insert({c.key, c});
  }
  for (std::size_t i = 0; i < houses; ++i)
    s.houses.push_back({100 + 3 * static_cast<std::int32_t>(i % 3), 420, quorvel::HouseKind::House,
                        quorvel::HouseFacing::South, "", ""});
  return s;
}

// One message as the network client would hand it over; the dispatcher's frame in the world.
struct Crafted {
  const char* name;
  SM message;
  std::size_t copies = 1;  // a burst: as many as one read of the socket can hold
};

std::vector<Crafted> crafted_messages() {
  std::vector<Crafted> out;
  out.push_back({"chat_line_of_a_megabyte",
                 SM::Chat{std::string(1000, 's'), std::string(1000000, 't'), 1, true}});
  out.push_back({"snapshot_own_name_of_a_megabyte", SM::WorldState{snapshot_with(0, 0, 1000000)}});
  out.push_back({"snapshot_of_100000_houses", SM::WorldState{snapshot_with(100000, 0, 4)}});
  out.push_back({"snapshot_of_8000_far_characters", SM::WorldState{snapshot_with(0, 8000, 4)}});
  out.push_back(
      {"vendor_offer_of_100000_rows",
       SM::VendorStock{
           "smith", std::vector<quorvel::StockEntry>(100000, {"Bread", 1, true, {}}), {}}});
  quorvel::EquipmentMap strays;
  for (int i = 0; i < 100000; ++i) strays.try_emplace(fmt::format("s{:06}", i), "");
  out.push_back({"player_data_of_100000_unknown_slots", SM::PlayerData{{}, strays, {}, 0}});
  out.push_back(
      {"corpse_of_60000_items",
       SM::CorpseLoot{7, std::vector<quorvel::ItemStack>(60000, {"Bone", 1, 20, "Material"}), 0}});
  // The smallest frames in a burst: one read of 1 MiB holds about this many.
  out.push_back({"burst_of_100000_chat_lines", SM::Chat{"a", "b", 1, true}, 100000});
  out.push_back({"burst_of_40000_empty_snapshots", SM::WorldState{}, 40000});
  out.push_back({"burst_of_150000_gather_ends", SM::GatherEnd{}, 150000});
  return out;
}

void BM_DispatchCrafted(benchmark::State& st, SM message, std::size_t copies) {
  client::testing::DispatchFixture f;
  for (auto _ : st) {
    st.PauseTiming();
    f.net.inbox.assign(copies, message);
    st.ResumeTiming();
    f.frame(AppState::Game);
    benchmark::DoNotOptimize(f.world.rev);
  }
}

// The sets a changed house list costs once it is bounded: paved tiles, the prop bake's house
// tiles, the label index, and the footprint comparison that every new snapshot costs.
void BM_HouseListChange(benchmark::State& st) {
  SM m = SM::WorldState{snapshot_with(100000, 0, 4)};
  bound_incoming(m);
  const quorvel::WorldSnapshot& snap = std::get<SM::WorldState>(m.value).data;
  for (auto _ : st) {
    HouseListWatch watch;
    benchmark::DoNotOptimize(watch.differs(snap.houses));
    watch.remember(snap.houses);
    benchmark::DoNotOptimize(paved_tiles(snap.houses).size());
    benchmark::DoNotOptimize(house_tile_set(snap).size());
    const HousesByTile index(snap.houses);
    benchmark::DoNotOptimize(index.find(100, 420));
  }
  st.counters["houses"] = static_cast<double>(snap.houses.size());
}
BENCHMARK(BM_HouseListChange)->Unit(benchmark::kMillisecond);

void BM_HouseListUnchanged(benchmark::State& st) {
  SM m = SM::WorldState{snapshot_with(100000, 0, 4)};
  bound_incoming(m);
  const quorvel::WorldSnapshot& snap = std::get<SM::WorldState>(m.value).data;
  HouseListWatch watch;
  watch.remember(snap.houses);
  for (auto _ : st) benchmark::DoNotOptimize(watch.differs(snap.houses));
}
BENCHMARK(BM_HouseListUnchanged)->Unit(benchmark::kMicrosecond);

// A display frame with every window open while new player data comes every frame, after a vendor
// offer of 100,000 rows and a corpse of 60,000 items arrived.
void BM_WindowsUnderCraftedData(benchmark::State& st) {
  engine::App app;
  bench::add_headless_hud(app);
  Session& s = *app.world().resource_mut<Session>();
  s.account = "acc";
  s.character = "hero";
  quorvel::WorldSnapshot& snap = app.world().resource_mut<WorldState>()->snapshot;
  quorvel::CharacterSnapshot me;
  me.position = {160, 500};
  snap.characters[s.char_key()] = me;
  quorvel::NpcSnapshot npc;
  npc.id = "smith";
  npc.position = {160, 500};
  snap.npcs["smith"] = npc;
  quorvel::CorpseSnapshot c;
  c.position = {161, 501};
  snap.corpses[7u] = c;
  app.world().spawn(EntityId{EntityId::Player{s.char_key()}},
                    RenderTarget{glm::vec3(160.0f, 0.0f, 500.0f)});
  for (Crafted& cm : crafted_messages()) {
    if (!std::holds_alternative<SM::VendorStock>(cm.message.value) &&
        !std::holds_alternative<SM::CorpseLoot>(cm.message.value))
      continue;
    bound_incoming(cm.message);
    if (auto* v = std::get_if<SM::VendorStock>(&cm.message.value)) {
      VendorShop& shop = *app.world().resource_mut<VendorShop>();
      shop.npc_id = v->npc_id;
      shop.stock = v->stock;
      shop.rev += 1;
    } else if (auto* l = std::get_if<SM::CorpseLoot>(&cm.message.value)) {
      CorpseLootState& loot = *app.world().resource_mut<CorpseLootState>();
      loot.corpse = l->corpse_id;
      loot.items = l->items;
      loot.rev += 1;
    }
  }
  HudFlags& f = *app.world().resource_mut<HudFlags>();
  f.inventory_open = f.player_open = true;
  f.vendor = "smith";
  f.corpse = 7u;
  for (int i = 0; i < 5; ++i) app.update();
  for (auto _ : st) {
    app.world().resource_mut<PlayerData>()->received = true;
    app.update();
  }
}
BENCHMARK(BM_WindowsUnderCraftedData)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (Crafted& c : crafted_messages())
    benchmark::RegisterBenchmark((std::string("BM_DispatchCrafted/") + c.name).c_str(),
                                 BM_DispatchCrafted, c.message, c.copies)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
