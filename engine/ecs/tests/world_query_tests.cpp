/*
 * Tests entities, component storages, resources, queries and change ticks directly on a World,
 * without a schedule. Two fixtures supply known populations, one small and readable and one with
 * freed and reused slots, and compare what a query yields with a list written by hand or with a
 * check of each entity. Results are sorted before comparing, since the order of a walk depends on
 * the storage that drives it. The tick tests build queries with an explicit window from a last run
 * to the current tick.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/ecs/ecs.hpp"

namespace {

using namespace engine;

// The equality operator is what set_if_neq uses to decide whether a new value differs.
struct Pos {
  int x = 0;
  bool operator==(const Pos&) const = default;
};
struct Vel {
  int v = 0;
};
struct Tag {};
// Never given to an entity, so it stands for a type that has no stored values.
struct Other {};

TEST(Entities, StaleIdsAreDeadAfterReuse) {
  World w;
  Entity a = w.spawn(Pos{1});
  EXPECT_TRUE(w.alive(a));
  EXPECT_TRUE(w.despawn(a));
  EXPECT_FALSE(w.alive(a));
  EXPECT_FALSE(w.despawn(a)) << "despawning a dead id is tolerated and reports false";
  Entity b = w.spawn(Pos{2});
  EXPECT_EQ(b.index, a.index) << "slot reused";
  EXPECT_NE(b.generation, a.generation);
  EXPECT_FALSE(w.alive(a));
  EXPECT_EQ(w.get<Pos>(a), nullptr) << "a stale id must not reach the new entity's components";
  // The slot is in use again by b, so an insert that went by the index alone would put the Vel on
  // the wrong entity.
  EXPECT_FALSE(w.insert(a, Vel{1}));
  EXPECT_FALSE(w.has<Vel>(b));
  EXPECT_EQ(w.get<Pos>(b)->x, 2);
}

// Ids that were never handed out for a slot are dead too, whatever their generation.
TEST(Entities, IdsNeverHandedOutAreDead) {
  World w;
  const Entity a = w.spawn(Pos{1});
  w.despawn(a);
  const Entity cases[] = {
      {a.index, a.generation + 1},            // the slot's next generation, not reused yet
      {a.index, a.generation | 0x80000000u},  // a generation no slot reaches
      {a.index + 1, 0},                       // a slot never used
  };
  for (const Entity& e : cases) {
    EXPECT_FALSE(w.alive(e)) << to_string(e);
    EXPECT_FALSE(w.insert(e, Pos{2})) << to_string(e);
  }
  // at() turns a slot index into the entity living there, which is null while the slot is free.
  EXPECT_EQ(w.entities().at(a.index), Entity::null());
  const Entity b = w.spawn(Pos{3});
  EXPECT_EQ(w.entities().at(a.index), b);
}

// A spawned bundle gives each type once, also when it names a type twice or names the type that
// another of its types brings along (the bundle's own value then wins).
TEST(Components, SpawnedBundlesHoldEachTypeOnce) {
  World w;
  // From here on, spawning a Tag without a Vel also adds a default Vel.
  w.register_required<Tag, Vel>();
  // Of two values of one type the later one is kept, so this entity holds 2 and the Pos storage
  // counts it once.
  const Entity twice = w.spawn(Pos{1}, Pos{2});
  const Entity required = w.spawn(Tag{}, Vel{7});
  const Entity plain = w.spawn(Pos{3}, Vel{4});
  const Entity brought = w.spawn(Tag{});
  EXPECT_EQ(w.storage<Pos>().size(), 2u);
  EXPECT_EQ(w.get<Pos>(twice)->x, 2);
  // The three are required, plain and brought. A bundle value stored beside the default one would
  // make it four.
  EXPECT_EQ(w.storage<Vel>().size(), 3u);
  EXPECT_EQ(w.get<Vel>(required)->v, 7);
  EXPECT_EQ(w.get<Vel>(plain)->v, 4);
  EXPECT_EQ(w.get<Vel>(brought)->v, 0);
  EXPECT_EQ((w.query<Entity, const Vel&>().count()), 3u);
}

// Storages big enough to live in their own mappings: values that own memory survive the growth
// from small blocks into large ones, swap-removal and a copy of the entity list.
TEST(Components, LargeStoragesKeepOwningValues) {
  struct Label {
    std::string text;
  };
  World w;
  std::vector<Entity> es;
  constexpr int kCount = 150'000;  // several MiB of labels and ids
  for (int i = 0; i < kCount; ++i)
    es.push_back(w.spawn(Label{"label number " + std::to_string(i)}, Pos{i}));
  // Drops the labels of the even entities, which leaves 75,000 of the 150,000 and moves stored
  // values around many times.
  for (int i = 0; i < kCount; i += 2) ASSERT_TRUE(w.remove<Label>(es[i]));
  // A snapshot by value; the despawns that follow must not reach into it.
  const EntityList before = w.storage<Label>().entities();
  for (int i = 0; i < kCount; i += 3) w.despawn(es[i]);
  ASSERT_EQ(before.size(), std::size_t{kCount / 2});
  // 50,000 entities are despawned, but half of them are even and have no label any more. So
  // 150,000 / 6 = 25,000 labels go, and 50,000 of the 75,000 remain.
  EXPECT_EQ(w.storage<Label>().size(), std::size_t{kCount / 2 - kCount / 6});
  for (int i = 0; i < kCount; ++i) {
    const Label* l = w.get<Label>(es[i]);
    if (i % 2 == 0 || i % 3 == 0) {
      EXPECT_EQ(l, nullptr) << i;
    } else {
      ASSERT_NE(l, nullptr) << i;
      EXPECT_EQ(l->text, "label number " + std::to_string(i));
    }
  }
  // The world was empty, so the slots were handed out in order and the index matches i. The labels
  // present at the time of the copy were those of the odd entities.
  for (Entity e : before) EXPECT_EQ(e.index % 2, 1u);
}

// Appending a copy of a value held by the same table, at the moment the table grows: the copy
// must be taken before the old block goes.
TEST(Components, CopiesOfStoredValuesSurviveGrowth) {
  struct Label {
    std::string text;
  };
  World w;
  // 40 characters do not fit the inline buffer of the common std::string implementations, so the
  // label owns heap memory and a read from a released block can show.
  const Entity first = w.spawn(Label{std::string(40, 'x')});
  std::vector<Entity> copies;
  // The argument refers to a value inside the storage that the spawn may have to enlarge. A
  // hundred rounds make sure that some of them hit a growth step.
  for (int i = 0; i < 100; ++i) copies.push_back(w.spawn(*w.get<Label>(first)));
  for (Entity e : copies) EXPECT_EQ(w.get<Label>(e)->text, std::string(40, 'x'));

  detail::BulkArray<std::string> list;
  list.push_back(std::string(40, 'y'));
  // The same case one level lower: list[0] lies in the block that push_back replaces when it is
  // full.
  for (int i = 0; i < 100; ++i) list.push_back(list[0]);
  const detail::BulkArray<std::string> copy = list;
  ASSERT_EQ(copy.size(), 101u);
  for (const std::string& t : copy) EXPECT_EQ(t, std::string(40, 'y'));
}

TEST(Components, InsertReplacesAndRemoveSwapsDense) {
  World w;
  std::vector<Entity> es;
  for (int i = 0; i < 5; ++i) es.push_back(w.spawn(Pos{i}));
  w.insert(es[2], Pos{20});
  EXPECT_EQ(w.get<Pos>(es[2])->x, 20);
  EXPECT_EQ(w.storage<Pos>().size(), 5u);
  // Removal fills the gap with the last value, here that of es[4]. The lookups below fail if the
  // place recorded for the moved entity is not updated too.
  EXPECT_TRUE(w.remove<Pos>(es[0]));
  EXPECT_FALSE(w.remove<Pos>(es[0]));
  for (int i = 1; i < 5; ++i) EXPECT_EQ(w.get<Pos>(es[i])->x, i == 2 ? 20 : i) << i;
  // take hands the value to the caller and removes it from the storage.
  auto taken = w.take<Pos>(es[4]);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->x, 4);
  EXPECT_FALSE(w.has<Pos>(es[4]));
}

TEST(Resources, InsertInitAndOptionalAccess) {
  World w;
  EXPECT_EQ(w.resource<int>(), nullptr);
  // init_resource returns a reference to the stored value, creating a default one just when there
  // is none. That is why the next call keeps the 5 while insert_resource overwrites it.
  w.init_resource<int>() = 5;
  w.init_resource<int>();  // keeps 5
  EXPECT_EQ(*w.resource<int>(), 5);
  w.insert_resource(7);
  EXPECT_EQ(*w.resource<int>(), 7);
  EXPECT_EQ(w.remove_resource<int>(), 7);
  EXPECT_FALSE(w.contains_resource<int>());
}

// A resource built on another (a renderer on its window) must be dropped before it, whatever the
// types' ids; a removed and re-inserted resource counts as new.
template <int N>
struct Dropped {
  std::vector<int>* log = nullptr;
  Dropped() = default;
  explicit Dropped(std::vector<int>* l) : log(l) {}
  // The source loses its log pointer, so of the objects a value passes through on its way into the
  // world just the last one reports its destruction.
  Dropped(Dropped&& o) noexcept : log(std::exchange(o.log, nullptr)) {}
  // The replaced value is overwritten without being reported, since its destructor does not run
  // here.
  Dropped& operator=(Dropped&& o) noexcept {
    log = std::exchange(o.log, nullptr);
    return *this;
  }
  ~Dropped() {
    if (log) log->push_back(N);
  }
};

TEST(Resources, DroppedNewestFirst) {
  // Declared outside the block because the destructor of the world writes to it.
  std::vector<int> log;
  {
    World w;
    w.init_resource<Dropped<3>>();  // takes a type id before the others, without a log
    w.insert_resource(Dropped<2>(&log));
    w.insert_resource(Dropped<1>(&log));
    w.remove_resource<Dropped<3>>();
    // Counts as a new insertion although the type was known before, so the order is now 2, 1, 3, 4
    // and the drops come in reverse. Going by type id would put 3 at one end.
    w.insert_resource(Dropped<3>(&log));
    w.insert_resource(Dropped<4>(&log));
    // Starts the record afresh, so that it holds nothing but the drops made by the destructor of
    // the world.
    log.clear();
  }
  EXPECT_EQ(log, (std::vector<int>{4, 3, 1, 2}));
}

// One world with a known population; each row is a query shape and the x values it must see.
struct QueryFixture : ::testing::Test {
  World w;
  // The digit matches the value stored, and the letters after it tell which of Vel and Tag the
  // entity has.
  Entity p0, p1v, p2vt, p3t, v4;
  void SetUp() override {
    p0 = w.spawn(Pos{0});
    // Where an entity has both, Vel is ten times Pos; the test of optional terms relies on this to
    // tell that they belong together.
    p1v = w.spawn(Pos{1}, Vel{10});
    p2vt = w.spawn(Pos{2}, Vel{20}, Tag{});
    p3t = w.spawn(Pos{3}, Tag{});
    v4 = w.spawn(Vel{40});
  }
  // Accepts queries that yield a bare Pos, or a tuple with the Pos in second place, and returns
  // the x values in sorted order.
  template <class Q>
  std::vector<int> xs(Q&& q) {
    std::vector<int> out;
    for (auto item : q) {
      if constexpr (std::is_same_v<std::decay_t<decltype(item)>, Pos>)
        out.push_back(item.x);
      else
        out.push_back(std::get<1>(item).x);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(QueryFixture, PresenceAbsenceAndOrFilters) {
  struct Row {
    const char* name;
    std::vector<int> got;
    std::vector<int> want;
  };
  // The rows are evaluated here, before the loop compares them. The last two show that a type
  // without a storage makes With match nothing and Without match everything.
  Row rows[] = {
      {"all Pos", xs(w.query<Entity, const Pos&>()), {0, 1, 2, 3}},
      {"with Vel", xs(w.query<Entity, const Pos&, With<Vel>>()), {1, 2}},
      {"without Vel", xs(w.query<Entity, const Pos&, Without<Vel>>()), {0, 3}},
      {"with Vel and Tag", xs(w.query<Entity, const Pos&, With<Vel>, With<Tag>>()), {2}},
      {"with Tag without Vel", xs(w.query<Entity, const Pos&, With<Tag>, Without<Vel>>()), {3}},
      {"or", xs(w.query<Entity, const Pos&, Or<With<Vel>, With<Tag>>>()), {1, 2, 3}},
      {"never stored type", xs(w.query<Entity, const Pos&, With<Other>>()), {}},
      {"without never stored", xs(w.query<Entity, const Pos&, Without<Other>>()), {0, 1, 2, 3}},
  };
  for (auto& r : rows) EXPECT_EQ(r.got, r.want) << r.name;
}

TEST_F(QueryFixture, OptionalAndHasTerms) {
  int with_vel = 0, tagged = 0, n = 0;
  for (auto [e, pos, vel, tag] : w.query<Entity, const Pos&, Opt<const Vel&>, Has<Tag>>()) {
    ++n;
    // An optional term yields a pointer, null for an entity without the component, and does not
    // narrow the set of matches. Has gives a bool, which adds 0 or 1 to the count below.
    if (vel) {
      EXPECT_EQ(vel->v, pos.x * 10);
      ++with_vel;
    }
    tagged += tag;
  }
  EXPECT_EQ(n, 4);
  EXPECT_EQ(with_vel, 2);
  EXPECT_EQ(tagged, 2);
}

TEST_F(QueryFixture, GetAndSingle) {
  auto q = w.query<const Pos&, With<Vel>>();
  ASSERT_NE(q.get(p1v), nullptr);
  EXPECT_EQ(q.get(p1v)->x, 1);
  EXPECT_EQ(q.get(p0), nullptr) << "filtered out";
  EXPECT_EQ(q.get(v4), nullptr) << "lacks the component";
  EXPECT_EQ(q.single(), nullptr) << "two matches are not a single one";
  // These filters fit p1v alone: p2vt has a Tag, p0 and p3t have no Vel, and v4 has no Pos.
  auto one = w.query<Entity, With<Pos>, Without<Tag>, With<Vel>>();
  ASSERT_TRUE(one.single());
  EXPECT_EQ(*one.single(), p1v);
  w.despawn(p1v);
  // q was made before the despawn and must still notice it, so a query is a view of the world and
  // not a snapshot.
  EXPECT_EQ(q.get(p1v), nullptr);
  // p2vt and v4 are the remaining holders of Vel, and of these just v4 has no Pos.
  EXPECT_EQ((w.query<Entity, With<Vel>, Without<Pos>>().count()), 1u);
}

TEST_F(QueryFixture, ForEachVisitsTheSameMatchesAsIteration) {
  auto collect = [](auto q) {
    std::vector<int> got;
    // for_each passes the terms as separate arguments, where range-for yields them as one tuple.
    q.for_each([&](Entity, const Pos& p) { got.push_back(p.x); });
    std::sort(got.begin(), got.end());
    return got;
  };
  EXPECT_EQ(collect(w.query<Entity, const Pos&>()), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(collect(w.query<Entity, const Pos&, With<Tag>>()), (std::vector<int>{2, 3}));
  EXPECT_EQ(collect(w.query<Entity, const Pos&, Without<Tag>>()), (std::vector<int>{0, 1}));
  std::vector<int> vs;
  w.query<const Vel&>().for_each([&](const Vel& v) { vs.push_back(v.v); });
  std::sort(vs.begin(), vs.end());
  EXPECT_EQ(vs, (std::vector<int>{10, 20, 40}));
}

TEST_F(QueryFixture, MutableTermWritesThrough) {
  // pos is a copy of a write handle and not of the component, so the addition reaches the storage.
  for (auto [e, pos] : w.query<Entity, Pos&>()) pos->x += 100;
  EXPECT_EQ(xs(w.query<Entity, const Pos&>()), (std::vector<int>{100, 101, 102, 103}));
}

// Whichever storage drives a walk, range-for, for_each, count and contains agree with a check of
// each entity; freed and reused slots must not leak a former owner's components.
struct DriverFixture : ::testing::Test {
  World w;
  std::vector<Entity> all;
  void SetUp() override {
    for (int i = 0; i < 20; ++i) {
      Entity e = w.spawn(Pos{i});
      if (i % 3 == 0) w.insert(e, Vel{i});
      if (i % 5 == 0) w.insert(e, Tag{});
      all.push_back(e);
    }
    // Entity 6 had a Pos and a Vel, entity 7 a Pos alone. Their slots go to the next two spawns,
    // where a leftover Pos would show up as a false match.
    w.despawn(all[6]);
    w.despawn(all[7]);
    all.push_back(w.spawn(Vel{100}));  // reuses a freed slot, without Pos
    all.push_back(w.spawn(Vel{101}, Tag{}));
    // Takes out the two dead ids. From position 6 on, all[i] is no longer the entity spawned with
    // Pos{i}; all[3], used further down, is still in place.
    all.erase(all.begin() + 6, all.begin() + 8);
  }

  // pred decides by single lookups, independent of any walk, and so gives the expected list. The
  // Entity term is put in front here, so callers pass just the other terms.
  template <class... Terms, class Pred>
  void expect_matches(const char* name, Pred pred) {
    std::vector<Entity> want;
    for (Entity e : all)
      if (pred(e)) want.push_back(e);
    auto q = w.query<Entity, Terms...>();
    auto first = [](const auto& item) { return std::get<0>(item); };
    std::vector<Entity> by_range, by_each;
    for (auto item : q) by_range.push_back(first(item));
    q.for_each([&](Entity e, auto&&...) { by_each.push_back(e); });
    std::sort(want.begin(), want.end());
    std::sort(by_range.begin(), by_range.end());
    std::sort(by_each.begin(), by_each.end());
    EXPECT_EQ(by_range, want) << name << " (range-for)";
    EXPECT_EQ(by_each, want) << name << " (for_each)";
    EXPECT_EQ(q.count(), want.size()) << name;
    // Asks about the entities that do not match as well, so contains is also tested for a false
    // answer.
    for (Entity e : all) EXPECT_EQ(q.contains(e), pred(e)) << name << " " << to_string(e);
  }
  bool has_pos(Entity e) const { return w.has<Pos>(e); }
  bool has_vel(Entity e) const { return w.has<Vel>(e); }
  bool has_tag(Entity e) const { return w.has<Tag>(e); }
};

// Pos holds 18 values here, Vel 8 and Tag 5, so the storage with the fewest values differs from
// row to row. The order of the terms must not matter, nor whether the driving storage belongs to a
// filter or to a component that is returned.
TEST_F(DriverFixture, EveryDriverSeesTheSameMatches) {
  expect_matches<const Pos&, const Vel&>("Vel drives, Pos looked up",
                                         [&](Entity e) { return has_pos(e) && has_vel(e); });
  expect_matches<const Vel&, Pos&>("mutable term looked up",
                                   [&](Entity e) { return has_pos(e) && has_vel(e); });
  expect_matches<const Pos&, With<Tag>>("a filter drives",
                                        [&](Entity e) { return has_pos(e) && has_tag(e); });
  expect_matches<const Vel&, Without<Pos>>("only the reused slots",
                                           [&](Entity e) { return has_vel(e) && !has_pos(e); });
  expect_matches<const Pos&, Opt<const Vel&>, Has<Tag>>("optional terms",
                                                        [&](Entity e) { return has_pos(e); });
  expect_matches<const Pos&, const Pos&>("the same storage twice",
                                         [&](Entity e) { return has_pos(e); });
  expect_matches<const Vel&, Without<Vel>>("excluded by its own storage",
                                           [](Entity) { return false; });
  // Nothing here restricts the match, so entities without a Vel must be visited too, and freed
  // slots must not.
  expect_matches<Opt<const Vel&>>("no required term walks the live slots",
                                  [](Entity) { return true; });
}

TEST_F(DriverFixture, ItemsComeFromTheMatchedEntity) {
  auto check = [&](Entity e, const Pos& p, const Vel* v, bool tag) {
    EXPECT_EQ(p.x, w.get<Pos>(e)->x);
    // Compares addresses, so v has to be the stored object itself, or null on both sides.
    EXPECT_EQ(v, w.get<Vel>(e));
    EXPECT_EQ(tag, has_tag(e));
  };
  auto q = w.query<Entity, const Pos&, Opt<const Vel&>, Has<Tag>>();
  for (auto [e, p, v, tag] : q) check(e, p, v, tag);
  q.for_each(check);
  for (auto [e, v, p] : w.query<Entity, const Vel&, Ref<Pos>>()) {
    // Vel and Pos were given the same number at spawn. The two entities in the reused slots break
    // that pattern, but have no Pos and are not visited.
    EXPECT_EQ(v.v, p->x) << "both components of one entity";
    EXPECT_TRUE(p.is_added());
  }
}

TEST_F(DriverFixture, ForEachWritesMarkChanges) {
  // The tick is raised after it is noted, so the writes below carry a later tick than before while
  // the spawns do not, and only the writes count as changes.
  const Tick before = w.change_tick();
  w.increment_change_tick();
  Query<Pos&, const Vel&>(w, before, w.change_tick()).for_each([](Mut<Pos> p, const Vel& v) {
    p->x += v.v;
  });
  // Six entities have both components: 6 would be the seventh multiple of 3 but was despawned, and
  // the two late spawns have a Vel alone.
  EXPECT_EQ((Query<Entity, Changed<Pos>>(w, before, w.change_tick()).count()), 6u)
      << "0, 3, 9, 12, 15, 18";
  // Both components started at 3, so adding them once gives 6; a second visit would give 9.
  EXPECT_EQ(w.get<Pos>(all[3])->x, 6);
}

TEST(Components, ReservedRoomChangesNothingVisible) {
  World w;
  Entity gone = w.spawn(Pos{-1});
  w.despawn(gone);  // a free slot to be reused
  // One of the three can take the freed slot, so the reservation and the reuse of slots have to
  // work together.
  w.reserve_entities(3);
  w.reserve_components<Pos, Vel>(3);
  std::vector<Entity> es;
  for (int i = 0; i < 3; ++i) es.push_back(w.spawn(Pos{i}, Vel{i}));
  w.reserve_components<Tag>(2);
  w.insert(es[0], Tag{});
  w.insert(es[2], Tag{});
  EXPECT_FALSE(w.alive(gone));
  EXPECT_EQ(w.entity_count(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.get<Vel>(es[i])->v, i);
  EXPECT_EQ((w.query<const Pos&, const Vel&, With<Tag>>().count()), 2u);
  // The reserved room is used up, so this spawn has to grow the storage in the ordinary way. It
  // gets no Vel, although the room for one was reserved along with Pos.
  Entity late = w.spawn(Pos{9});  // past the reserved room
  EXPECT_EQ(w.get<Pos>(late)->x, 9);
  EXPECT_FALSE(w.has<Vel>(late));
}

// Ticks: what a system sees as added or changed depends on its own last run.
TEST(ChangeTicks, WriteHandleMarksOnlyOnNonConstAccess) {
  World w;
  Entity e = w.spawn(Pos{1});
  // Noted before the tick is raised, so the spawn falls outside the window that starts here.
  Tick seen = w.change_tick();
  w.increment_change_tick();
  // Uses the default window of World::query, while changed_since sets the start of the window
  // explicitly.
  auto changed = [&] { return w.query<Entity, Changed<Pos>>().count(); };
  auto changed_since = [&](Tick t) {
    return Query<Entity, Changed<Pos>>(w, t, w.change_tick()).count();
  };
  EXPECT_EQ(changed_since(seen), 0u);
  {
    auto q = Query<Pos&>(w, seen, w.change_tick());
    for (auto pos : q) {
      int x = pos.read().x;  // read through the const view
      (void)x;
    }
  }
  EXPECT_EQ(changed_since(seen), 0u) << "reading through read() must not mark";
  {
    auto q = Query<Pos&>(w, seen, w.change_tick());
    // Non-const access through -> marks the component, and no values are compared.
    for (auto pos : q) pos->x = 1;  // same value, still a write
  }
  EXPECT_EQ(changed_since(seen), 1u);
  EXPECT_EQ(changed(), 1u);
  // Opens a new window after the write above, so that write cannot hide a mark wrongly set by
  // set_if_neq.
  Tick later = w.change_tick();
  w.increment_change_tick();
  {
    auto q = Query<Pos&>(w, later, w.change_tick());
    // Returns false because the stored value is already Pos{1}, so nothing is assigned.
    for (auto pos : q) EXPECT_FALSE(pos.set_if_neq(Pos{1}));
  }
  EXPECT_EQ(changed_since(later), 0u) << "set_if_neq with an equal value marks nothing";
  (void)e;
}

}  // namespace
