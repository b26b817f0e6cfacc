// One display frame in the world with every game window open and nothing changing: the display's
// systems, UI interaction, layout and painting, without a window or renderer. A display at rest
// should not lay itself out again.
#include <benchmark/benchmark.h>

#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/hud/hud_plugin.hpp"
#include "client/hud/windows.hpp"
#include "client/world/actors.hpp"
#include "client/world/camera.hpp"
#include "client/world/movement.hpp"
#include "client/world/picking.hpp"
#include "client/world/placing_deed.hpp"
#include "common/hud_app.hpp"
#include "engine/app/app.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/plugin.hpp"

namespace {

using namespace client;

// A world around the trade chest where every window's object is within reach.
void fill_world(engine::App& app) {
  Session& s = *app.world().resource_mut<Session>();
  s.account = "acc";
  s.character = "hero";
  quorvel::WorldSnapshot& snap = app.world().resource_mut<WorldState>()->snapshot;
  quorvel::CharacterSnapshot me;
  me.name = "hero";
  me.health = me.max_health = 100;
  snap.characters[s.char_key()] = me;
  quorvel::NpcSnapshot npc;
  npc.id = "smith";
  npc.name = "Smith";
  npc.position = {160.0f, 500.0f};
  snap.npcs["smith"] = npc;
  quorvel::CorpseSnapshot corpse;
  corpse.id = 7;
  corpse.name = "Goblin";
  corpse.position = {163.0f, 503.0f};
  snap.corpses[7u] = corpse;
  quorvel::HouseSnapshot house;
  house.tx = 160;
  house.ty = 505;
  house.owner = "acc";
  snap.houses.push_back(house);
  quorvel::ChestSnapshot chest;
  chest.items.slots.resize(20);
  chest.coins = 1234;
  snap.chest = chest;
  app.world().spawn(EntityId{EntityId::Player{s.char_key()}},
                    RenderTarget{glm::vec3(162.5f, 0.0f, 502.5f)});

  HudFlags& f = *app.world().resource_mut<HudFlags>();
  f.inventory_open = f.player_open = f.trade_chest_open = f.admin_open = f.tune_open = true;
  f.vendor = "smith";
  f.corpse = 7u;
  f.house_chest = Tile{160, 505};
}

void BM_HudIdleFrameAllWindows(benchmark::State& st) {
  engine::App app;
  bench::add_headless_hud(app);
  // The admin and tuning windows open through the same frame; their own systems are not needed
  // here.
  app.add_systems(engine::Update, engine::system([](engine::Commands c) {
                                    spawn_window(c, WindowKind::Admin, "Admin", 320, 320, 160);
                                    spawn_window(c, WindowKind::Tune, "Tune", 300, 960, 160);
                                  }).run_if(engine::run_once()));
  fill_world(app);
  for (int i = 0; i < 5; ++i) app.update();
  std::size_t windows = 0;
  for (const GameWindow& w : app.world().query<const GameWindow&>()) {
    (void)w;
    ++windows;
  }
  if (windows != 8) st.SkipWithError("not every window is open");

  const std::uint64_t before = app.world().resource<engine::UiLayoutState>()->layouts();
  for (auto _ : st) app.update();
  st.counters["windows"] = static_cast<double>(windows);
  st.counters["layouts_per_frame"] = benchmark::Counter(
      static_cast<double>(app.world().resource<engine::UiLayoutState>()->layouts() - before) /
      static_cast<double>(st.iterations()));
}
BENCHMARK(BM_HudIdleFrameAllWindows);

}  // namespace

BENCHMARK_MAIN();
