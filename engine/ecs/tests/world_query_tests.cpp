#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/ecs/ecs.hpp"

namespace {

using namespace engine;

struct Pos {
  int x = 0;
  bool operator==(const Pos&) const = default;
};
struct Vel {
  int v = 0;
};
struct Tag {};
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
  EXPECT_FALSE(w.insert(a, Vel{1}));
  EXPECT_FALSE(w.has<Vel>(b));
  EXPECT_EQ(w.get<Pos>(b)->x, 2);
}

TEST(Components, InsertReplacesAndRemoveSwapsDense) {
  World w;
  std::vector<Entity> es;
  for (int i = 0; i < 5; ++i) es.push_back(w.spawn(Pos{i}));
  w.insert(es[2], Pos{20});
  EXPECT_EQ(w.get<Pos>(es[2])->x, 20);
  EXPECT_EQ(w.storage<Pos>().size(), 5u);
  EXPECT_TRUE(w.remove<Pos>(es[0]));
  EXPECT_FALSE(w.remove<Pos>(es[0]));
  for (int i = 1; i < 5; ++i) EXPECT_EQ(w.get<Pos>(es[i])->x, i == 2 ? 20 : i) << i;
  auto taken = w.take<Pos>(es[4]);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->x, 4);
  EXPECT_FALSE(w.has<Pos>(es[4]));
}

TEST(Resources, InsertInitAndOptionalAccess) {
  World w;
  EXPECT_EQ(w.resource<int>(), nullptr);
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
  Dropped(Dropped&& o) noexcept : log(std::exchange(o.log, nullptr)) {}
  Dropped& operator=(Dropped&& o) noexcept {
    log = std::exchange(o.log, nullptr);
    return *this;
  }
  ~Dropped() {
    if (log) log->push_back(N);
  }
};

TEST(Resources, DroppedNewestFirst) {
  std::vector<int> log;
  {
    World w;
    w.init_resource<Dropped<3>>();  // takes a type id before the others, without a log
    w.insert_resource(Dropped<2>(&log));
    w.insert_resource(Dropped<1>(&log));
    w.remove_resource<Dropped<3>>();
    w.insert_resource(Dropped<3>(&log));
    w.insert_resource(Dropped<4>(&log));
    log.clear();
  }
  EXPECT_EQ(log, (std::vector<int>{4, 3, 1, 2}));
}

// One world with a known population; each row is a query shape and the x values it must see.
struct QueryFixture : ::testing::Test {
  World w;
  Entity p0, p1v, p2vt, p3t, v4;
  void SetUp() override {
    p0 = w.spawn(Pos{0});
    p1v = w.spawn(Pos{1}, Vel{10});
    p2vt = w.spawn(Pos{2}, Vel{20}, Tag{});
    p3t = w.spawn(Pos{3}, Tag{});
    v4 = w.spawn(Vel{40});
  }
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
  auto one = w.query<Entity, With<Pos>, Without<Tag>, With<Vel>>();
  ASSERT_TRUE(one.single());
  EXPECT_EQ(*one.single(), p1v);
  w.despawn(p1v);
  EXPECT_EQ(q.get(p1v), nullptr);
  EXPECT_EQ((w.query<Entity, With<Vel>, Without<Pos>>().count()), 1u);
}

TEST_F(QueryFixture, ForEachVisitsTheSameMatchesAsIteration) {
  auto collect = [](auto q) {
    std::vector<int> got;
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
  for (auto [e, pos] : w.query<Entity, Pos&>()) pos->x += 100;
  EXPECT_EQ(xs(w.query<Entity, const Pos&>()), (std::vector<int>{100, 101, 102, 103}));
}

// Ticks: what a system sees as added or changed depends on its own last run.
TEST(ChangeTicks, WriteHandleMarksOnlyOnNonConstAccess) {
  World w;
  Entity e = w.spawn(Pos{1});
  Tick seen = w.change_tick();
  w.increment_change_tick();
  auto changed = [&] { return w.query<Entity, Changed<Pos>>().count(); };
  auto changed_since = [&](Tick t) { return Query<Entity, Changed<Pos>>(w, t, w.change_tick()).count(); };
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
    for (auto pos : q) pos->x = 1;  // same value, still a write
  }
  EXPECT_EQ(changed_since(seen), 1u);
  EXPECT_EQ(changed(), 1u);
  Tick later = w.change_tick();
  w.increment_change_tick();
  {
    auto q = Query<Pos&>(w, later, w.change_tick());
    for (auto pos : q) EXPECT_FALSE(pos.set_if_neq(Pos{1}));
  }
  EXPECT_EQ(changed_since(later), 0u) << "set_if_neq with an equal value marks nothing";
  (void)e;
}

}  // namespace
