/*
 * Turns registered systems, sets and ordering rules into one flat run order and executes it on a
 * World. Registration only records nodes, edges and conditions and marks the schedule dirty. The
 * next run sorts them in build, then prepare initializes the systems and flattens order and
 * conditions into steps. run walks the steps, asks the conditions, and applies queued commands
 * before a system whose ancestor queued some, and again at the end. Answers of keyed conditions
 * are reused while generation_ stands still; it moves on when something they may read is written.
 */
#include "engine/ecs/schedule.hpp"

#include <algorithm>
#include <atomic>
#include <queue>

#include <fmt/format.h>

#include "engine/log/log.hpp"

namespace engine {

std::string schedule_name(const ScheduleLabel& label) {
  if (label.kind == 0) {
    static constexpr const char* names[] = {"Startup", "First",      "PreUpdate", "StateTransition",
                                            "Update",  "PostUpdate", "Last"};
    // Kind 0 with a value from 0 to 6 has a fixed name; anything else is printed as numbers, so
    // kind 0 with value 7 gives "Schedule(0, 7)".
    if (label.value >= 0 && label.value < 7) return names[label.value];
  }
  return fmt::format("Schedule({}, {})", label.kind, label.value);
}

namespace detail {
std::int64_t next_anonymous_set() {
  // One counter for all schedules in the process, atomic so that two threads never get the same
  // number. The first call returns 1.
  static std::atomic<std::int64_t> next{1};
  return next.fetch_add(1);
}
}  // namespace detail

namespace {

// A composite condition reads and writes what its parts do.
void merge_meta(SystemMeta& into, const SystemMeta& part) {
  auto append = [](std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
  };
  append(into.access.component_reads, part.access.component_reads);
  append(into.access.component_writes, part.access.component_writes);
  append(into.access.resource_reads, part.access.resource_reads);
  append(into.access.resource_writes, part.access.resource_writes);
  into.access.world_exclusive = into.access.world_exclusive || part.access.world_exclusive;
  into.has_deferred = into.has_deferred || part.has_deferred;
}

class NotSystem final : public System {
 public:
  explicit NotSystem(Condition c) : c_(std::move(c)) {
    meta.name = "not(" + c_.system()->name() + ")";
  }
  bool run(World& w) override { return !c_.evaluate(w); }
  void initialize(World& w) override {
    // prepare initializes again after each change to the schedule; without this guard the part's
    // access lists would be appended to meta a second time.
    if (initialized_) return;
    initialized_ = true;
    c_.system()->initialize(w);
    merge_meta(meta, c_.system()->meta);
    meta.access_known = c_.system()->meta.access_known;
  }
  std::shared_ptr<System> clone_fresh() const override {
    return std::make_shared<NotSystem>(c_.fresh());
  }

 private:
  Condition c_;
  bool initialized_ = false;
};

class BinarySystem final : public System {
 public:
  BinarySystem(Condition a, Condition b, bool is_and)
      : a_(std::move(a)), b_(std::move(b)), and_(is_and) {
    meta.name = (is_and ? "and(" : "or(") + a_.system()->name() + ", " + b_.system()->name() + ")";
  }
  std::shared_ptr<System> clone_fresh() const override {
    return std::make_shared<BinarySystem>(a_.fresh(), b_.fresh(), and_);
  }
  void initialize(World& w) override {
    if (initialized_) return;
    // Both parts are initialized before merging, because a part that is itself a composite fills
    // its access lists only in its own initialize.
    initialized_ = true;
    a_.system()->initialize(w);
    b_.system()->initialize(w);
    merge_meta(meta, a_.system()->meta);
    merge_meta(meta, b_.system()->meta);
    // One part with unknown access makes the whole unknown, and writes_shared then treats it as
    // writing everything.
    meta.access_known = a_.system()->meta.access_known && b_.system()->meta.access_known;
  }
  // Both sides always run so that each keeps its own last-run tick current.
  bool run(World& w) override {
    bool x = a_.evaluate(w);
    bool y = b_.evaluate(w);
    return and_ ? (x && y) : (x || y);
  }

 private:
  Condition a_, b_;
  bool and_;
  bool initialized_ = false;
};

}  // namespace

Condition not_(Condition c) {
  // The key is copied out before c is moved into the new system. Flipping `negated` gives the
  // negation an answer slot of its own, and a double negation gets back the key of the plain
  // condition, so the two share one answer.
  std::optional<ConditionKey> key = c.key();
  if (key) key->negated = !key->negated;
  return Condition(std::shared_ptr<System>(std::make_shared<NotSystem>(std::move(c))), key);
}
// No key is passed on here, unlike in not_.
Condition and_(Condition a, Condition b) {
  return Condition(
      std::shared_ptr<System>(std::make_shared<BinarySystem>(std::move(a), std::move(b), true)));
}
Condition or_(Condition a, Condition b) {
  return Condition(
      std::shared_ptr<System>(std::make_shared<BinarySystem>(std::move(a), std::move(b), false)));
}
Condition run_once() {
  return Condition([](Local<bool> done) {
    // Being asked uses up the one true answer, even if a later condition then keeps the system
    // from running.
    if (*done) return false;
    *done = true;
    return true;
  });
}

// Finds or creates the set. Labels may be used before they are configured: the entry starts out
// empty and configure_sets fills it later. Indices stay valid because sets are only appended.
std::uint32_t Schedule::set_index(const SetLabel& label) {
  auto it = set_lookup_.find(label);
  if (it != set_lookup_.end()) return it->second;
  auto i = static_cast<std::uint32_t>(sets_.size());
  sets_.push_back(SetInfo{label, {}, {}, {}, {}});
  set_lookup_.emplace(label, i);
  return i;
}

// Walks the config tree depth first and returns the node indices of all systems below `c`. Sets
// and ordering rules are handed down by copy, so each leaf ends up with everything its enclosing
// groups asked for. Conditions are moved out of `c`, which is therefore used up.
std::vector<std::uint32_t> Schedule::flatten(SystemConfigs& c,
                                             const std::vector<std::uint32_t>& inherited_sets,
                                             const std::vector<OrderTarget>& inherited_before,
                                             const std::vector<OrderTarget>& inherited_after) {
  std::vector<std::uint32_t> sets = inherited_sets;
  for (auto& s : c.sets_) sets.push_back(set_index(s));
  std::vector<OrderTarget> before = inherited_before, after = inherited_after;
  before.insert(before.end(), c.before_.begin(), c.before_.end());
  after.insert(after.end(), c.after_.begin(), c.after_.end());

  if (c.system_) {
    auto n = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(Node{c.system_, sets, std::move(c.conditions_), before, after});
    return {n};
  }
  if (!c.conditions_.empty()) {
    // A group's conditions are evaluated once for the whole group, like a set's.
    auto s = set_index(SetLabel::anonymous(detail::next_anonymous_set()));
    // The anonymous set is pushed after the group's own sets and before the children add theirs,
    // which lets build tell outer from inner by position.
    sets_[s].conditions = std::move(c.conditions_);
    sets.push_back(s);
  }
  std::vector<std::uint32_t> all;
  std::vector<std::uint32_t> prev;
  for (auto& child : c.children_) {
    auto ids = flatten(child, sets, before, after);
    // Each system of the previous child goes before each system of this one: chaining (A, B) with
    // C adds A-C and B-C, but nothing between A and B.
    if (c.chained_)
      for (auto a : prev)
        for (auto b : ids) chain_edges_.emplace_back(a, b);
    // An empty child does not replace `prev`, so the chain reaches across it: A, empty, C still
    // orders A before C.
    if (c.chained_ && !ids.empty()) prev = ids;
    all.insert(all.end(), ids.begin(), ids.end());
  }
  return all;
}

void Schedule::add_configs(SystemConfigs configs) {
  flatten(configs, {}, {}, {});
  dirty_ = true;
}

void Schedule::configure_sets(SetConfigs c) {
  for (std::size_t i = 0; i < c.sets_.size(); ++i) {
    auto& info = sets_[set_index(c.sets_[i])];
    // The first set takes the condition itself and each further set a fresh one, so that the sets
    // do not share one condition system.
    for (auto& cond : c.conditions_) info.conditions.push_back(i == 0 ? cond : cond.fresh());
    info.before.insert(info.before.end(), c.before_.begin(), c.before_.end());
    info.after.insert(info.after.end(), c.after_.begin(), c.after_.end());
    if (c.chained_ && i > 0) set_chain_edges_.emplace_back(c.sets_[i - 1], c.sets_[i]);
    for (auto& p : c.parents_) {
      // set_index may append to sets_ and move its elements, which would leave `info` dangling.
      // That is why the set is looked up again below and this loop comes last.
      auto pi = set_index(p);
      sets_[set_index(c.sets_[i])].parents.push_back(pi);
    }
  }
  dirty_ = true;
}

void Schedule::build() {
  const auto n = static_cast<std::uint32_t>(nodes_.size());
  // A system in a nested set is a member of every enclosing set (a nesting cycle just stops).
  std::vector<std::vector<std::uint32_t>> node_sets(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::vector<std::uint32_t> todo = nodes_[i].sets;
    auto& out = node_sets[i];
    while (!todo.empty()) {
      auto s = todo.back();
      todo.pop_back();
      // A set reached by two paths counts once; this check is also what ends a nesting cycle.
      if (std::find(out.begin(), out.end(), s) != out.end()) continue;
      out.push_back(s);
      todo.insert(todo.end(), sets_[s].parents.begin(), sets_[s].parents.end());
    }
  }
  std::vector<std::vector<std::uint32_t>> members(sets_.size());
  for (std::uint32_t i = 0; i < n; ++i)
    for (auto s : node_sets[i]) members[s].push_back(i);

  // Lists the nodes a target stands for. A set nobody registered gives an empty list, so the rule
  // has no effect; a system key matches every node registered with it.
  auto resolve = [&](const OrderTarget& t) {
    std::vector<std::uint32_t> out;
    if (t.is_set) {
      auto it = set_lookup_.find(t.set);
      if (it != set_lookup_.end()) out = members[it->second];
    } else {
      for (std::uint32_t i = 0; i < n; ++i)
        if (nodes_[i].sys->key == t.key) out.push_back(i);
    }
    return out;
  };

  std::vector<std::vector<std::uint32_t>> succ(n);
  auto edge = [&](std::uint32_t a, std::uint32_t b) {
    // A system can be on both sides of a rule, for example as a member of two chained sets. An
    // edge to itself would be a cycle, so it is dropped.
    if (a != b) succ[a].push_back(b);
  };
  for (auto [a, b] : chain_edges_) edge(a, b);
  for (std::uint32_t i = 0; i < n; ++i) {
    for (auto& t : nodes_[i].before)
      for (auto j : resolve(t)) edge(i, j);
    for (auto& t : nodes_[i].after)
      for (auto j : resolve(t)) edge(j, i);
  }
  for (std::uint32_t s = 0; s < sets_.size(); ++s) {
    for (auto& t : sets_[s].before)
      for (auto j : resolve(t))
        for (auto i : members[s]) edge(i, j);
    for (auto& t : sets_[s].after)
      for (auto j : resolve(t))
        for (auto i : members[s]) edge(j, i);
  }
  for (auto& [sa, sb] : set_chain_edges_) {
    auto a = resolve(OrderTarget{true, 0, sa});
    auto b = resolve(OrderTarget{true, 0, sb});
    for (auto i : a)
      for (auto j : b) edge(i, j);
  }
  // Several rules can ask for the same pair; one edge each is enough.
  for (auto& s : succ) {
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
  }

  // Kahn's algorithm; the lowest registration index among the ready systems goes first.
  std::vector<std::uint32_t> indeg(n, 0);
  for (auto& s : succ)
    for (auto j : s) ++indeg[j];
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> ready;
  for (std::uint32_t i = 0; i < n; ++i)
    if (indeg[i] == 0) ready.push(i);
  order_.clear();
  std::vector<std::uint8_t> placed(n, 0);
  while (!ready.empty()) {
    auto i = ready.top();
    ready.pop();
    order_.push_back(i);
    placed[i] = 1;
    for (auto j : succ[i])
      if (--indeg[j] == 0) ready.push(j);
  }
  // Whatever is left never reached zero incoming edges: the systems in a cycle and also those that
  // wait behind one. With edges 0-1, 1-0 and 1-2 and a free system 3, the order becomes 3, 0, 1,
  // 2.
  if (order_.size() < n) {
    std::string names;
    for (std::uint32_t i = 0; i < n; ++i)
      if (!placed[i]) {
        names += names.empty() ? "" : ", ";
        names += nodes_[i].sys->name();
      }
    log::error("schedule {}: ordering cycle among {}; they run in registration order",
               schedule_name(label_), names);
    for (std::uint32_t i = 0; i < n; ++i)
      if (!placed[i]) order_.push_back(i);
  }

  // Deferred ancestors along explicit edges decide where sync points go.
  words_ = (n + 63) / 64;
  ancestors_.assign(static_cast<std::size_t>(n) * words_, 0);
  needs_sync_check_.assign(n, 0);
  std::vector<std::uint32_t> pos(n);
  for (std::uint32_t p = 0; p < order_.size(); ++p) pos[order_[p]] = p;
  // Going in run order means a system's row is complete when it is visited, so passing it on with
  // the system's own bit gives each successor its indirect ancestors too.
  for (auto i : order_) {
    for (auto j : succ[i]) {
      if (pos[j] < pos[i]) continue;  // a broken cycle edge
      std::uint64_t* aj = &ancestors_[static_cast<std::size_t>(j) * words_];
      const std::uint64_t* ai = &ancestors_[static_cast<std::size_t>(i) * words_];
      for (std::size_t w = 0; w < words_; ++w) aj[w] |= ai[w];
      aj[i / 64] |= std::uint64_t{1} << (i % 64);
    }
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint64_t* ai = &ancestors_[static_cast<std::size_t>(i) * words_];
    for (std::size_t w = 0; w < words_; ++w)
      if (ai[w]) needs_sync_check_[i] = 1;
  }

  cond_sets_.assign(n, {});
  for (std::uint32_t i = 0; i < n; ++i) {
    // Outer sets first: their conditions are checked before the inner ones.
    for (auto it = node_sets[i].rbegin(); it != node_sets[i].rend(); ++it)
      if (!sets_[*it].conditions.empty()) cond_sets_[i].push_back(*it);
  }
  // -1 means not asked yet in this run, 0 failed, 1 passed.
  set_cache_.assign(sets_.size(), -1);
  unapplied_bits_.assign(words_, 0);
  unapplied_.clear();
  dirty_ = false;
  // Steps and condition references were made for the old order, so prepare has to follow before
  // the next run.
  prepared_ = false;
}

void Schedule::prepare(World& w) {
  // Parameters are set up now rather than on first run, so every access is known up front.
  keep_.clear();
  // keep_ shares ownership of the systems, since the condition references made below hold only raw
  // pointers.
  auto init = [&](const std::shared_ptr<System>& s) {
    s->initialize(w);
    keep_.push_back(s);
  };
  for (auto& node : nodes_) {
    init(node.sys);
    for (auto& c : node.conditions) init(c.system());
  }
  for (auto& set : sets_)
    for (auto& c : set.conditions) init(c.system());

  // One answer slot per distinct key, and everything those conditions read.
  std::map<ConditionKey, std::int32_t> slots;
  std::vector<std::uint32_t> shared_resources, shared_components;
  auto slot_of = [&](const Condition& c) -> std::int32_t {
    // A condition without a key gets -1 and is run each time it is asked.
    if (!c.key()) return -1;
    auto [it, added] = slots.emplace(*c.key(), static_cast<std::int32_t>(slots.size()));
    if (added) {
      const Access& a = c.system()->meta.access;
      shared_resources.insert(shared_resources.end(), a.resource_reads.begin(),
                              a.resource_reads.end());
      shared_components.insert(shared_components.end(), a.component_reads.begin(),
                               a.component_reads.end());
    }
    return it->second;
  };
  // All keyed conditions are visited before writes_shared is first used; otherwise its answer
  // would miss reads that are collected later. The sorting below is needed for its binary
  // searches.
  for (auto& node : nodes_)
    for (auto& c : node.conditions) slot_of(c);
  for (auto& set : sets_)
    for (auto& c : set.conditions) slot_of(c);
  std::sort(shared_resources.begin(), shared_resources.end());
  std::sort(shared_components.begin(), shared_components.end());
  auto writes_shared = [&](const SystemMeta& m) {
    // With unknown or exclusive access any write is possible, so it counts as touching the shared
    // reads.
    if (!m.access_known || m.access.world_exclusive) return true;
    for (auto r : m.access.resource_writes)
      if (std::binary_search(shared_resources.begin(), shared_resources.end(), r)) return true;
    for (auto c : m.access.component_writes)
      if (std::binary_search(shared_components.begin(), shared_components.end(), c)) return true;
    return false;
  };
  auto ref = [&](const Condition& c) {
    const SystemMeta& m = c.system()->meta;
    const auto slot = slot_of(c);
    // Commands a condition queues are applied right after it, so they count as writes too.
    return CondRef{c.system().get(), slot, slot < 0 && (m.has_deferred || writes_shared(m))};
  };

  cond_refs_.clear();
  set_conds_.assign(sets_.size(), {0, 0});
  for (std::uint32_t s = 0; s < sets_.size(); ++s) {
    // Each set owns the half-open range from first to second in cond_refs_; an empty range means
    // it has no conditions.
    set_conds_[s].first = static_cast<std::uint32_t>(cond_refs_.size());
    for (auto& c : sets_[s].conditions) cond_refs_.push_back(ref(c));
    set_conds_[s].second = static_cast<std::uint32_t>(cond_refs_.size());
  }
  steps_.clear();
  step_sets_.clear();
  for (auto n : order_) {
    Step st{};
    st.node = n;
    st.sets_begin = static_cast<std::uint32_t>(step_sets_.size());
    step_sets_.insert(step_sets_.end(), cond_sets_[n].begin(), cond_sets_[n].end());
    st.sets_end = static_cast<std::uint32_t>(step_sets_.size());
    st.conds_begin = static_cast<std::uint32_t>(cond_refs_.size());
    for (auto& c : nodes_[n].conditions) cond_refs_.push_back(ref(c));
    st.conds_end = static_cast<std::uint32_t>(cond_refs_.size());
    // The shortcut holds only when no set has to be asked first, and it looks at the system's
    // first condition alone.
    st.gate = st.sets_begin == st.sets_end && st.conds_begin < st.conds_end
                  ? cond_refs_[st.conds_begin].shared
                  : -1;
    st.sync_check = needs_sync_check_[n] != 0;
    st.invalidates = writes_shared(nodes_[n].sys->meta);
    steps_.push_back(st);
  }
  shared_.assign(slots.size(), SharedAnswer{});
  generation_ = 0;
  prepared_ = true;
}

void Schedule::apply_node(World& w, std::uint32_t n) {
  System& s = *nodes_[n].sys;
  if (!s.has_pending()) return;
  if (log::spans_observed()) {
    log::Span span("system_commands", {{"name", std::string_view(s.name())}});
    log::Entered entered(span);
    s.apply_deferred(w);
  } else {
    s.apply_deferred(w);
  }
}

void Schedule::apply_deferred(World& w) {
  // Returning early keeps generation_ unchanged, so known answers survive when there was nothing
  // to apply.
  if (unapplied_.empty()) return;
  // Commands are applied in the order their systems ran, for all waiting systems and not just the
  // ancestors that caused the sync.
  for (auto n : unapplied_) apply_node(w, n);
  unapplied_.clear();
  std::fill(unapplied_bits_.begin(), unapplied_bits_.end(), 0);
  ++generation_;
}

bool Schedule::check_slow(World& w, const CondRef& c) {
  bool r = c.sys->run(w);
  // Applied at once, so the next condition or system already sees the effect.
  if (c.sys->meta.has_deferred) c.sys->apply_deferred(w);
  if (c.shared >= 0) {
    shared_[static_cast<std::size_t>(c.shared)] = SharedAnswer{generation_, r};
  } else if (c.invalidates) {
    ++generation_;
  }
  return r;
}

// Inlined into the run loop: a system gated off by an answer already known costs a few loads.
ENGINE_ECS_INLINE bool Schedule::check(World& w, const CondRef& c) {
  if (c.shared >= 0) {
    const SharedAnswer& a = shared_[static_cast<std::size_t>(c.shared)];
    // Any step of generation_ since the answer was stored makes it stale, without having to clear
    // the slots.
    if (a.generation == generation_) return a.value;
  }
  return check_slow(w, c);
}

ENGINE_ECS_INLINE bool Schedule::conditions_pass(World& w, const Step& st) {
  for (auto k = st.sets_begin; k < st.sets_end; ++k) {
    const auto s = step_sets_[k];
    auto& cached = set_cache_[s];
    // A set is asked once per run, at its first member that gets this far. Later members reuse the
    // result even if the world has changed since, so a set's members are not split by a change
    // midway.
    if (cached < 0) {
      cached = 1;
      for (auto i = set_conds_[s].first; i < set_conds_[s].second; ++i)
        if (!check(w, cond_refs_[i])) {
          cached = 0;
          break;
        }
    }
    // Returning here leaves the inner sets unasked; they stay at -1 for other members.
    if (cached == 0) return false;
  }
  for (auto i = st.conds_begin; i < st.conds_end; ++i)
    if (!check(w, cond_refs_[i])) return false;
  return true;
}

void Schedule::run_system(World& w, const Step& st) {
  const auto n = st.node;
  System& s = *nodes_[n].sys;
  if (log::spans_observed()) {
    log::Span span("system", {{"name", std::string_view(s.name())}});
    log::Entered entered(span);
    s.run(w);
  } else {
    s.run(w);
  }
  if (st.invalidates) ++generation_;
  // The bit mirrors membership in unapplied_, so the run loop can compare it with a whole row of
  // ancestors word by word.
  if (s.meta.has_deferred && s.has_pending() &&
      !(unapplied_bits_[n / 64] & (std::uint64_t{1} << (n % 64)))) {
    unapplied_bits_[n / 64] |= std::uint64_t{1} << (n % 64);
    unapplied_.push_back(n);
  }
}

void Schedule::run(World& w) {
  if (running_) {
    log::error("schedule {} is already running; nested run ignored", schedule_name(label_));
    return;
  }
  // build clears prepared_, so a changed schedule always passes through both steps, in this order.
  if (dirty_) build();
  if (!prepared_) prepare(w);
  running_ = true;
  std::fill(set_cache_.begin(), set_cache_.end(), std::int8_t{-1});
  // Answers from an earlier run are stale: the world changed in between.
  ++generation_;
  for (const Step& st : steps_) {
    const auto n = st.node;
    // Only ancestors along explicit edges force a sync. If A is ordered before C and B is
    // unrelated, waiting commands of B alone do not stop C from starting; if A has some, those of
    // both are applied first.
    if (st.sync_check && !unapplied_.empty()) {
      const std::uint64_t* an = &ancestors_[static_cast<std::size_t>(n) * words_];
      bool sync = false;
      for (std::size_t k = 0; k < words_ && !sync; ++k) sync = (an[k] & unapplied_bits_[k]) != 0;
      if (sync) apply_deferred(w);
    }
    if (st.gate >= 0) {
      // The common case of many systems behind one state: a known "no" skips the step at once.
      const SharedAnswer& a = shared_[static_cast<std::size_t>(st.gate)];
      // Only a fresh "no" decides here. A "yes" or a stale answer goes on to conditions_pass,
      // which checks the remaining conditions too.
      if (a.generation == generation_ && !a.value) continue;
    }
    if (conditions_pass(w, st)) run_system(w, st);
  }
  // Commands that no later system waited for are applied here, so none are held back until the
  // next run.
  apply_deferred(w);
  running_ = false;
}

std::vector<std::string> Schedule::ordered_names() {
  // Needs no World: the order comes from build alone, and the next run still prepares.
  if (dirty_) build();
  std::vector<std::string> out;
  for (auto n : order_) out.push_back(nodes_[n].sys->name());
  return out;
}

bool World::run_schedule(const ScheduleLabel& label) {
  // Mutable access stamps the Schedules resource as changed on each call, even when the label is
  // not found.
  auto* schedules = resource_mut<Schedules>();
  if (!schedules) return false;
  Schedule* s = schedules->get(label);
  if (!s || s->running()) return false;
  s->run(*this);
  return true;
}

}  // namespace engine
