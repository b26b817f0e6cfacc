/*
 * Turns a callable into a System object whose arguments are taken from a World when it runs.
 * make_system reads the parameter types through fn_traits and builds a FunctionSystem, which keeps
 * one state object per parameter, made by the matching SystemParam specialization. A run sets up
 * those states if needed, checks that the parameters are available, fetches them, calls the
 * function and advances the change ticks. Setup also records the access in the SystemMeta, which
 * then carries the run's ticks to each fetch. Commands stay queued in the parameter state after
 * the call, so the caller has to follow run with apply_deferred for them to take effect.
 */
#pragma once
// Systems are plain functions (or lambdas) whose parameters say what they need; the runtime
// fetches and injects them:
//   Res<T>, ResMut<T>, std::optional<Res<T>>, std::optional<ResMut<T>>, Query<...>, Commands,
//   Local<T>, MessageReader<T>, MessageWriter<T>, World& (an exclusive system), and bundles
//   that declare `using SystemParams = engine::ParamList<...>` and aggregate-initialise from them.
// A system whose required resources are missing is skipped (with one warning), never crashes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ecs/commands.hpp"
#include "engine/ecs/message.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

// What a system reads and writes; kept so a parallel executor can be added later.
struct Access {
  // The four lists hold type_index ids, appended by each parameter's init without a duplicate
  // check: two queries that both read A list A twice, and a type may appear among both the reads
  // and the writes.
  std::vector<std::uint32_t> component_reads;
  std::vector<std::uint32_t> component_writes;
  std::vector<std::uint32_t> resource_reads;
  std::vector<std::uint32_t> resource_writes;
  bool world_exclusive = false;
};

struct SystemMeta {
  std::string name;
  // Tick of the previous run, or 0 before the first one. Fetched parameters get it as the point to
  // compare changes against.
  Tick last_run = 0;
  // World tick taken at the start of the current run, before any parameter is fetched.
  Tick this_run = 0;
  Access access;
  // False until the parameters have been set up (or for a hand-written System): the access is
  // then unknown and the executor assumes the system may change anything.
  bool access_known = false;
  // Set during parameter setup when a Commands parameter is present, directly or inside a bundle.
  // It says that commands can be queued, while has_pending says whether some are queued now.
  bool has_deferred = false;
  // Keeps a system that is skipped on every run from repeating its warning. A clone starts with
  // its own flag and can warn once more.
  bool warned_missing = false;
};

// Per-system state: a value of T that lives as long as the system, default-constructed.
template <class T>
class Local {
 public:
  explicit Local(T* v) : v_(v) {}
  T& operator*() const { return *v_; }
  T* operator->() const { return v_; }
  T& get() const { return *v_; }

 private:
  // Not owned: points at the value inside the system's parameter state, so a copy of the Local
  // refers to the same value and must not outlive the system.
  T* v_;
};

// Empty tag that only carries types. It is passed by value to helpers so that they can deduce the
// pack A... from it.
template <class... P>
struct ParamList {};

// How one parameter type is served. A specialization must supply Item, State, init and fetch. The
// functions available, missing, missing_in, pending and apply are optional and are detected with
// requires expressions, so leaving one out selects a default: available, nothing pending, nothing
// to apply. The second template argument exists for the bundle specialization, which matches
// through void_t.
template <class P, class = void>
struct SystemParam {
  // The condition depends on P so that it fails only when this primary template is instantiated,
  // not when the header is parsed.
  static_assert(sizeof(P) == 0, "not a system parameter type");
};

namespace detail {
template <class T>
struct query_terms;
template <class... T>
struct query_terms<Query<T...>> {
  template <class D>
  static void add_data(Access& a) {
    // The reference is removed before testing for const because a reference type is itself not
    // const. A& is therefore a write and const A& a read, while a term that is not a reference,
    // such as Entity, records nothing.
    if constexpr (std::is_reference_v<D> && !std::is_const_v<std::remove_reference_t<D>>)
      a.component_writes.push_back(type_index<std::remove_cvref_t<D>>());
    else if constexpr (std::is_reference_v<D>)
      a.component_reads.push_back(type_index<std::remove_cvref_t<D>>());
  }
  static void add(Access& a) { (add_data<T>(a), ...); }
};
}  // namespace detail

template <class T>
struct SystemParam<Res<T>> {
  using Item = Res<T>;
  struct State {};
  static State init(World&, SystemMeta& m) {
    m.access.resource_reads.push_back(type_index<T>());
    return {};
  }
  static bool available(World& w, State&) { return w.contains_resource<T>(); }
  static std::string_view missing() { return type_name<T>(); }
  // Dereferences the slot without a check, so it may be called only after available returned true.
  // FunctionSystem checks every parameter before it fetches the first.
  static Item fetch(World& w, State&, SystemMeta& m) {
    auto* s = w.resource_slot<T>();
    return Res<T>(&s->value, &s->ticks, m.last_run);
  }
};

template <class T>
struct SystemParam<ResMut<T>> {
  using Item = ResMut<T>;
  struct State {};
  static State init(World&, SystemMeta& m) {
    m.access.resource_writes.push_back(type_index<T>());
    return {};
  }
  static bool available(World& w, State&) { return w.contains_resource<T>(); }
  static std::string_view missing() { return type_name<T>(); }
  // Needs the same prior check as Res. It also hands over this_run, which the read-only form does
  // not take.
  static Item fetch(World& w, State&, SystemMeta& m) {
    auto* s = w.resource_slot<T>();
    return ResMut<T>(&s->value, &s->ticks, m.last_run, m.this_run);
  }
};

// Has no available function, so a missing resource does not skip the system but arrives as
// nullopt. The read is recorded either way, since setup does not look at whether the resource
// exists.
template <class T>
struct SystemParam<std::optional<Res<T>>> {
  using Item = std::optional<Res<T>>;
  struct State {};
  static State init(World&, SystemMeta& m) {
    m.access.resource_reads.push_back(type_index<T>());
    return {};
  }
  static Item fetch(World& w, State&, SystemMeta& m) {
    auto* s = w.resource_slot<T>();
    if (!s) return std::nullopt;
    return Res<T>(&s->value, &s->ticks, m.last_run);
  }
};

template <class T>
struct SystemParam<std::optional<ResMut<T>>> {
  using Item = std::optional<ResMut<T>>;
  struct State {};
  static State init(World&, SystemMeta& m) {
    m.access.resource_writes.push_back(type_index<T>());
    return {};
  }
  static Item fetch(World& w, State&, SystemMeta& m) {
    auto* s = w.resource_slot<T>();
    if (!s) return std::nullopt;
    return ResMut<T>(&s->value, &s->ticks, m.last_run, m.this_run);
  }
};

template <class... T>
struct SystemParam<Query<T...>> {
  using Item = Query<T...>;
  struct State {};
  static State init(World&, SystemMeta& m) {
    detail::query_terms<Query<T...>>::add(m.access);
    return {};
  }
  static Item fetch(World& w, State&, SystemMeta& m) {
    return Query<T...>(w, m.last_run, m.this_run);
  }
};

template <>
struct SystemParam<Commands> {
  using Item = Commands;
  struct State {
    // Lives in the system, not in the Commands object, so recorded commands survive the end of the
    // call until apply. Two Commands parameters have two separate queues.
    CommandQueue queue;
  };
  static State init(World&, SystemMeta& m) {
    m.has_deferred = true;
    return {};
  }
  static Item fetch(World& w, State& s, SystemMeta&) { return Commands(w, s.queue); }
  static bool pending(const State& s) { return !s.queue.empty(); }
  static void apply(World& w, State& s) { s.queue.apply(w); }
};

template <class T>
struct SystemParam<Local<T>> {
  using Item = Local<T>;
  struct State {
    // One value per parameter position: a function taking two Local<int> parameters gets two
    // independent ints, both starting at 0.
    T value{};
  };
  static State init(World&, SystemMeta&) { return {}; }
  static Item fetch(World&, State& s, SystemMeta&) { return Local<T>(&s.value); }
};

template <class T>
struct SystemParam<MessageReader<T>> {
  using Item = MessageReader<T>;
  struct State {
    // The reader receives a pointer to this cursor, so its position carries over between runs and
    // each reader parameter keeps its own.
    std::uint64_t cursor = 0;
  };
  static State init(World&, SystemMeta& m) {
    m.access.resource_reads.push_back(type_index<Messages<T>>());
    return {};
  }
  static bool available(World& w, State&) { return w.contains_resource<Messages<T>>(); }
  static std::string_view missing() { return type_name<Messages<T>>(); }
  static Item fetch(World& w, State& s, SystemMeta&) {
    return MessageReader<T>(w.resource<Messages<T>>(), &s.cursor);
  }
};

template <class T>
struct SystemParam<MessageWriter<T>> {
  using Item = MessageWriter<T>;
  struct State {};
  static State init(World&, SystemMeta& m) {
    m.access.resource_writes.push_back(type_index<Messages<T>>());
    return {};
  }
  static bool available(World& w, State&) { return w.contains_resource<Messages<T>>(); }
  static std::string_view missing() { return type_name<Messages<T>>(); }
  // The slot is dereferenced unchecked and relies on available having confirmed that Messages<T>
  // exists.
  static Item fetch(World& w, State&, SystemMeta&) {
    // Writing does not mark the buffer changed: readers go by their cursors.
    return MessageWriter<T>(&w.resource_slot<Messages<T>>()->value);
  }
};

// The running system's own ticks, for exclusive systems that query the world themselves:
//   void f(World& w, SystemTicks t) { for (auto e : Query<Entity, Changed<A>>(w, t.last_run,
//   t.this_run)) ... }
struct SystemTicks {
  Tick last_run = 0;
  Tick this_run = 0;
};

template <>
struct SystemParam<SystemTicks> {
  using Item = SystemTicks;
  struct State {};
  static State init(World&, SystemMeta&) { return {}; }
  static Item fetch(World&, State&, SystemMeta& m) { return SystemTicks{m.last_run, m.this_run}; }
};

// Specialized on plain World because param_of strips the reference from a World& parameter. Item
// puts it back, so the world is passed on and not copied.
template <>
struct SystemParam<World> {
  using Item = World&;
  struct State {};
  static State init(World&, SystemMeta& m) {
    m.access.world_exclusive = true;
    return {};
  }
  static Item fetch(World& w, State&, SystemMeta&) { return w; }
};

// Bundles: `struct Pushes { ResMut<A> a; ResMut<B> b; using SystemParams = ParamList<ResMut<A>,
// ResMut<B>>; };`
template <class P>
struct SystemParam<P, std::void_t<typename P::SystemParams>> {
  template <class L>
  struct impl;
  // Unpacks the ParamList into a tuple of member states. A bundle inside a bundle works too,
  // because its State is simply a nested tuple.
  template <class... A>
  struct impl<ParamList<A...>> {
    using States = std::tuple<typename SystemParam<A>::State...>;
  };
  using Item = P;
  using State = typename impl<typename P::SystemParams>::States;
  static State init(World& w, SystemMeta& m) { return init_all(w, m, typename P::SystemParams{}); }
  static bool available(World& w, State& s) { return avail_all(w, s, typename P::SystemParams{}); }
  static std::string_view missing() { return type_name<P>(); }
  // The first member that is not available, for the warning.
  static std::string_view missing_in(World& w, State& s) {
    return missing_all(w, s, typename P::SystemParams{});
  }
  static Item fetch(World& w, State& s, SystemMeta& m) {
    return fetch_all(w, s, m, typename P::SystemParams{});
  }
  static bool pending(const State& s) { return pending_all(s, typename P::SystemParams{}); }
  static void apply(World& w, State& s) { apply_all(w, s, typename P::SystemParams{}); }

 private:
  template <class... A>
  static State init_all(World& w, SystemMeta& m, ParamList<A...>) {
    // Braces make the init calls run left to right, in ParamList order.
    return State{SystemParam<A>::init(w, m)...};
  }
  template <class... A>
  static bool avail_all(World& w, State& s, ParamList<A...>) {
    return avail_idx<A...>(w, s, std::index_sequence_for<A...>{});
  }
  template <class... A, std::size_t... I>
  static bool avail_idx(World& w, State& s, std::index_sequence<I...>) {
    return (avail_one<A>(w, std::get<I>(s)) && ...);
  }
  template <class A>
  static bool avail_one(World& w, typename SystemParam<A>::State& s) {
    if constexpr (requires { SystemParam<A>::available(w, s); })
      return SystemParam<A>::available(w, s);
    else
      return true;
  }
  template <class... A>
  static std::string_view missing_all(World& w, State& s, ParamList<A...>) {
    return missing_idx<A...>(w, s, std::index_sequence_for<A...>{});
  }
  template <class... A, std::size_t... I>
  static std::string_view missing_idx(World& w, State& s, std::index_sequence<I...>) {
    // The fold visits every member, but the empty test makes later ones do nothing once a name is
    // found. With ResMut<A> present and ResMut<B> absent, A leaves it empty and B sets it to B's
    // type name. If no member is missing, the bundle's own name is returned.
    std::string_view what;
    ((what.empty() && !avail_one<A>(w, std::get<I>(s))
          ? (what = missing_one<A>(w, std::get<I>(s)), 0)
          : 0),
     ...);
    return what.empty() ? type_name<P>() : what;
  }
  template <class A>
  static std::string_view missing_one(World& w, typename SystemParam<A>::State& s) {
    // missing_in is tried first so that a nested bundle names the member that is absent; its plain
    // missing would only give the bundle's type name.
    if constexpr (requires { SystemParam<A>::missing_in(w, s); })
      return SystemParam<A>::missing_in(w, s);
    else if constexpr (requires { SystemParam<A>::missing(); })
      return SystemParam<A>::missing();
    else
      return type_name<A>();
  }
  template <class... A>
  static Item fetch_all(World& w, State& s, SystemMeta& m, ParamList<A...>) {
    return fetch_idx<A...>(w, s, m, std::index_sequence_for<A...>{});
  }
  template <class... A, std::size_t... I>
  static Item fetch_idx(World& w, State& s, SystemMeta& m, std::index_sequence<I...>) {
    // Aggregate initialization goes by position, so the ParamList must list the types in the order
    // in which the bundle declares its members.
    return P{SystemParam<A>::fetch(w, std::get<I>(s), m)...};
  }
  template <class... A>
  static bool pending_all(const State& s, ParamList<A...>) {
    return pend_idx<A...>(s, std::index_sequence_for<A...>{});
  }
  template <class... A, std::size_t... I>
  static bool pend_idx(const State& s, std::index_sequence<I...>) {
    // True as soon as one member has queued work; members without a pending function count as
    // having none.
    return (pend_one<A>(std::get<I>(s)) || ...);
  }
  template <class A>
  static bool pend_one(const typename SystemParam<A>::State& s) {
    if constexpr (requires { SystemParam<A>::pending(s); })
      return SystemParam<A>::pending(s);
    else
      return false;
  }
  template <class... A>
  static void apply_all(World& w, State& s, ParamList<A...>) {
    apply_idx<A...>(w, s, std::index_sequence_for<A...>{});
  }
  template <class... A, std::size_t... I>
  static void apply_idx(World& w, State& s, std::index_sequence<I...>) {
    (apply_one<A>(w, std::get<I>(s)), ...);
  }
  template <class A>
  static void apply_one(World& w, typename SystemParam<A>::State& s) {
    if constexpr (requires { SystemParam<A>::apply(w, s); }) SystemParam<A>::apply(w, s);
  }
};

// A runnable system. `run` returns the function's result for conditions (true for void systems)
// and false when the system was skipped for a missing parameter.
class System {
 public:
  virtual ~System() = default;
  // A false result is ambiguous by itself: the system was skipped, or its function returned
  // something that converts to false.
  virtual bool run(World& w) = 0;
  // Sets up parameter state (and with it `meta.access`) ahead of the first run.
  virtual void initialize(World&) {}
  virtual bool has_pending() const { return false; }
  virtual void apply_deferred(World&) {}
  // A new system running the same function with fresh state (ticks, locals), or null when the
  // callable cannot be copied.
  virtual std::shared_ptr<System> clone_fresh() const { return nullptr; }

  SystemMeta meta;
  // Identity for ordering: the function's address, or the callable's type.
  std::uint64_t key = 0;
  const std::string& name() const { return meta.name; }
};

namespace detail {

// A callable object is resolved through the address of its operator(), which must therefore be
// neither overloaded nor a template; a generic lambda does not compile here.
template <class F>
struct fn_traits : fn_traits<decltype(&F::operator())> {};
template <class R, class... A>
struct fn_traits<R (*)(A...)> {
  using ret = R;
  using args = std::tuple<A...>;
};
// Matches ordinary lambdas, whose operator() is const; the next specialization matches mutable
// ones.
template <class C, class R, class... A>
struct fn_traits<R (C::*)(A...) const> {
  using ret = R;
  using args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct fn_traits<R (C::*)(A...)> {
  using ret = R;
  using args = std::tuple<A...>;
};

// Drops references and const, so Res<T>, const Res<T>& and Res<T>& parameters share one
// specialization.
template <class A>
using param_of = SystemParam<std::remove_cvref_t<A>>;

std::string function_name(const void* address);
std::string callable_name(std::string_view type_name);
std::uint64_t callable_key(std::uint32_t type_idx);
void warn_missing(const std::string& system, std::string_view what);

template <class F, class Args>
class FunctionSystem;

template <class F, class... A>
class FunctionSystem<F, std::tuple<A...>> final : public System {
 public:
  explicit FunctionSystem(F f) : f_(std::move(f)) {}

  // Runs its body once. The guard matters because each param init appends to meta.access, so a
  // second pass would duplicate the entries and replace the states that hold locals, cursors and
  // queued commands.
  void init(World& w) {
    if (initialized_) return;
    initialized_ = true;
    // The init calls are function arguments here, so their order is unspecified; do not rely on
    // the order of ids in the access lists. With no parameters this still engages the optional,
    // holding an empty tuple.
    states_.emplace(param_of<A>::init(w, meta)...);
    meta.access_known = true;
  }
  void initialize(World& w) override { init(w); }

  bool run(World& w) override {
    init(w);
    meta.this_run = w.change_tick();
    bool result = run_impl(w, std::index_sequence_for<A...>{});
    // Takes the tick saved at the start, not the current one, because an exclusive system can run
    // other systems that move the world tick on, and their changes must still count as newer. A
    // skipped run advances last_run as well.
    meta.last_run = meta.this_run;
    // Gives later work a higher tick. If this run had tick 5, last_run is now 5 and the next
    // system runs at 6, so what it stamps is newer than this system's last_run.
    w.increment_change_tick();
    return result;
  }

  std::shared_ptr<System> clone_fresh() const override {
    // The branch must be if constexpr, since copying f_ would not compile for a move-only
    // callable. Captures are copied with their present values, including those a mutable lambda
    // has changed; the clone's states and access are set up anew on its first initialize or run.
    if constexpr (std::is_copy_constructible_v<F>) {
      auto c = std::make_shared<FunctionSystem>(f_);
      c->key = key;
      c->meta.name = meta.name;
      return c;
    } else {
      return nullptr;
    }
  }

  bool has_pending() const override {
    // Before setup there are no states and so no queues.
    if (!states_) return false;
    return pending_impl(std::index_sequence_for<A...>{});
  }

  void apply_deferred(World& w) override {
    if (!states_) return;
    apply_impl(w, std::index_sequence_for<A...>{});
    // Work after this point gets a tick above the one that was current while the commands applied.
    // The tick advances even when the queues were empty.
    w.increment_change_tick();
  }

 private:
  template <class P>
  static bool avail(World& w, typename param_of<P>::State& s, std::string_view& what) {
    if constexpr (requires { param_of<P>::available(w, s); }) {
      if (!param_of<P>::available(w, s)) {
        if constexpr (requires { param_of<P>::missing_in(w, s); })
          what = param_of<P>::missing_in(w, s);
        else
          what = param_of<P>::missing();
        return false;
      }
    }
    return true;
  }

  template <std::size_t... I>
  bool run_impl(World& w, std::index_sequence<I...>) {
    auto& st = *states_;
    std::string_view what;
    // All checks come before any fetch, because several fetch functions dereference their resource
    // slot unchecked. The fold stops at the first unavailable parameter, and that is the one named
    // in the warning.
    if (!(avail<A>(w, std::get<I>(st), what) && ...)) {
      if (!meta.warned_missing) {
        meta.warned_missing = true;
        warn_missing(meta.name, what);
      }
      return false;
    }
    // The tuple keeps the fetched items alive for the whole call, so parameters taken by reference
    // stay valid until the function returns.
    std::tuple<typename param_of<A>::Item...> params{
        param_of<A>::fetch(w, std::get<I>(st), meta)...};
    if constexpr (std::is_same_v<typename fn_traits<F>::ret, void>) {
      // The cast gives each argument the declared form: a by-value parameter is copied from the
      // tuple, a reference binds to the element in it.
      f_(static_cast<A>(std::get<I>(params))...);
      return true;
    } else {
      // The return type must convert to bool, explicitly if need be: a function returning an int
      // gives false for 0 and true for anything else.
      return static_cast<bool>(f_(static_cast<A>(std::get<I>(params))...));
    }
  }

  template <std::size_t... I>
  bool pending_impl(std::index_sequence<I...>) const {
    return (pending_one<A>(std::get<I>(*states_)) || ...);
  }
  template <class P>
  static bool pending_one(const typename param_of<P>::State& s) {
    if constexpr (requires { param_of<P>::pending(s); })
      return param_of<P>::pending(s);
    else
      return false;
  }
  template <std::size_t... I>
  void apply_impl(World& w, std::index_sequence<I...>) {
    (apply_one<A>(w, std::get<I>(*states_)), ...);
  }
  template <class P>
  static void apply_one(World& w, typename param_of<P>::State& s) {
    if constexpr (requires { param_of<P>::apply(w, s); }) param_of<P>::apply(w, s);
  }

  F f_;
  bool initialized_ = false;
  // Empty until init, since making the states takes a World. Local and MessageReader hold pointers
  // into this tuple, so it must stay in place while they are in use.
  std::optional<std::tuple<typename param_of<A>::State...>> states_;
};

}  // namespace detail

// Wraps a function or callable as a system. Free functions are named after their symbol;
// lambdas after their type. Use `named` on the config to choose a name.
template <class F>
std::shared_ptr<System> make_system(F&& f) {
  using Fn = std::decay_t<F>;
  using Args = typename detail::fn_traits<Fn>::args;
  // Decay turns a function into a function pointer, so free functions and callable objects can
  // both be stored by value in f_.
  auto s = std::make_shared<detail::FunctionSystem<Fn, Args>>(Fn(std::forward<F>(f)));
  if constexpr (std::is_pointer_v<Fn>) {
    s->key = reinterpret_cast<std::uintptr_t>(reinterpret_cast<const void*>(f));
    s->meta.name = detail::function_name(reinterpret_cast<const void*>(f));
  } else {
    // Each lambda expression has its own type, so two lambdas written separately get different
    // type indices. Objects made by the same expression share one key, even when their captures
    // differ.
    s->key = detail::callable_key(type_index<Fn>());
    s->meta.name = detail::callable_name(type_name<Fn>());
  }
  return s;
}

// The ordering identity of a callable (a function's address or a lambda's type).
template <class F>
std::uint64_t key_of(F&& f) {
  using Fn = std::decay_t<F>;
  // Has to compute the key exactly as make_system does; if the two differed, an ordering given by
  // callable would not match the system made from it.
  if constexpr (std::is_pointer_v<Fn>)
    return reinterpret_cast<std::uintptr_t>(reinterpret_cast<const void*>(f));
  else
    return detail::callable_key(type_index<Fn>());
}

// Runs a system once on the world (tests, one-off tools); applies its commands afterwards.
template <class F>
bool run_system_once(World& w, F&& f) {
  // Builds a new system on each call, so locals and message cursors start over and last_run is 0.
  auto s = make_system(std::forward<F>(f));
  bool r = s->run(w);
  // Runs even if the system was skipped, which is harmless: run has already set up the states, and
  // the queues are then empty.
  s->apply_deferred(w);
  return r;
}

}  // namespace engine
