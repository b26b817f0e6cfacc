#include "engine/ecs/schedule.hpp"

#include <algorithm>
#include <atomic>
#include <queue>

#include <fmt/format.h>

#include "engine/log/log.hpp"

namespace engine {

std::string schedule_name(const ScheduleLabel& label) {
  if (label.kind == 0) {
    static constexpr const char* names[] = {"Startup",  "First",      "PreUpdate", "StateTransition",
                                            "Update",   "PostUpdate", "Last"};
    if (label.value >= 0 && label.value < 7) return names[label.value];
  }
  return fmt::format("Schedule({}, {})", label.kind, label.value);
}

namespace detail {
std::int64_t next_anonymous_set() {
  static std::atomic<std::int64_t> next{1};
  return next.fetch_add(1);
}
}  // namespace detail

namespace {

class NotSystem final : public System {
 public:
  explicit NotSystem(Condition c) : c_(std::move(c)) { meta.name = "not(" + c_.system()->name() + ")"; }
  bool run(World& w) override { return !c_.evaluate(w); }
  std::shared_ptr<System> clone_fresh() const override { return std::make_shared<NotSystem>(c_.fresh()); }

 private:
  Condition c_;
};

class BinarySystem final : public System {
 public:
  BinarySystem(Condition a, Condition b, bool is_and) : a_(std::move(a)), b_(std::move(b)), and_(is_and) {
    meta.name = (is_and ? "and(" : "or(") + a_.system()->name() + ", " + b_.system()->name() + ")";
  }
  std::shared_ptr<System> clone_fresh() const override {
    return std::make_shared<BinarySystem>(a_.fresh(), b_.fresh(), and_);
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
};

}  // namespace

Condition not_(Condition c) { return Condition(std::shared_ptr<System>(std::make_shared<NotSystem>(std::move(c)))); }
Condition and_(Condition a, Condition b) {
  return Condition(std::shared_ptr<System>(std::make_shared<BinarySystem>(std::move(a), std::move(b), true)));
}
Condition or_(Condition a, Condition b) {
  return Condition(std::shared_ptr<System>(std::make_shared<BinarySystem>(std::move(a), std::move(b), false)));
}
Condition run_once() {
  return Condition([](Local<bool> done) {
    if (*done) return false;
    *done = true;
    return true;
  });
}

std::uint32_t Schedule::set_index(const SetLabel& label) {
  auto it = set_lookup_.find(label);
  if (it != set_lookup_.end()) return it->second;
  auto i = static_cast<std::uint32_t>(sets_.size());
  sets_.push_back(SetInfo{label, {}, {}, {}, {}});
  set_lookup_.emplace(label, i);
  return i;
}

std::vector<std::uint32_t> Schedule::flatten(SystemConfigs& c, const std::vector<std::uint32_t>& inherited_sets,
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
    sets_[s].conditions = std::move(c.conditions_);
    sets.push_back(s);
  }
  std::vector<std::uint32_t> all;
  std::vector<std::uint32_t> prev;
  for (auto& child : c.children_) {
    auto ids = flatten(child, sets, before, after);
    if (c.chained_)
      for (auto a : prev)
        for (auto b : ids) chain_edges_.emplace_back(a, b);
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
    for (auto& cond : c.conditions_) info.conditions.push_back(i == 0 ? cond : cond.fresh());
    info.before.insert(info.before.end(), c.before_.begin(), c.before_.end());
    info.after.insert(info.after.end(), c.after_.begin(), c.after_.end());
    if (c.chained_ && i > 0) set_chain_edges_.emplace_back(c.sets_[i - 1], c.sets_[i]);
    for (auto& p : c.parents_) {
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
      if (std::find(out.begin(), out.end(), s) != out.end()) continue;
      out.push_back(s);
      todo.insert(todo.end(), sets_[s].parents.begin(), sets_[s].parents.end());
    }
  }
  std::vector<std::vector<std::uint32_t>> members(sets_.size());
  for (std::uint32_t i = 0; i < n; ++i)
    for (auto s : node_sets[i]) members[s].push_back(i);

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
  if (order_.size() < n) {
    std::string names;
    for (std::uint32_t i = 0; i < n; ++i)
      if (!placed[i]) {
        names += names.empty() ? "" : ", ";
        names += nodes_[i].sys->name();
      }
    log::error("schedule {}: ordering cycle among {}; they run in registration order", schedule_name(label_),
               names);
    for (std::uint32_t i = 0; i < n; ++i)
      if (!placed[i]) order_.push_back(i);
  }

  // Deferred ancestors along explicit edges decide where sync points go.
  words_ = (n + 63) / 64;
  ancestors_.assign(static_cast<std::size_t>(n) * words_, 0);
  needs_sync_check_.assign(n, 0);
  std::vector<std::uint32_t> pos(n);
  for (std::uint32_t p = 0; p < order_.size(); ++p) pos[order_[p]] = p;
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
  set_cache_.assign(sets_.size(), -1);
  unapplied_bits_.assign(words_, 0);
  unapplied_.clear();
  dirty_ = false;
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
  for (auto n : unapplied_) apply_node(w, n);
  unapplied_.clear();
  std::fill(unapplied_bits_.begin(), unapplied_bits_.end(), 0);
}

bool Schedule::run_node(World& w, std::uint32_t n) {
  Node& node = nodes_[n];
  for (auto s : cond_sets_[n]) {
    auto& c = set_cache_[s];
    if (c < 0) {
      c = 1;
      for (auto& cond : sets_[s].conditions)
        if (!cond.evaluate(w)) {
          c = 0;
          break;
        }
    }
    if (c == 0) return false;
  }
  for (auto& cond : node.conditions)
    if (!cond.evaluate(w)) return false;

  System& s = *node.sys;
  if (log::spans_observed()) {
    log::Span span("system", {{"name", std::string_view(s.name())}});
    log::Entered entered(span);
    s.run(w);
  } else {
    s.run(w);
  }
  return true;
}

void Schedule::run(World& w) {
  if (running_) {
    log::error("schedule {} is already running; nested run ignored", schedule_name(label_));
    return;
  }
  if (dirty_) build();
  running_ = true;
  std::fill(set_cache_.begin(), set_cache_.end(), std::int8_t{-1});
  for (auto n : order_) {
    if (needs_sync_check_[n] && !unapplied_.empty()) {
      const std::uint64_t* an = &ancestors_[static_cast<std::size_t>(n) * words_];
      bool sync = false;
      for (std::size_t k = 0; k < words_ && !sync; ++k) sync = (an[k] & unapplied_bits_[k]) != 0;
      if (sync) apply_deferred(w);
    }
    if (run_node(w, n) && nodes_[n].sys->meta.has_deferred && nodes_[n].sys->has_pending()) {
      if (!(unapplied_bits_[n / 64] & (std::uint64_t{1} << (n % 64)))) {
        unapplied_bits_[n / 64] |= std::uint64_t{1} << (n % 64);
        unapplied_.push_back(n);
      }
    }
  }
  apply_deferred(w);
  running_ = false;
}

std::vector<std::string> Schedule::ordered_names() {
  if (dirty_) build();
  std::vector<std::string> out;
  for (auto n : order_) out.push_back(nodes_[n].sys->name());
  return out;
}

bool World::run_schedule(const ScheduleLabel& label) {
  auto* schedules = resource_mut<Schedules>();
  if (!schedules) return false;
  Schedule* s = schedules->get(label);
  if (!s || s->running()) return false;
  s->run(*this);
  return true;
}

}  // namespace engine
