/*
 * Checks what surrounds a system call: the log spans opened for it, the ways its parameters are
 * fetched, and the access it declares. A recording log layer turns span events into strings that
 * can be compared with the expected sequence. The parameter tests run a schedule with and without
 * certain resources, and look at the world afterwards to see whether the system body ran.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/log/log.hpp"

namespace span_test {

using namespace engine;

// Serves as a resource that systems write to, and in the access test as a component type.
struct Seen {
  std::vector<std::string> v;
};

void quiet_system(ResMut<Seen> s) {
  s->v.push_back("quiet");
}
void spawning_system(Commands c) {
  c.spawn(Name("x"));
}

struct Shop {
  int rev = 0;
};
struct Loot {
  int rev = 0;
};
// A bundle of parameters, fetched as one.
struct Pushes {
  // SystemParams lists the types of these fields in the same order. If one of the resources is
  // missing, the system that takes the bundle is skipped as a whole.
  ResMut<Shop> shop;
  ResMut<Loot> loot;
  Commands commands;
  using SystemParams = ParamList<ResMut<Shop>, ResMut<Loot>, Commands>;
};

bool env_like_condition() {
  return true;
}

}  // namespace span_test

namespace {

using namespace engine;
using namespace span_test;

// Collects span names with their "name" field and the enter/exit order.
class SpanRecorder : public log::Layer {
 public:
  // Filled when a span is created, because the enter and exit callbacks bring just the id.
  std::map<log::SpanId, std::string> spans;
  std::vector<std::string> events;
  void on_new_span(log::SpanId id, std::string_view name,
                   std::span<const log::Field> fields) override {
    // Stays empty if the span has no "name" field or the field holds something other than a
    // string_view, so the entry then ends in a bare colon.
    std::string field;
    for (auto& f : fields)
      if (f.name == "name")
        if (auto* s = std::get_if<std::string_view>(&f.value)) field = std::string(*s);
    spans[id] = std::string(name) + ":" + field;
  }
  void on_enter(log::SpanId id) override { events.push_back("enter " + spans[id]); }
  void on_exit(log::SpanId id) override { events.push_back("exit " + spans[id]); }
};

TEST(ExecutorSpans, RunAndCommandSpansCarryTheSystemName) {
  auto rec = std::make_shared<SpanRecorder>();
  log::add_layer(rec);
  World w;
  w.init_resource<Seen>();
  Schedule s;
  // The chain puts a sync point between the two systems, which is why the command span is expected
  // before quiet_system starts.
  s.add_systems(chain(spawning_system, quiet_system));
  s.run(w);
  // The layer is registered with the global log, so it is taken out again before other tests can
  // write to it. rec still owns the recorder, so its events stay readable.
  log::remove_layer(rec.get());
  EXPECT_EQ(rec->events, (std::vector<std::string>{
                             "enter system:span_test::spawning_system",
                             "exit system:span_test::spawning_system",
                             "enter system_commands:span_test::spawning_system",
                             "exit system_commands:span_test::spawning_system",
                             "enter system:span_test::quiet_system",
                             "exit system:span_test::quiet_system",
                         }))
      << "no command span for a system without commands";
}

TEST(SystemParams, BundleIsFetchedAndItsCommandsApplied) {
  World w;
  w.init_resource<Shop>();
  Schedule s;
  s.add_systems([](Pushes p) {
    p.shop->rev += 1;
    p.loot->rev += 2;
    p.commands.spawn(Name("from bundle"));
  });
  s.run(w);
  // Shop was there all along; its 0 shows that the body did not run in part before the missing
  // Loot was noticed.
  EXPECT_EQ(w.resource<Shop>()->rev, 0) << "without Loot the whole system is skipped";
  EXPECT_EQ(w.query<const Name&>().count(), 0u);
  w.init_resource<Loot>();
  s.run(w);
  EXPECT_EQ(w.resource<Shop>()->rev, 1);
  EXPECT_EQ(w.resource<Loot>()->rev, 2);
  EXPECT_EQ(w.query<const Name&>().count(), 1u);
}

TEST(SystemParams, OptionalResourcesAndParameterlessConditions) {
  World w;
  w.init_resource<Seen>();
  Schedule s;
  // A missing resource arrives as an empty optional and does not skip the system, so the first run
  // records "--" and the second, with Loot present, "-loot".
  s.add_systems(system([](std::optional<Res<Shop>> shop, std::optional<ResMut<Loot>> loot,
                          ResMut<Seen> seen) {
                  seen->v.push_back(std::string(shop ? "shop" : "-") + (loot ? "loot" : "-"));
                  if (loot) (*loot)->rev++;
                }).run_if(env_like_condition));
  s.run(w);
  w.init_resource<Loot>();
  s.run(w);
  EXPECT_EQ(w.resource<Seen>()->v, (std::vector<std::string>{"--", "-loot"}));
  EXPECT_EQ(w.resource<Loot>()->rev, 1);
}

TEST(SystemParams, ExclusiveSystemQueriesSinceItsOwnLastRun) {
  World w;
  Entity e = w.spawn(Shop{});
  std::vector<std::size_t> seen;
  Schedule s;
  // A system that takes the World builds its queries by hand, and SystemTicks gives it the window
  // to use. The spawn counts in the first run, nothing in the second, and the outside write in the
  // third.
  s.add_systems([&](World& world, SystemTicks t) {
    seen.push_back(Query<Entity, Changed<Shop>>(world, t.last_run, t.this_run).count());
  });
  s.run(w);
  s.run(w);
  w.get_mut<Shop>(e)->rev = 1;
  s.run(w);
  EXPECT_EQ(seen, (std::vector<std::size_t>{1, 0, 1}));
}

TEST(SystemParams, AccessIsRecordedForEachSystem) {
  World w;
  auto sys =
      make_system([](Res<Shop>, ResMut<Loot>, Query<Entity, const Name&, Seen&>, Commands) {});
  // Neither Shop nor Loot is in this world, so the fetch cannot succeed, yet the access lists must
  // be filled in all the same.
  sys->run(w);
  const Access& a = sys->meta.access;
  EXPECT_EQ(a.resource_reads, (std::vector<std::uint32_t>{type_index<Shop>()}));
  EXPECT_EQ(a.resource_writes, (std::vector<std::uint32_t>{type_index<Loot>()}));
  // A const reference in the query is recorded as a read and a plain one as a write; Entity leaves
  // no entry.
  EXPECT_EQ(a.component_reads, (std::vector<std::uint32_t>{type_index<Name>()}));
  EXPECT_EQ(a.component_writes, (std::vector<std::uint32_t>{type_index<Seen>()}));
  EXPECT_TRUE(sys->meta.has_deferred);
  EXPECT_FALSE(a.world_exclusive);
}

}  // namespace
