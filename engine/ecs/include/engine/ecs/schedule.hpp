#pragma once
// Schedules, system sets, ordering and run conditions, and the sequential executor.
//
//   app.add_systems(Update, chain(net_poll_system, dispatch_net));
//   app.add_systems(Update, systems(a, b).run_if(in_state(AppState::Game)).in_set(HudSet::A));
//   app.add_systems(Update, system(hud_input_system).after(pick_system));
//   app.configure_sets(Update, sets(HudSet::A, HudSet::B).run_if(in_state(AppState::Game)));
//
// Order: a deterministic topological order of the before/after/chain and set constraints, ties
// broken by registration order. Commands are applied at the end of the schedule and, before a
// system, when a system explicitly ordered before it (directly or through others) has pending
// commands. A set's conditions are evaluated at most once per schedule run, when its first
// member is reached; a group's `run_if` behaves like a set of its own.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ecs/system.hpp"

namespace engine {

struct ScheduleLabel {
  std::uint32_t kind = 0;  // 0: the main schedules; otherwise a type index + 1
  std::int64_t value = 0;
  constexpr auto operator<=>(const ScheduleLabel&) const = default;
};

inline constexpr ScheduleLabel Startup{0, 0};
inline constexpr ScheduleLabel First{0, 1};
inline constexpr ScheduleLabel PreUpdate{0, 2};
inline constexpr ScheduleLabel StateTransition{0, 3};
inline constexpr ScheduleLabel Update{0, 4};
inline constexpr ScheduleLabel PostUpdate{0, 5};
inline constexpr ScheduleLabel Last{0, 6};

// A schedule of one's own, named by a tag type.
template <class Tag>
ScheduleLabel schedule_label(std::int64_t value = 0) {
  return ScheduleLabel{type_index<Tag>() + 1, value};
}

std::string schedule_name(const ScheduleLabel& label);

// A system set: any enumeration value, or an anonymous set made by a group's run_if.
struct SetLabel {
  std::uint32_t kind = 0;  // 0: anonymous
  std::int64_t value = 0;
  SetLabel() = default;
  template <class E>
  requires std::is_enum_v<E> SetLabel(E e)
      : kind(type_index<E>() + 1), value(static_cast<std::int64_t>(e)) {}
  static SetLabel anonymous(std::int64_t id) {
    SetLabel s;
    s.value = id;
    return s;
  }
  auto operator<=>(const SetLabel&) const = default;
};

// Names a condition without state or side effects (it reads the world and nothing else, and no
// last-run tick): conditions with equal keys answer alike until something they read is written,
// so a schedule evaluates each key once and reuses the answer.
struct ConditionKey {
  std::uint32_t kind = 0;  // a type index
  std::int64_t value = 0;
  bool negated = false;
  auto operator<=>(const ConditionKey&) const = default;
};

// A run condition: a system returning bool.
class Condition {
 public:
  Condition() = default;
  explicit Condition(std::shared_ptr<System> s, std::optional<ConditionKey> key = std::nullopt)
      : s_(std::move(s)), key_(key) {}
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, Condition>) Condition(F&& f)
      : s_(make_system(std::forward<F>(f))) {}
  template <class F>
  requires(!std::is_convertible_v<F, std::shared_ptr<System>>) Condition(F&& f, ConditionKey key)
      : s_(make_system(std::forward<F>(f))), key_(key) {}
  // A condition that queues commands gets them applied at once, so its queue never grows.
  bool evaluate(World& w) const {
    bool r = s_->run(w);
    if (s_->meta.has_deferred) s_->apply_deferred(w);
    return r;
  }
  const std::shared_ptr<System>& system() const { return s_; }
  // The same condition with its own state (so two sets never share one change tick).
  Condition fresh() const {
    auto c = s_ ? s_->clone_fresh() : nullptr;
    return c ? Condition(std::move(c), key_) : *this;
  }
  const std::optional<ConditionKey>& key() const { return key_; }

 private:
  std::shared_ptr<System> s_;
  std::optional<ConditionKey> key_;
};

namespace detail {
template <class T>
struct ResourceExistsKey {};
template <class T>
struct AnyWithComponentKey {};
}  // namespace detail

Condition not_(Condition c);
Condition and_(Condition a, Condition b);
Condition or_(Condition a, Condition b);
// True exactly the first time it is evaluated.
Condition run_once();
template <class T>
Condition resource_exists() {
  return Condition([](std::optional<Res<T>> r) { return r.has_value(); },
                   ConditionKey{type_index<detail::ResourceExistsKey<T>>(), 0});
}
// True when the resource was added or changed since the condition last ran.
template <class T>
Condition resource_changed() {
  return Condition([](std::optional<Res<T>> r) { return r && r->is_changed(); });
}
template <class T>
Condition resource_equals(T value) {
  return Condition([value](std::optional<Res<T>> r) { return r && **r == value; });
}
template <class T>
Condition any_with_component() {
  return Condition([](Query<Entity, With<T>> q) { return !q.is_empty(); },
                   ConditionKey{type_index<detail::AnyWithComponentKey<T>>(), 0});
}
// True when a message of type T is waiting for this condition's reader (it consumes them).
template <class T>
Condition on_message() {
  return Condition([](MessageReader<T> r) { return !r.read().empty(); });
}

struct OrderTarget {
  bool is_set = false;
  std::uint64_t key = 0;
  SetLabel set;
};

namespace detail {
template <class T>
OrderTarget order_target(T&& t) {
  using D = std::decay_t<T>;
  if constexpr (std::is_enum_v<D> || std::is_same_v<D, SetLabel>)
    return OrderTarget{true, 0, SetLabel(t)};
  else
    return OrderTarget{false, key_of(std::forward<T>(t)), {}};
}
std::int64_t next_anonymous_set();
}  // namespace detail

class SystemConfigs {
 public:
  SystemConfigs() = default;
  explicit SystemConfigs(std::shared_ptr<System> s) : system_(std::move(s)) {}

  template <class C>
  SystemConfigs run_if(C&& c) && {
    conditions_.push_back(Condition(std::forward<C>(c)));
    return std::move(*this);
  }
  SystemConfigs in_set(SetLabel s) && {
    sets_.push_back(s);
    return std::move(*this);
  }
  template <class T>
  SystemConfigs before(T&& t) && {
    before_.push_back(detail::order_target(std::forward<T>(t)));
    return std::move(*this);
  }
  template <class T>
  SystemConfigs after(T&& t) && {
    after_.push_back(detail::order_target(std::forward<T>(t)));
    return std::move(*this);
  }
  // Orders the members of a group one after another.
  SystemConfigs chain() && {
    chained_ = true;
    return std::move(*this);
  }
  // Names a single system (profiling spans and diagnostics use the name).
  SystemConfigs named(std::string name) && {
    if (system_) system_->meta.name = std::move(name);
    return std::move(*this);
  }

  static SystemConfigs group(std::vector<SystemConfigs> members, bool chained) {
    SystemConfigs c;
    c.children_ = std::move(members);
    c.chained_ = chained;
    return c;
  }

 private:
  friend class Schedule;
  std::shared_ptr<System> system_;
  std::vector<SystemConfigs> children_;
  bool chained_ = false;
  std::vector<SetLabel> sets_;
  std::vector<Condition> conditions_;
  std::vector<OrderTarget> before_, after_;
};

template <class F>
SystemConfigs into_configs(F&& f) {
  if constexpr (std::is_same_v<std::decay_t<F>, SystemConfigs>)
    return std::forward<F>(f);
  else
    return SystemConfigs(make_system(std::forward<F>(f)));
}

// One system, to attach conditions, sets or ordering.
template <class F>
SystemConfigs system(F&& f) {
  return into_configs(std::forward<F>(f));
}
// An unordered group.
template <class... F>
SystemConfigs systems(F&&... f) {
  std::vector<SystemConfigs> v;
  (v.push_back(into_configs(std::forward<F>(f))), ...);
  return SystemConfigs::group(std::move(v), false);
}
// A group run one after another in the given order.
template <class... F>
SystemConfigs chain(F&&... f) {
  std::vector<SystemConfigs> v;
  (v.push_back(into_configs(std::forward<F>(f))), ...);
  return SystemConfigs::group(std::move(v), true);
}

class SetConfigs {
 public:
  template <class C>
  SetConfigs run_if(C&& c) && {
    conditions_.push_back(Condition(std::forward<C>(c)));
    return std::move(*this);
  }
  template <class T>
  SetConfigs before(T&& t) && {
    before_.push_back(detail::order_target(std::forward<T>(t)));
    return std::move(*this);
  }
  template <class T>
  SetConfigs after(T&& t) && {
    after_.push_back(detail::order_target(std::forward<T>(t)));
    return std::move(*this);
  }
  SetConfigs chain() && {
    chained_ = true;
    return std::move(*this);
  }
  // Nests the sets inside another: they take its conditions and ordering too.
  SetConfigs in_set(SetLabel parent) && {
    parents_.push_back(parent);
    return std::move(*this);
  }

 private:
  template <class... S>
  friend SetConfigs sets(S... s);
  friend class Schedule;
  std::vector<SetLabel> sets_;
  bool chained_ = false;
  std::vector<Condition> conditions_;
  std::vector<OrderTarget> before_, after_;
  std::vector<SetLabel> parents_;
};

template <class... S>
SetConfigs sets(S... s) {
  SetConfigs c;
  (c.sets_.push_back(SetLabel(s)), ...);
  return c;
}

class Schedule {
 public:
  // A schedule made by hand (tests, tools) gets a label of its own.
  explicit Schedule(ScheduleLabel label = ScheduleLabel{~std::uint32_t{0}, 0}) : label_(label) {}
  Schedule(const Schedule&) = delete;
  Schedule& operator=(const Schedule&) = delete;

  template <class C>
  void add_systems(C&& configs) {
    add_configs(into_configs(std::forward<C>(configs)));
  }
  void add_configs(SystemConfigs configs);
  void configure_sets(SetConfigs configs);
  void run(World& w);
  // Applies every pending command of this schedule's systems, in run order.
  void apply_deferred(World& w);

  const ScheduleLabel& label() const { return label_; }
  std::size_t system_count() const { return nodes_.size(); }
  bool running() const { return running_; }
  // The names of the systems in execution order.
  std::vector<std::string> ordered_names();

 private:
  struct Node {
    std::shared_ptr<System> sys;
    std::vector<std::uint32_t> sets;
    std::vector<Condition> conditions;
    std::vector<OrderTarget> before, after;
  };
  struct SetInfo {
    SetLabel label;
    std::vector<Condition> conditions;
    std::vector<OrderTarget> before, after;
    std::vector<std::uint32_t> parents;
  };
  // A condition as the executor checks it.
  struct CondRef {
    System* sys;
    std::int32_t shared;  // index into shared_, or -1 when it runs each time it is reached
    bool invalidates;     // running it may change what shared conditions read
  };
  // One node in run order, with its checks flattened.
  struct Step {
    std::uint32_t node;
    std::uint32_t sets_begin, sets_end;    // into step_sets_: sets with conditions, outer first
    std::uint32_t conds_begin, conds_end;  // into cond_refs_
    std::int32_t gate;  // the shared answer checked first (no set conditions), or -1
    bool sync_check;
    bool invalidates;
  };
  struct SharedAnswer {
    std::uint64_t generation = 0;
    bool value = false;
  };
  std::vector<std::uint32_t> flatten(SystemConfigs& c,
                                     const std::vector<std::uint32_t>& inherited_sets,
                                     const std::vector<OrderTarget>& inherited_before,
                                     const std::vector<OrderTarget>& inherited_after);
  std::uint32_t set_index(const SetLabel& label);
  void build();
  void prepare(World& w);
  bool check(World& w, const CondRef& c);
  bool check_slow(World& w, const CondRef& c);
  bool conditions_pass(World& w, const Step& st);
  void run_system(World& w, const Step& st);
  void apply_node(World& w, std::uint32_t n);

  ScheduleLabel label_;
  std::vector<Node> nodes_;
  std::vector<SetInfo> sets_;
  std::map<SetLabel, std::uint32_t> set_lookup_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> chain_edges_;
  std::vector<std::pair<SetLabel, SetLabel>> set_chain_edges_;

  // built
  bool dirty_ = true;
  bool running_ = false;
  std::vector<std::uint32_t> order_;
  std::vector<std::vector<std::uint32_t>> cond_sets_;  // per node: sets with conditions
  std::vector<std::uint64_t> ancestors_;  // per node: words_ words of deferred ancestors
  std::vector<std::uint8_t> needs_sync_check_;
  std::size_t words_ = 0;
  std::vector<std::int8_t> set_cache_;
  std::vector<std::uint64_t> unapplied_bits_;
  std::vector<std::uint32_t> unapplied_;

  // prepared (from the built order, with every system initialised)
  bool prepared_ = false;
  std::vector<Step> steps_;
  std::vector<std::uint32_t> step_sets_;
  std::vector<CondRef> cond_refs_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> set_conds_;  // per set: range in cond_refs_
  std::vector<std::shared_ptr<System>> keep_;  // owners of the raw pointers above
  // Answers of keyed conditions; valid while their generation is the current one. The generation
  // moves on whenever something may have changed what they read.
  std::vector<SharedAnswer> shared_;
  std::uint64_t generation_ = 0;
};

// All schedules of an app, kept as a resource so exclusive systems can run them.
struct Schedules {
  std::map<ScheduleLabel, std::unique_ptr<Schedule>> map;
  Schedule& entry(const ScheduleLabel& label) {
    auto& p = map[label];
    if (!p) p = std::make_unique<Schedule>(label);
    return *p;
  }
  Schedule* get(const ScheduleLabel& label) {
    auto it = map.find(label);
    return it == map.end() ? nullptr : it->second.get();
  }
};

}  // namespace engine
