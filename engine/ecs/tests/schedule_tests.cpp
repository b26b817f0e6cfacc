/*
 * Runs small schedules against a world and checks what the systems leave behind, mostly as strings
 * pushed into a shared Trace resource. The order of the strings shows the order of execution, and
 * a missing one shows a skipped system. The fixture owns one world and one schedule, and its run()
 * clears the trace first, so a result covers a single run. Tests that need a second schedule drive
 * it themselves, often through a local step lambda. The hierarchy and message tests at the end
 * build their own worlds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ecs/ecs.hpp"

// Systems with external linkage so they get their symbol names.
namespace sched_test {

using namespace engine;

using Trace = std::vector<std::string>;

struct Pos {
  int x = 0;
};
struct Marker {};

// This and the next three systems differ just in their letter, so a trace such as {"b", "a"} tells
// both who ran and in which order.
void sys_a(ResMut<Trace> t) {
  t->push_back("a");
}
void sys_b(ResMut<Trace> t) {
  t->push_back("b");
}
void sys_c(ResMut<Trace> t) {
  t->push_back("c");
}
void sys_d(ResMut<Trace> t) {
  t->push_back("d");
}

// The enumerators serve as labels for system sets.
enum class Phase { One, Two, Three };

// Closed by default, so a test starts with its gated systems off. The equality operator is there
// for resource_equals, which compares whole values.
struct Gate {
  bool open = false;
  bool operator==(const Gate&) const = default;
};

}  // namespace sched_test

namespace {

using namespace engine;
using namespace sched_test;

struct ScheduleFixture : ::testing::Test {
  World w;
  Schedule s;
  // A system whose ResMut<Trace> cannot be fetched is skipped, so the trace has to exist before
  // the first run.
  void SetUp() override { w.init_resource<Trace>(); }
  // Returns a copy, so a later run cannot alter a result already taken.
  Trace run() {
    w.resource_mut<Trace>()->clear();
    s.run(w);
    return *w.resource<Trace>();
  }
};

// The first name is looked up from the address of sys_a, without its parameter list; named()
// replaces that lookup for the second.
TEST_F(ScheduleFixture, SystemsGetTheirFunctionNames) {
  s.add_systems(systems(sys_a, system(sys_b).named("custom")));
  auto names = s.ordered_names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "sched_test::sys_a");
  EXPECT_EQ(names[1], "custom");
}

TEST_F(ScheduleFixture, OrderingConstraints) {
  struct Case {
    const char* name;
    std::function<void(Schedule&)> setup;
    Trace want;
  };
  std::vector<Case> cases = {
      {"registration order breaks ties",
       [](Schedule& s) { s.add_systems(systems(sys_c, sys_a, sys_b)); },
       {"c", "a", "b"}},
      {"chain", [](Schedule& s) { s.add_systems(chain(sys_c, sys_b, sys_a)); }, {"c", "b", "a"}},
      {"after a function",
       [](Schedule& s) {
         // sys_b is named here before it has been added, so the constraint can be resolved only
         // once the whole schedule is known.
         s.add_systems(system(sys_a).after(sys_b));
         s.add_systems(sys_b);
       },
       {"b", "a"}},
      {"before a function",
       [](Schedule& s) {
         s.add_systems(sys_a);
         s.add_systems(system(sys_b).before(sys_a));
       },
       {"b", "a"}},
      {"set order",
       [](Schedule& s) {
         // The set order turns round the registration order of sys_a and sys_b. sys_c belongs to
         // no set and has no constraint, so it keeps its place as the last one registered.
         s.configure_sets(sets(Phase::Two, Phase::One).chain());
         s.add_systems(system(sys_a).in_set(Phase::One));
         s.add_systems(system(sys_b).in_set(Phase::Two));
         s.add_systems(sys_c);
       },
       {"b", "a", "c"}},
      {"set after a system",
       [](Schedule& s) {
         // A constraint on the set reaches both members, while the tie between them is still
         // broken by registration.
         s.configure_sets(sets(Phase::One).after(sys_d));
         s.add_systems(systems(sys_a, sys_b).in_set(Phase::One));
         s.add_systems(sys_d);
       },
       {"d", "a", "b"}},
      {"nested chain inside group",
       [](Schedule& s) { s.add_systems(chain(systems(sys_b, sys_a), sys_c)); },
       {"b", "a", "c"}},
      {"cycle falls back to registration order",
       [](Schedule& s) {
         // No order can satisfy both constraints. The systems must still run, once each, instead
         // of being dropped or blocking the schedule.
         s.add_systems(system(sys_a).after(sys_b));
         s.add_systems(system(sys_b).after(sys_a));
       },
       {"a", "b"}},
  };
  for (auto& c : cases) {
    // A new schedule for each row keeps the constraints of one case out of the next; the world is
    // shared, so its trace has to be cleared.
    Schedule sch;
    c.setup(sch);
    w.resource_mut<Trace>()->clear();
    sch.run(w);
    EXPECT_EQ(*w.resource<Trace>(), c.want) << c.name;
  }
}

// One condition hangs on a set, in negated form on a single system, and on a group. With the gate
// closed sys_b alone runs; with it open the other three do and sys_b stops.
TEST_F(ScheduleFixture, RunConditionsOnSystemsGroupsAndSets) {
  w.init_resource<Gate>();
  auto open = [](Res<Gate> g) { return g->open; };
  s.configure_sets(sets(Phase::One).run_if(open));
  s.add_systems(system(sys_a).in_set(Phase::One));
  s.add_systems(system(sys_b).run_if(not_(Condition(open))));
  s.add_systems(systems(sys_c, sys_d).run_if(open));
  EXPECT_EQ(run(), (Trace{"b"}));
  w.resource_mut<Gate>()->open = true;
  EXPECT_EQ(run(), (Trace{"a", "c", "d"}));
}

// The systems name just the inner sets, so both the gate and the order can reach them solely
// through Outer::Game. sys_c is registered last but runs first, because its set comes before
// Outer::Game.
TEST_F(ScheduleFixture, NestedSetsTakeTheirParentsConditionsAndOrder) {
  enum class Outer { Game, Early };
  w.init_resource<Gate>();
  s.configure_sets(
      sets(Outer::Game).run_if([](Res<Gate> g) { return g->open; }).after(Outer::Early));
  s.configure_sets(sets(Phase::One, Phase::Two).in_set(Outer::Game));
  s.add_systems(system(sys_a).in_set(Phase::One));
  s.add_systems(system(sys_b).in_set(Phase::Two));
  s.add_systems(system(sys_c).in_set(Outer::Early));
  EXPECT_EQ(run(), (Trace{"c"}));
  w.resource_mut<Gate>()->open = true;
  EXPECT_EQ(run(), (Trace{"c", "a", "b"}));
}

TEST_F(ScheduleFixture, SetConditionIsEvaluatedOncePerRun) {
  w.init_resource<int>();
  // The condition counts its own calls. Three systems in the set and two runs must give 2; asking
  // once per system would give 6.
  s.configure_sets(sets(Phase::One).run_if([](ResMut<int> n) {
    ++*n;
    return true;
  }));
  s.add_systems(systems(sys_a, sys_b, sys_c).in_set(Phase::One));
  run();
  run();
  EXPECT_EQ(*w.resource<int>(), 2);
}

TEST_F(ScheduleFixture, EachSetOfAGroupGetsItsOwnConditionState) {
  w.init_resource<Gate>();
  // resource_changed compares with the last time this condition was asked. If both sets shared
  // that state, Phase::One would use up the change and sys_b would not run.
  s.configure_sets(sets(Phase::One, Phase::Two).run_if(resource_changed<Gate>()));
  s.add_systems(system(sys_a).in_set(Phase::One));
  s.add_systems(system(sys_b).in_set(Phase::Two));
  EXPECT_EQ(run(), (Trace{"a", "b"})) << "both sets see the change";
  EXPECT_EQ(run(), (Trace{}));
  // Writing through the handle marks the gate as changed, which is what counts here; neither set
  // looks at the value of open.
  w.resource_mut<Gate>()->open = true;
  EXPECT_EQ(run(), (Trace{"a", "b"}));
}

// A resource that cannot be fetched skips the system, and in a condition it counts as false. After
// the gate is added sys_b still stays out, now because open is false.
TEST_F(ScheduleFixture, MissingResourceSkipsSystemAndFailsCondition) {
  s.add_systems(systems([](Res<Gate>, ResMut<Trace> t) { t->push_back("needs gate"); }, sys_a,
                        system(sys_b).run_if([](Res<Gate> g) { return g->open; })));
  EXPECT_EQ(run(), (Trace{"a"}));
  w.init_resource<Gate>();
  EXPECT_EQ(run(), (Trace{"needs gate", "a"}));
}

TEST_F(ScheduleFixture, BuiltinConditions) {
  Schedule sch;
  sch.add_systems(system(sys_a).run_if(run_once()));
  sch.add_systems(system(sys_b).run_if(resource_exists<Gate>()));
  sch.add_systems(system(sys_c).run_if(resource_changed<Gate>()));
  // The gate never becomes true in this test, so sys_d depends on the second half of the or_,
  // which holds from the moment an entity with a Marker exists.
  sch.add_systems(
      system(sys_d).run_if(or_(resource_equals(Gate{true}), any_with_component<Marker>())));
  auto step = [&] {
    w.resource_mut<Trace>()->clear();
    sch.run(w);
    return *w.resource<Trace>();
  };
  // Without a gate just run_once holds, and it is used up here. Inserting the gate then satisfies
  // both resource_exists and resource_changed, and one run later the change is old, so sys_c drops
  // out again.
  EXPECT_EQ(step(), (Trace{"a"}));
  w.insert_resource(Gate{false});
  EXPECT_EQ(step(), (Trace{"b", "c"}));
  EXPECT_EQ(step(), (Trace{"b"}));
  w.spawn(Marker{});
  EXPECT_EQ(step(), (Trace{"b", "d"}));
}

// Conditions without state (in_state, resource_exists, ...) are answered once per run and the
// answer reused, but never across anything that may change what they read.
TEST_F(ScheduleFixture, SharedConditionAnswersFollowWritesWithinARun) {
  enum class Mode { Off, On };
  w.insert_resource(State<Mode>{Mode::Off});
  // Makes a new system for each call. It captures the bare pointer, which suits the string
  // literals passed here, as they live as long as the program.
  auto mark = [](const char* what) { return [what](ResMut<Trace> t) { t->push_back(what); }; };
  // Three kinds of writer stand between the conditions: a ResMut, a queued command and a system
  // that takes the whole World. Each must make earlier answers void: in_state(Mode::On) is false
  // for "on 1", true for "on 2" and false again for "on 3", and the gate is missing at "gate 1"
  // but there at "gate 2".
  s.add_systems(chain(
      system(mark("on 1")).run_if(in_state(Mode::On)),
      system(mark("off 1")).run_if(in_state(Mode::Off)),
      system(mark("gate 1")).run_if(resource_exists<Gate>()),
      [](ResMut<State<Mode>> st) { st->value = Mode::On; },
      system(mark("on 2")).run_if(in_state(Mode::On)),
      system(mark("not on")).run_if(not_(in_state(Mode::On))),
      [](Commands c) { c.insert_resource(Gate{}); },
      system(mark("gate 2")).run_if(resource_exists<Gate>()),
      [](World& world) { world.resource_mut<State<Mode>>()->value = Mode::Off; },
      system(mark("on 3")).run_if(in_state(Mode::On)),
      system(mark("off 3")).run_if(in_state(Mode::Off))));
  EXPECT_EQ(run(), (Trace{"off 1", "on 2", "gate 2", "off 3"}));
  // The first run ended with the mode back at Off and the gate inserted. Removing the gate
  // restores the starting point, so a kept answer would show up as a different trace.
  w.remove_resource<Gate>();
  EXPECT_EQ(run(), (Trace{"off 1", "on 2", "gate 2", "off 3"})) << "answers do not outlive a run";
}

TEST_F(ScheduleFixture, EqualKeysAreEvaluatedOncePerRunUnlessSomethingWrites) {
  enum class Key { Gate };
  int evaluations = 0;
  // Each call builds a separate Condition with the same key, so sharing an answer can rest only on
  // the key. The count goes through a pointer, so copies of the condition add to the same number.
  auto counted = [&] {
    return Condition([n = &evaluations](Res<Gate> g) { return ++*n, g->open; },
                     ConditionKey{type_index<Key>(), 0});
  };
  w.insert_resource(Gate{true});
  s.add_systems(chain(system(sys_a).run_if(counted()), system(sys_b).run_if(counted()),
                      system(sys_c).run_if(counted())));
  EXPECT_EQ(run(), (Trace{"a", "b", "c"}));
  EXPECT_EQ(evaluations, 1);
  run();
  EXPECT_EQ(evaluations, 2);

  Schedule writes;
  // The first answer is true, so sys_a runs. The writer closes the gate, so the condition of sys_b
  // is asked again and says no. The system with Res<Gate> merely reads, so that second answer also
  // serves sys_c, which makes two evaluations in all.
  writes.add_systems(chain(
      system(sys_a).run_if(counted()), [](ResMut<Gate> g) { g->open = false; },
      system(sys_b).run_if(counted()), [](Res<Gate>) {}, system(sys_c).run_if(counted())));
  evaluations = 0;
  w.resource_mut<Trace>()->clear();
  writes.run(w);
  EXPECT_EQ(*w.resource<Trace>(), (Trace{"a"}));
  EXPECT_EQ(evaluations, 2) << "the writer forces a new answer, the reader does not";
}

TEST_F(ScheduleFixture, CommandsQueuedByAConditionAreApplied) {
  // sys_a never runs, because the condition returns false, yet the spawn it queued must still take
  // effect: one Marker per run, two after both.
  s.add_systems(system(sys_a).run_if([](Commands c) {
    c.spawn(Marker{});
    return false;
  }));
  run();
  run();
  EXPECT_EQ((w.query<Entity, With<Marker>>().count()), 2u);
}

// Local state is per system instance, kept across runs.
TEST_F(ScheduleFixture, LocalStatePerSystem) {
  // Both systems are made from the same lambda. State tied to the type of the callable would give
  // 1 and 2 in the first run, not 1 and 1.
  auto counter = [](Local<int> n, ResMut<Trace> t) { t->push_back(std::to_string(++*n)); };
  s.add_systems(chain(system(counter), system(counter)));
  EXPECT_EQ(run(), (Trace{"1", "1"}));
  EXPECT_EQ(run(), (Trace{"2", "2"}));
}

// Change detection from the point of view of each system's own last run.
TEST_F(ScheduleFixture, ChangeDetectionAcrossSystemsAndFrames) {
  Entity e = w.spawn(Pos{0});
  w.init_resource<int>();
  // The gate is tested outside the loop because going through p-> marks the component as changed.
  // With the gate closed the change tick must stay as it is.
  auto writer = [](Query<Pos&> q, Res<Gate> g) {
    if (g->open)
      for (auto p : q) p->x += 1;
  };
  // Changed also matches a component that was just added, so the first run reports both and a
  // later write reports a change alone.
  auto reader = [](Query<Entity, Changed<Pos>> changed, Query<Entity, Added<Pos>> added,
                   ResMut<Trace> t) {
    t->push_back("changed " + std::to_string(changed.count()) + " added " +
                 std::to_string(added.count()));
  };
  w.insert_resource(Gate{false});
  s.add_systems(chain(writer, reader));
  EXPECT_EQ(run(), (Trace{"changed 1 added 1"})) << "first run sees everything as new";
  EXPECT_EQ(run(), (Trace{"changed 0 added 0"}));
  w.resource_mut<Gate>()->open = true;
  EXPECT_EQ(run(), (Trace{"changed 1 added 0"})) << "same frame, earlier system";
  w.resource_mut<Gate>()->open = false;
  EXPECT_EQ(run(), (Trace{"changed 0 added 0"}));

  // A reader that runs before the writer sees the write in the next frame, once.
  Schedule late;
  // The reader now comes first. This schedule has its own systems with their own last run,
  // independent of those in s.
  late.add_systems(chain(reader, writer));
  auto step = [&] {
    w.resource_mut<Trace>()->clear();
    late.run(w);
    return *w.resource<Trace>();
  };
  // The reader has not run in this schedule yet and sees the entity as new, so this trace says
  // nothing and is dropped.
  step();
  w.resource_mut<Gate>()->open = true;
  // The reader has already run when the writer touches the component, so the change turns up one
  // step later and is gone in the step after that.
  EXPECT_EQ(step(), (Trace{"changed 0 added 0"}));
  w.resource_mut<Gate>()->open = false;
  EXPECT_EQ(step(), (Trace{"changed 1 added 0"}));
  EXPECT_EQ(step(), (Trace{"changed 0 added 0"}));

  // A write between frames (outside any system) counts as a change.
  w.get_mut<Pos>(e)->x = 5;
  EXPECT_EQ(step(), (Trace{"changed 1 added 0"}));
}

// poke takes a write handle but looks through read(), which must not mark the resource. touch
// assigns the value it has just read, which counts as a write although nothing differs.
TEST_F(ScheduleFixture, ResourceChangeDetection) {
  w.init_resource<Gate>();
  auto poke = [](ResMut<Gate> g, Res<Trace>) { (void)g.read(); };
  auto touch = [](ResMut<Gate> g) { g->open = g.read().open; };
  auto watch = [](Res<Gate> g, ResMut<Trace> t) {
    t->push_back(g.is_changed() ? "changed" : "same");
  };
  Schedule a, b;
  a.add_systems(chain(poke, watch));
  b.add_systems(chain(touch, watch));
  w.resource_mut<Trace>()->clear();
  // The first run of a schedule reports a change in any case, as its watch has not run before. The
  // second run is the telling one: "same" after poke, "changed" after touch.
  a.run(w);
  a.run(w);
  b.run(w);
  b.run(w);
  EXPECT_EQ(*w.resource<Trace>(), (Trace{"changed", "same", "changed", "changed"}));
}

// Commands apply at the end of the schedule, and before a system explicitly ordered after the
// system that queued them.
TEST_F(ScheduleFixture, CommandsAndSyncPoints) {
  // The spawn stays in the queue until commands are applied, so the number counter sees, 0 or 1,
  // shows whether that happened before it ran.
  auto spawner = [](Commands c) { c.spawn(Pos{1}); };
  auto counter = [](Query<const Pos&> q, ResMut<Trace> t) {
    t->push_back(std::to_string(q.count()));
  };
  struct Case {
    const char* name;
    std::function<void(Schedule&)> setup;
    Trace first_run;
  };
  // In the last row spawner and counter are linked just by way of sys_a, which queues nothing
  // itself; the spawn must still be applied before counter runs.
  std::vector<Case> cases = {
      {"unordered: applied only at the end",
       [&](Schedule& s) { s.add_systems(systems(spawner, counter)); },
       {"0"}},
      {"chained: sync point between",
       [&](Schedule& s) { s.add_systems(chain(spawner, counter)); },
       {"1"}},
      {"ordered through a third system",
       [&](Schedule& s) { s.add_systems(chain(spawner, sys_a, counter)); },
       {"a", "1"}},
  };
  for (auto& c : cases) {
    // The world is new for each case, since a Pos left over from an earlier one would raise both
    // counts.
    World world;
    world.init_resource<Trace>();
    Schedule sch;
    c.setup(sch);
    sch.run(world);
    EXPECT_EQ(*world.resource<Trace>(), c.first_run) << c.name;
    EXPECT_EQ(world.query<const Pos&>().count(), 1u) << c.name << ": applied by the end";
  }
}

TEST_F(ScheduleFixture, CommandsApplyInOrder) {
  s.add_systems(chain(
      [](Commands c) {
        // The id is known while the spawn is still waiting in the queue, so the following commands
        // can name the entity.
        Entity e = c.spawn(Pos{1}).id();
        c.entity(e).insert(Pos{2});
        c.entity(e).remove<Pos>();
        // Applied in the order queued, Pos goes from 1 to 2, is removed and comes back as 3. Any
        // other order would leave a different value or no Pos at all, and the query would not
        // print 3.
        c.entity(e).insert(Pos{3}, Marker{});
      },
      [](Query<const Pos&, With<Marker>> q, ResMut<Trace> t) {
        for (auto& p : q) t->push_back(std::to_string(p.x));
      }));
  EXPECT_EQ(run(), (Trace{"3"}));
}

TEST_F(ScheduleFixture, CommandsOnDeadEntitiesAreIgnored) {
  Entity gone = w.spawn(Pos{1});
  w.despawn(gone);
  s.add_systems([gone](Commands c) {
    c.entity(gone).insert(Marker{});
    c.entity(gone).despawn();
    // The proposed parent is a newly spawned entity, so the dead child is the reason for ignoring
    // the link.
    c.entity(gone).set_parent(c.spawn().id());
  });
  run();
  EXPECT_FALSE(w.alive(gone));
  EXPECT_EQ((w.query<Entity, With<Marker>>().count()), 0u);
}

TEST(Hierarchy, ChildrenBuilderReparentAndRecursiveDespawn) {
  World w;
  Schedule s;
  Entity root, a, b, a1;
  // The ids are filled in from inside the system, so they are usable once s.run has returned. The
  // nested builders link each spawned entity to the one whose with_children call is running.
  s.add_systems([&](Commands c) {
    root = c.spawn(Name("root"))
               .with_children([&](ChildBuilder& cb) {
                 a = cb.spawn(Name("a"))
                         .with_children([&](ChildBuilder& cb2) { a1 = cb2.spawn(Name("a1")).id(); })
                         .id();
                 b = cb.spawn(Name("b")).id();
               })
               .id();
  });
  s.run(w);
  ASSERT_TRUE(w.has<Children>(root));
  // Children keep the order in which they were spawned.
  EXPECT_EQ(w.get<Children>(root)->list, (std::vector<Entity>{a, b}));
  EXPECT_EQ(w.parent_of(a1), a);
  EXPECT_TRUE(w.is_descendant(a1, root));

  // Re-parent b under a (appended after a1), then refuse a cycle.
  EXPECT_TRUE(w.set_parent(b, a));
  EXPECT_EQ(w.get<Children>(root)->list, (std::vector<Entity>{a}));
  EXPECT_EQ(w.get<Children>(a)->list, (std::vector<Entity>{a1, b}));
  // root is above a1 by way of a, so this link would close the ring root, a, a1. The refused call
  // must also leave the existing links as they are.
  EXPECT_FALSE(w.set_parent(root, a1)) << "a node cannot become its own descendant";
  EXPECT_FALSE(w.set_parent(a, a));

  // Despawning a recursively, also through commands that name dead ids.
  Schedule d;
  d.add_systems([&](Commands c) {
    // b was moved under a before, so this one command takes a, a1 and b. The two that follow name
    // dead ids and must do nothing.
    c.entity(a).despawn();
    c.entity(a1).despawn();  // already gone by then
    c.entity(b).despawn();
  });
  d.run(w);
  EXPECT_FALSE(w.alive(a));
  EXPECT_FALSE(w.alive(a1));
  EXPECT_FALSE(w.alive(b));
  EXPECT_TRUE(w.alive(root));
  EXPECT_FALSE(w.has<Children>(root)) << "the despawned child is unlinked from its parent";
  EXPECT_EQ(w.entity_count(), 1u);
}

TEST(Hierarchy, WalkingThroughQueries) {
  World w;
  Entity r = w.spawn(), a = w.spawn(), b = w.spawn(), a1 = w.spawn(), a2 = w.spawn(),
         other = w.spawn();
  // Builds r with the children a and b, and a with the children a1 and a2; other keeps no links at
  // all.
  w.set_parent(a, r);
  w.set_parent(b, r);
  w.set_parent(a1, a);
  w.set_parent(a2, a);
  auto children = w.query<const Children&>();
  auto parents = w.query<const Parent&>();
  // The order is depth first, with the children of a ahead of its sibling b. A walk level by level
  // would give a, b, a1, a2.
  EXPECT_EQ(descendants(children, r), (std::vector<Entity>{a, a1, a2, b}));
  EXPECT_TRUE(descendants(children, other).empty());
  struct Row {
    Entity e, ancestor;
    bool want;
  };
  // The rows cover a grandchild, a direct child, the reversed direction, an entity against itself,
  // which does not count as its own descendant, and an entity outside the tree.
  const Row rows[] = {
      {a2, r, true}, {a2, a, true}, {a, a2, false}, {r, r, false}, {other, r, false}};
  for (auto& row : rows) EXPECT_EQ(is_descendant(parents, row.e, row.ancestor), row.want);
  EXPECT_EQ(root_of(parents, a2), r);
  // An entity without a parent is its own root.
  EXPECT_EQ(root_of(parents, other), other);
}

TEST(Hierarchy, InsertChildAtIndexAndRemoveParent) {
  World w;
  Entity p = w.spawn(), x = w.spawn(), y = w.spawn(), z = w.spawn();
  w.set_parent(x, p);
  w.set_parent(z, p);
  // The list is {x, z} at this point, so index 1 puts y between them.
  w.insert_child(p, 1, y);
  EXPECT_EQ(w.get<Children>(p)->list, (std::vector<Entity>{x, y, z}));
  // Removing the Parent component as an ordinary component must also take y out of the list of p,
  // or the two halves of the link would disagree.
  EXPECT_TRUE(w.remove<Parent>(y));
  EXPECT_EQ(w.get<Children>(p)->list, (std::vector<Entity>{x, z}));
  // y was unlinked just before and so survives, while x and z go and p itself stays.
  w.despawn_descendants(p);
  EXPECT_TRUE(w.alive(p));
  EXPECT_FALSE(w.alive(x));
  EXPECT_TRUE(w.alive(y));
}

// Two readers of one stream each see every message once; a message lives for two updates.
TEST(Messages, TwoReadersEachSeeEveryMessageOnce) {
  World w;
  w.init_resource<Messages<int>>();
  w.init_resource<Trace>();
  Schedule s;
  // Appends an entry even when nothing was read, so an empty string means that the reader ran and
  // found no message.
  auto reader = [](MessageReader<int> r, ResMut<Trace> t) {
    std::string got;
    for (int m : r.read()) got += std::to_string(m);
    t->push_back(got);
  };
  s.add_systems(chain(system(reader).named("r1"), system(reader).named("r2")));
  auto step = [&](std::vector<int> writes) {
    auto* m = w.resource_mut<Messages<int>>();
    // Ageing comes before writing, so the messages of this step have been through no update when
    // the readers see them.
    m->update();
    for (int x : writes) m->write(x);
    w.resource_mut<Trace>()->clear();
    s.run(w);
    return *w.resource<Trace>();
  };
  EXPECT_EQ(step({1, 2}), (Trace{"12", "12"}));
  EXPECT_EQ(step({3}), (Trace{"3", "3"}));
  // The 3 has been through one update and is still held, so the empty results come from the
  // readers' own positions in the stream and not from expiry.
  EXPECT_EQ(step({}), (Trace{"", ""}));
}

TEST(Messages, UnreadMessagesExpireAfterTwoUpdates) {
  Messages<int> m;
  std::uint64_t cursor = 0;
  m.write(1);
  m.update();
  m.write(2);
  {
    // Message 1 has been through one update and message 2 through none, so both are still waiting.
    MessageReader<int> r(&m, &cursor);
    EXPECT_EQ(r.len(), 2u);
  }
  // After these two updates message 1 has been through three and message 2 through two, which is
  // past the life of both.
  m.update();
  m.update();
  m.write(3);
  // The cursor is older than the messages still held, so the reader has to pass over the expired
  // ones and go on with 3. Reading then moves it to the end, which leaves the reader empty.
  MessageReader<int> r(&m, &cursor);
  std::vector<int> got;
  for (int x : r.read()) got.push_back(x);
  EXPECT_EQ(got, (std::vector<int>{3})) << "1 and 2 expired unread";
  EXPECT_TRUE(r.is_empty());
}

}  // namespace
