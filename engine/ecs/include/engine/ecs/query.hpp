#pragma once
// Queries: iterate the entities that have the requested components and pass the filters.
//
//   Query<Entity, const TextField&, Label&, With<LoginField>, Without<Hidden>>
//
// Data terms:  Entity, const T& (read), T& (yields Mut<T>, marks on write), Ref<T> (read with
//              change state), Opt<const T&> (const T*, null when absent), Opt<T&>
//              (std::optional<Mut<T>>), Has<T> (bool).
// Filters:     With<T>, Without<T>, Changed<T>, Added<T>, Or<filters...>.
// "Changed" and "added" compare with the running system's last run.

#include <array>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>

#include "engine/ecs/world.hpp"

namespace engine {

template <class T>
struct With {};
template <class T>
struct Without {};
template <class T>
struct Changed {};
template <class T>
struct Added {};
template <class... F>
struct Or {};
template <class T>
struct Opt {};
template <class T>
struct Has {};

namespace detail {

template <class... T>
struct type_list {};

template <class T>
struct is_filter : std::false_type {};
template <class T>
struct is_filter<With<T>> : std::true_type {};
template <class T>
struct is_filter<Without<T>> : std::true_type {};
template <class T>
struct is_filter<Changed<T>> : std::true_type {};
template <class T>
struct is_filter<Added<T>> : std::true_type {};
template <class... F>
struct is_filter<Or<F...>> : std::true_type {};

template <class L, class... T>
struct split;
template <class... D, class... F>
struct split<type_list<type_list<D...>, type_list<F...>>> {
  using data = type_list<D...>;
  using filters = type_list<F...>;
};
template <class... D, class... F, class H, class... T>
struct split<type_list<type_list<D...>, type_list<F...>>, H, T...>
    : split<std::conditional_t<is_filter<H>::value, type_list<type_list<D...>, type_list<F..., H>>,
                               type_list<type_list<D..., H>, type_list<F...>>>,
            T...> {};

constexpr std::uint32_t npos = StorageBase::npos;

struct RunTicks {
  Tick last_run;
  Tick this_run;
};

// The raw arrays of one storage, taken when a walk starts, so that every lookup in the loop is a
// few inline loads. The storage that drives the walk answers with the walk's own index (`slot`);
// `lookup` goes through the sparse table, which is right for the driver too.
// Entities reach a walk only while alive, and storages hold live entities only (despawn empties
// every storage first), so an occupied sparse slot is this entity's: no generation check.
template <class T>
struct Column {
  const std::uint32_t* sparse = nullptr;
  std::size_t sparse_size = 0;
  T* data = nullptr;
  ComponentTicks* ticks = nullptr;
  bool driver = false;

  static Column of(Storage<T>* s, const StorageBase* walk_driver) {
    return Column{s->sparse_data(), s->sparse_size(), s->data(), s->ticks(), s == walk_driver};
  }
  ENGINE_ECS_INLINE std::uint32_t lookup(Entity e) const {
    return e.index < sparse_size ? sparse[e.index] : npos;
  }
  ENGINE_ECS_INLINE std::uint32_t slot(Entity e, std::uint32_t di) const {
    return driver ? di : lookup(e);
  }
};

// ---- data terms ----
// Each term has a Cache (kept by the query) and a View (taken per walk). Terms over a component
// (`has_column`) get the entity's slot in that storage (npos when absent); `required` ones need
// it present and can drive the walk. `get` makes the item from the slot.
template <class D>
struct DataTerm {
  static_assert(
      sizeof(D) == 0,
      "query data must be Entity, const T&, T&, Ref<T>, Opt<const T&>, Opt<T&> or Has<T>");
};

template <>
struct DataTerm<Entity> {
  using Item = Entity;
  struct Cache {};
  struct View {};
  static constexpr bool is_required = false;
  static constexpr bool has_column = false;
  static Cache init(World&) { return {}; }
  static const StorageBase* required(const Cache&) { return nullptr; }
  static View view(const Cache&, const StorageBase*) { return {}; }
  ENGINE_ECS_INLINE static Item get(const View&, Entity e, std::uint32_t, const RunTicks&) {
    return e;
  }
};

// Shared by the terms over one component type.
template <class T, bool Required>
struct ColumnTerm {
  using Cache = Storage<T>*;
  using View = Column<T>;
  static constexpr bool is_required = Required;
  static constexpr bool has_column = true;
  static Cache init(World& w) { return &w.storage<T>(); }
  static const StorageBase* required(const Cache& c) {
    if constexpr (Required)
      return c;
    else
      return nullptr;
  }
  static View view(const Cache& c, const StorageBase* driver) { return View::of(c, driver); }
};

template <class T>
struct DataTerm<const T&> : ColumnTerm<T, true> {
  using Item = const T&;
  ENGINE_ECS_INLINE static Item get(const Column<T>& v, Entity, std::uint32_t slot,
                                    const RunTicks&) {
    return v.data[slot];
  }
};

template <class T>
struct DataTerm<T&> : ColumnTerm<T, true> {
  using Item = Mut<T>;
  ENGINE_ECS_INLINE static Item get(const Column<T>& v, Entity, std::uint32_t slot,
                                    const RunTicks& t) {
    return Mut<T>(v.data + slot, v.ticks + slot, t.last_run, t.this_run);
  }
};

template <class T>
struct DataTerm<Ref<T>> : ColumnTerm<T, true> {
  using Item = Ref<T>;
  ENGINE_ECS_INLINE static Item get(const Column<T>& v, Entity, std::uint32_t slot,
                                    const RunTicks& t) {
    return Ref<T>(v.data + slot, v.ticks + slot, t.last_run);
  }
};

template <class T>
struct DataTerm<Opt<const T&>> : ColumnTerm<T, false> {
  using Item = const T*;
  ENGINE_ECS_INLINE static Item get(const Column<T>& v, Entity, std::uint32_t slot,
                                    const RunTicks&) {
    return slot == npos ? nullptr : v.data + slot;
  }
};

template <class T>
struct DataTerm<Opt<T&>> : ColumnTerm<T, false> {
  using Item = std::optional<Mut<T>>;
  ENGINE_ECS_INLINE static Item get(const Column<T>& v, Entity, std::uint32_t slot,
                                    const RunTicks& t) {
    if (slot == npos) return std::nullopt;
    return Mut<T>(v.data + slot, v.ticks + slot, t.last_run, t.this_run);
  }
};

template <class T>
struct DataTerm<Has<T>> : ColumnTerm<T, false> {
  using Item = bool;
  ENGINE_ECS_INLINE static Item get(const Column<T>&, Entity, std::uint32_t slot, const RunTicks&) {
    return slot != npos;
  }
};

// ---- filters ----
template <class F>
struct FilterTerm;

template <class T>
struct FilterTerm<With<T>> {
  using Cache = Storage<T>*;
  static constexpr bool is_required = true;
  using View = Column<T>;
  static Cache init(World& w) { return &w.storage<T>(); }
  static const StorageBase* required(const Cache& c) { return c; }
  static View view(const Cache& c, const StorageBase* driver) { return View::of(c, driver); }
  ENGINE_ECS_INLINE static bool test(const View& v, Entity e, std::uint32_t di, const RunTicks&) {
    return v.slot(e, di) != npos;
  }
};

template <class T>
struct FilterTerm<Without<T>> {
  using Cache = Storage<T>*;
  static constexpr bool is_required = false;
  using View = Column<T>;
  static Cache init(World& w) { return &w.storage<T>(); }
  static const StorageBase* required(const Cache&) { return nullptr; }
  static View view(const Cache& c, const StorageBase* driver) { return View::of(c, driver); }
  ENGINE_ECS_INLINE static bool test(const View& v, Entity e, std::uint32_t di, const RunTicks&) {
    return v.slot(e, di) == npos;
  }
};

template <class T>
struct FilterTerm<Changed<T>> {
  using Cache = Storage<T>*;
  static constexpr bool is_required = true;
  using View = Column<T>;
  static Cache init(World& w) { return &w.storage<T>(); }
  static const StorageBase* required(const Cache& c) { return c; }
  static View view(const Cache& c, const StorageBase* driver) { return View::of(c, driver); }
  ENGINE_ECS_INLINE static bool test(const View& v, Entity e, std::uint32_t di, const RunTicks& t) {
    const std::uint32_t i = v.slot(e, di);
    return i != npos && v.ticks[i].changed > t.last_run;
  }
};

template <class T>
struct FilterTerm<Added<T>> {
  using Cache = Storage<T>*;
  static constexpr bool is_required = true;
  using View = Column<T>;
  static Cache init(World& w) { return &w.storage<T>(); }
  static const StorageBase* required(const Cache& c) { return c; }
  static View view(const Cache& c, const StorageBase* driver) { return View::of(c, driver); }
  ENGINE_ECS_INLINE static bool test(const View& v, Entity e, std::uint32_t di, const RunTicks& t) {
    const std::uint32_t i = v.slot(e, di);
    return i != npos && v.ticks[i].added > t.last_run;
  }
};

template <class... F>
struct FilterTerm<Or<F...>> {
  static constexpr bool is_required = false;
  using Cache = std::tuple<typename FilterTerm<F>::Cache...>;
  using View = std::tuple<typename FilterTerm<F>::View...>;
  static Cache init(World& w) { return Cache{FilterTerm<F>::init(w)...}; }
  static const StorageBase* required(const Cache&) { return nullptr; }
  static View view(const Cache& c, const StorageBase* driver) {
    return std::apply([&](const auto&... cs) { return View{FilterTerm<F>::view(cs, driver)...}; },
                      c);
  }
  ENGINE_ECS_INLINE static bool test(const View& v, Entity e, std::uint32_t di, const RunTicks& t) {
    return std::apply([&](const auto&... vs) { return (FilterTerm<F>::test(vs, e, di, t) || ...); },
                      v);
  }
};

template <class Data, class Filters>
class QueryImpl;

template <class... D, class... F>
class QueryImpl<type_list<D...>, type_list<F...>> {
  static constexpr std::size_t kData = sizeof...(D);
  using Slots = std::array<std::uint32_t, kData>;
  using DataViews = std::tuple<typename DataTerm<D>::View...>;
  using FilterViews = std::tuple<typename FilterTerm<F>::View...>;
  static constexpr bool kRequired[] = {DataTerm<D>::is_required..., false};
  static constexpr int kRequiredCount = (0 + ... + int(DataTerm<D>::is_required));
  static constexpr int first_required() {
    for (std::size_t i = 0; i < kData; ++i)
      if (kRequired[i]) return static_cast<int>(i);
    return -1;
  }
  // With one required data term and no filters, that term drives and every entity of it matches.
  static constexpr bool kDense = sizeof...(F) == 0 && kRequiredCount == 1;
  // With any required term there is always a driver (its storage exists from construction on);
  // without one the walk goes over the world's entity slots.
  static constexpr bool kDriven =
      (DataTerm<D>::is_required || ...) || (FilterTerm<F>::is_required || ...);
  // Which data term drives when that is known at compile time (-1: decided per walk).
  static constexpr int kStaticDriver = kDense ? first_required() : -1;

  // What one pass over the matches needs, copied into locals so the loop keeps it in registers.
  struct Walk {
    DataViews data;
    FilterViews filters;
    const Entity* ents = nullptr;  // the driver's entities, or null to walk the world's slots
    const Entities* slots = nullptr;
    std::uint32_t n = 0;
    RunTicks ticks{};

    ENGINE_ECS_INLINE Entity entity(std::uint32_t i) const {
      if constexpr (kDriven)
        return ents[i];
      else
        return slots->at(i);
    }

    // Drv: the data term that drives this walk when known (it answers with the walk index and the
    // others look up their sparse tables), or -1 to ask each column whether it drives.
    template <int Drv, std::size_t I>
    ENGINE_ECS_INLINE std::uint32_t slot_of(Entity e, std::uint32_t di) const {
      using Term = DataTerm<std::tuple_element_t<I, std::tuple<D...>>>;
      if constexpr (!Term::has_column)
        return 0;
      else if constexpr (static_cast<int>(I) == Drv)
        return di;
      else if constexpr (Drv >= 0)
        return std::get<I>(data).lookup(e);
      else
        return std::get<I>(data).slot(e, di);
    }
    template <int Drv>
    ENGINE_ECS_INLINE bool match(Entity e, std::uint32_t di, Slots& out) const {
      return match_idx<Drv>(e, di, out, std::index_sequence_for<D...>{},
                            std::index_sequence_for<F...>{});
    }
    template <int Drv, std::size_t... I, std::size_t... J>
    ENGINE_ECS_INLINE bool match_idx(Entity e, std::uint32_t di, Slots& out,
                                     std::index_sequence<I...>, std::index_sequence<J...>) const {
      return ((out[I] = slot_of<Drv, I>(e, di), !kRequired[I] || out[I] != npos) && ...) &&
             (FilterTerm<F>::test(std::get<J>(filters), e, di, ticks) && ...);
    }
    ENGINE_ECS_INLINE decltype(auto) fetch(Entity e, const Slots& s) const {
      return fetch_idx(e, s, std::index_sequence_for<D...>{});
    }
    template <std::size_t... I>
    ENGINE_ECS_INLINE decltype(auto) fetch_idx(Entity e, const Slots& s,
                                               std::index_sequence<I...>) const {
      if constexpr (kData == 1)
        return DataTerm<D...>::get(std::get<0>(data), e, s[0], ticks);
      else
        return std::tuple<typename DataTerm<D>::Item...>{
            DataTerm<D>::get(std::get<I>(data), e, s[I], ticks)...};
    }

    template <int Drv, class Fn>
    void for_each(Fn& fn) const {
      Slots s{};
      for (std::uint32_t i = 0; i < n; ++i) {
        const Entity e = entity(i);
        if constexpr (!kDriven)
          if (e.is_null()) continue;
        if (!match<Drv>(e, i, s)) continue;
        if constexpr (kData == 1)
          fn(fetch(e, s));
        else
          std::apply(fn, fetch(e, s));
      }
    }
  };

 public:
  using Item =
      std::conditional_t<sizeof...(D) == 1,
                         typename DataTerm<std::tuple_element_t<0, std::tuple<D..., Entity>>>::Item,
                         std::tuple<typename DataTerm<D>::Item...>>;
  // What get() and single() return: a pointer for a single read term, otherwise an optional.
  using Maybe = std::conditional_t<std::is_reference_v<Item>, std::remove_reference_t<Item>*,
                                   std::optional<Item>>;

  QueryImpl(World& w, Tick last_run, Tick this_run)
      : world_(&w),
        data_{DataTerm<D>::init(w)...},
        filters_{FilterTerm<F>::init(w)...},
        ticks_{last_run, this_run} {
    // Pick the smallest required storage as the driver; recheck against every required one.
    std::apply([&](const auto&... c) { (consider(DataTerm<D>::required(c)), ...); }, data_);
    std::apply([&](const auto&... c) { (consider(FilterTerm<F>::required(c)), ...); }, filters_);
  }

  class iterator {
   public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    ENGINE_ECS_INLINE Item operator*() const { return walk_.fetch(e_, slots_); }
    ENGINE_ECS_INLINE iterator& operator++() {
      ++i_;
      seek();
      return *this;
    }
    ENGINE_ECS_INLINE void operator++(int) { ++*this; }
    ENGINE_ECS_INLINE bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    friend class QueryImpl;
    iterator(const Walk& w, std::uint32_t i) : walk_(w), i_(i) { seek(); }
    explicit iterator(std::uint32_t end) : i_(end) {}
    ENGINE_ECS_INLINE void seek() {
      for (; i_ < walk_.n; ++i_) {
        e_ = walk_.entity(i_);
        if constexpr (!kDriven)
          if (e_.is_null()) continue;
        if (walk_.template match<kStaticDriver>(e_, i_, slots_)) return;
      }
    }
    Walk walk_{};
    std::uint32_t i_ = 0;
    Entity e_{};
    Slots slots_{};
  };

  iterator begin() const { return iterator(walk(), 0); }
  iterator end() const { return iterator(extent()); }

  bool contains(Entity e) const {
    Slots s;
    return locate(e, s);
  }
  Maybe get(Entity e) const {
    Slots s;
    if (!locate(e, s)) return Maybe{};
    if constexpr (std::is_reference_v<Item>)
      return &walk().fetch(e, s);
    else
      return Maybe{walk().fetch(e, s)};
  }
  // The only match, or nothing when there are none or several.
  Maybe single() const {
    auto it = begin();
    if (it == end()) return Maybe{};
    auto next = it;
    ++next;
    if (!(next == end())) return Maybe{};
    if constexpr (std::is_reference_v<Item>)
      return &*it;
    else
      return Maybe{*it};
  }
  std::size_t count() const {
    if constexpr (kDense) {
      return extent();
    } else {
      std::size_t n = 0;
      for (auto it = begin(); !(it == end()); ++it) ++n;
      return n;
    }
  }
  bool is_empty() const { return begin() == end(); }

  // Calls fn for every match: fn(item) for one data term, fn(term1, term2, ...) for several.
  // The loop is made for the driving term, so that term costs no lookup at all.
  template <class Fn>
  void for_each(Fn&& fn) const {
    const Walk w = walk();
    if constexpr (kStaticDriver >= 0) {
      w.template for_each<kStaticDriver>(fn);
    } else {
      bool done = false;
      for_each_driver(w, fn, done, std::index_sequence_for<D...>{});
      if (!done) w.template for_each<-1>(fn);
    }
  }

 private:
  template <class Fn, std::size_t... I>
  void for_each_driver(const Walk& w, Fn& fn, bool& done, std::index_sequence<I...>) const {
    (try_driver<I>(w, fn, done), ...);
  }
  template <std::size_t I, class Fn>
  void try_driver(const Walk& w, Fn& fn, bool& done) const {
    if constexpr (kRequired[I]) {
      if (!done && std::get<I>(w.data).driver) {
        w.template for_each<static_cast<int>(I)>(fn);
        done = true;
      }
    }
  }
  void consider(const StorageBase* r) {
    if (r && (!driver_ || r->size() < driver_->size())) driver_ = r;
  }
  std::uint32_t extent() const {
    return static_cast<std::uint32_t>(driver_ ? driver_->size() : world_->entities().capacity());
  }
  Walk walk() const {
    Walk w;
    w.data = std::apply(
        [&](const auto&... c) { return DataViews{DataTerm<D>::view(c, driver_)...}; }, data_);
    w.filters = std::apply(
        [&](const auto&... c) { return FilterViews{FilterTerm<F>::view(c, driver_)...}; },
        filters_);
    w.ents = driver_ ? driver_->entities().data() : nullptr;
    w.slots = &world_->entities();
    w.n = extent();
    w.ticks = ticks_;
    return w;
  }
  // Whether e matches; fills its slots.
  bool locate(Entity e, Slots& s) const {
    if (!world_->alive(e)) return false;
    std::uint32_t di = 0;
    if (driver_) {
      di = driver_->index_of(e);
      if (di == npos) return false;
    }
    return walk().template match<-1>(e, di, s);
  }

  World* world_;
  std::tuple<typename DataTerm<D>::Cache...> data_;
  std::tuple<typename FilterTerm<F>::Cache...> filters_;
  RunTicks ticks_;
  const StorageBase* driver_ = nullptr;
};

template <class... Terms>
using query_impl_t =
    QueryImpl<typename split<type_list<type_list<>, type_list<>>, Terms...>::data,
              typename split<type_list<type_list<>, type_list<>>, Terms...>::filters>;

}  // namespace detail

template <class... Terms>
class Query : public detail::query_impl_t<Terms...> {
 public:
  using Base = detail::query_impl_t<Terms...>;
  Query(World& w, Tick last_run, Tick this_run) : Base(w, last_run, this_run) {}
};

template <class... Terms>
Query<Terms...> World::query() {
  return Query<Terms...>(*this, 0, tick_);
}

}  // namespace engine
