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

inline std::uint32_t index_in(const StorageBase* s, Entity e, const StorageBase* driver,
                              std::uint32_t di) {
  return s == driver ? di : s->index_of(e);
}

struct QueryCtx {
  Tick last_run;
  Tick this_run;
  const StorageBase* driver;
};

// ---- data terms ----
template <class D>
struct DataTerm {
  static_assert(sizeof(D) == 0,
                "query data must be Entity, const T&, T&, Ref<T>, Opt<const T&>, Opt<T&> or Has<T>");
};

template <>
struct DataTerm<Entity> {
  using Item = Entity;
  struct Cache {};
  static Cache init(World&) { return {}; }
  static const StorageBase* required(const Cache&) { return nullptr; }
  static bool matches(const Cache&, Entity, const QueryCtx&, std::uint32_t) { return true; }
  static Item fetch(const Cache&, Entity e, const QueryCtx&, std::uint32_t) { return e; }
};

template <class T>
struct DataTerm<const T&> {
  using Item = const T&;
  using Cache = Storage<T>*;
  static Cache init(World& w) { return &w.storage<T>(); }
  static const StorageBase* required(const Cache& c) { return c; }
  static bool matches(const Cache& c, Entity e, const QueryCtx& q, std::uint32_t) {
    return c == q.driver || c->contains(e);
  }
  static Item fetch(const Cache& c, Entity e, const QueryCtx& q, std::uint32_t di) {
    return c->data()[index_in(c, e, q.driver, di)];
  }
};

template <class T>
struct DataTerm<T&> {
  using Item = Mut<T>;
  using Cache = Storage<T>*;
  static Cache init(World& w) { return &w.storage<T>(); }
  static const StorageBase* required(const Cache& c) { return c; }
  static bool matches(const Cache& c, Entity e, const QueryCtx& q, std::uint32_t) {
    return c == q.driver || c->contains(e);
  }
  static Item fetch(const Cache& c, Entity e, const QueryCtx& q, std::uint32_t di) {
    auto i = index_in(c, e, q.driver, di);
    return Mut<T>(&c->data()[i], &c->ticks()[i], q.last_run, q.this_run);
  }
};

template <class T>
struct DataTerm<Ref<T>> {
  using Item = Ref<T>;
  using Cache = Storage<T>*;
  static Cache init(World& w) { return &w.storage<T>(); }
  static const StorageBase* required(const Cache& c) { return c; }
  static bool matches(const Cache& c, Entity e, const QueryCtx& q, std::uint32_t) {
    return c == q.driver || c->contains(e);
  }
  static Item fetch(const Cache& c, Entity e, const QueryCtx& q, std::uint32_t di) {
    auto i = index_in(c, e, q.driver, di);
    return Ref<T>(&c->data()[i], &c->ticks()[i], q.last_run);
  }
};

template <class T>
struct DataTerm<Opt<const T&>> {
  using Item = const T*;
  using Cache = Storage<T>*;
  static Cache init(World& w) { return &w.storage<T>(); }
  static const StorageBase* required(const Cache&) { return nullptr; }
  static bool matches(const Cache&, Entity, const QueryCtx&, std::uint32_t) { return true; }
  static Item fetch(const Cache& c, Entity e, const QueryCtx& q, std::uint32_t di) {
    auto i = index_in(c, e, q.driver, di);
    return i == StorageBase::npos ? nullptr : &c->data()[i];
  }
};

template <class T>
struct DataTerm<Opt<T&>> {
  using Item = std::optional<Mut<T>>;
  using Cache = Storage<T>*;
  static Cache init(World& w) { return &w.storage<T>(); }
  static const StorageBase* required(const Cache&) { return nullptr; }
  static bool matches(const Cache&, Entity, const QueryCtx&, std::uint32_t) { return true; }
  static Item fetch(const Cache& c, Entity e, const QueryCtx& q, std::uint32_t di) {
    auto i = index_in(c, e, q.driver, di);
    if (i == StorageBase::npos) return std::nullopt;
    return Mut<T>(&c->data()[i], &c->ticks()[i], q.last_run, q.this_run);
  }
};

template <class T>
struct DataTerm<Has<T>> {
  using Item = bool;
  using Cache = Storage<T>*;
  static Cache init(World& w) { return &w.storage<T>(); }
  static const StorageBase* required(const Cache&) { return nullptr; }
  static bool matches(const Cache&, Entity, const QueryCtx&, std::uint32_t) { return true; }
  static Item fetch(const Cache& c, Entity e, const QueryCtx& q, std::uint32_t di) {
    return index_in(c, e, q.driver, di) != StorageBase::npos;
  }
};

// ---- filters ----
template <class F>
struct FilterTerm;

template <class T>
struct FilterTerm<With<T>> {
  using Cache = Storage<T>*;
  static Cache init(World& w) { return &w.storage<T>(); }
  static const StorageBase* required(const Cache& c) { return c; }
  static bool test(const Cache& c, Entity e, const QueryCtx& q, std::uint32_t) {
    return c == q.driver || c->contains(e);
  }
};

template <class T>
struct FilterTerm<Without<T>> {
  using Cache = Storage<T>*;
  static Cache init(World& w) { return &w.storage<T>(); }
  static const StorageBase* required(const Cache&) { return nullptr; }
  static bool test(const Cache& c, Entity e, const QueryCtx& q, std::uint32_t) {
    return c != q.driver && !c->contains(e);
  }
};

template <class T>
struct FilterTerm<Changed<T>> {
  using Cache = Storage<T>*;
  static Cache init(World& w) { return &w.storage<T>(); }
  static const StorageBase* required(const Cache& c) { return c; }
  static bool test(const Cache& c, Entity e, const QueryCtx& q, std::uint32_t di) {
    auto i = index_in(c, e, q.driver, di);
    return i != StorageBase::npos && c->ticks()[i].changed > q.last_run;
  }
};

template <class T>
struct FilterTerm<Added<T>> {
  using Cache = Storage<T>*;
  static Cache init(World& w) { return &w.storage<T>(); }
  static const StorageBase* required(const Cache& c) { return c; }
  static bool test(const Cache& c, Entity e, const QueryCtx& q, std::uint32_t di) {
    auto i = index_in(c, e, q.driver, di);
    return i != StorageBase::npos && c->ticks()[i].added > q.last_run;
  }
};

template <class... F>
struct FilterTerm<Or<F...>> {
  using Cache = std::tuple<typename FilterTerm<F>::Cache...>;
  static Cache init(World& w) { return Cache{FilterTerm<F>::init(w)...}; }
  static const StorageBase* required(const Cache&) { return nullptr; }
  static bool test(const Cache& c, Entity e, const QueryCtx& q, std::uint32_t di) {
    return std::apply([&](const auto&... cs) { return (FilterTerm<F>::test(cs, e, q, di) || ...); }, c);
  }
};

template <class Data, class Filters>
class QueryImpl;

template <class... D, class... F>
class QueryImpl<type_list<D...>, type_list<F...>> {
 public:
  using Item = std::conditional_t<sizeof...(D) == 1,
                                  typename DataTerm<std::tuple_element_t<0, std::tuple<D..., Entity>>>::Item,
                                  std::tuple<typename DataTerm<D>::Item...>>;
  // What get() and single() return: a pointer for a single read term, otherwise an optional.
  using Maybe = std::conditional_t<std::is_reference_v<Item>, std::remove_reference_t<Item>*,
                                   std::optional<Item>>;

  QueryImpl(World& w, Tick last_run, Tick this_run)
      : world_(&w),
        data_{DataTerm<D>::init(w)...},
        filters_{FilterTerm<F>::init(w)...},
        ctx_{last_run, this_run, nullptr} {
    // Pick the smallest required storage as the driver; recheck against every required one.
    std::apply([&](const auto&... c) { (consider(DataTerm<D>::required(c)), ...); }, data_);
    std::apply([&](const auto&... c) { (consider(FilterTerm<F>::required(c)), ...); }, filters_);
    // Every entity of the driver matches when no other storage or filter has a say: the common
    // one-component loop then runs without per-entity checks.
    if constexpr (sizeof...(F) == 0) {
      dense_only_ = ctx_.driver != nullptr &&
                    std::apply([&](const auto&... c) { return (on_driver(DataTerm<D>::required(c)) && ...); }, data_);
    }
  }

  class iterator {
   public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const QueryImpl* q, std::uint32_t i, std::uint32_t end)
        : q_(q),
          ents_(q->ctx_.driver ? q->ctx_.driver->entities().data() : nullptr),
          i_(i),
          end_(end),
          dense_(q->dense_only_) {
      skip();
    }
    Item operator*() const { return q_->fetch_at(ents_ ? ents_[i_] : q_->entity_at(i_), i_); }
    iterator& operator++() {
      ++i_;
      skip();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    void skip() {
      if (dense_) return;
      while (i_ < end_ && !q_->matches(q_->entity_at(i_), i_)) ++i_;
    }
    const QueryImpl* q_ = nullptr;
    const Entity* ents_ = nullptr;
    std::uint32_t i_ = 0;
    std::uint32_t end_ = 0;
    bool dense_ = false;
  };

  iterator begin() const { return iterator(this, 0, extent()); }
  iterator end() const { return iterator(this, extent(), extent()); }

  bool contains(Entity e) const {
    if (!world_->alive(e)) return false;
    std::uint32_t di = ctx_.driver ? ctx_.driver->index_of(e) : 0;
    if (ctx_.driver && di == StorageBase::npos) return false;
    return matches(e, di);
  }
  Maybe get(Entity e) const {
    if (!contains(e)) return Maybe{};
    std::uint32_t di = ctx_.driver ? ctx_.driver->index_of(e) : 0;
    if constexpr (std::is_reference_v<Item>)
      return &fetch_at(e, di);
    else
      return Maybe{fetch_at(e, di)};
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
    std::size_t n = 0;
    for (auto it = begin(); !(it == end()); ++it) ++n;
    return n;
  }
  bool is_empty() const { return begin() == end(); }

  // Calls fn for every match: fn(item) for one data term, fn(term1, term2, ...) for several.
  // The fastest loop: when every match is known up front it walks the dense arrays directly.
  template <class Fn>
  void for_each(Fn&& fn) const {
    if (dense_only_) {
      const auto n = static_cast<std::uint32_t>(ctx_.driver->size());
      const Entity* ents = ctx_.driver->entities().data();
      for (std::uint32_t i = 0; i < n; ++i) call(fn, fetch_at(ents[i], i));
    } else {
      for (auto it = begin(); !(it == end()); ++it) call(fn, *it);
    }
  }

 private:
  template <class Fn, class I>
  static void call(Fn& fn, I&& item) {
    if constexpr (sizeof...(D) == 1)
      fn(std::forward<I>(item));
    else
      std::apply(fn, std::forward<I>(item));
  }
  bool on_driver(const StorageBase* r) const { return r == nullptr || r == ctx_.driver; }
  void consider(const StorageBase* r) {
    if (r && (!ctx_.driver || r->size() < ctx_.driver->size())) ctx_.driver = r;
  }
  std::uint32_t extent() const {
    return static_cast<std::uint32_t>(ctx_.driver ? ctx_.driver->size() : world_->entities().capacity());
  }
  Entity entity_at(std::uint32_t i) const {
    return ctx_.driver ? ctx_.driver->entities()[i] : world_->entities().at(i);
  }
  bool matches(Entity e, std::uint32_t di) const {
    if (e.is_null()) return false;
    return std::apply([&](const auto&... c) { return (DataTerm<D>::matches(c, e, ctx_, di) && ...); },
                      data_) &&
           std::apply([&](const auto&... c) { return (FilterTerm<F>::test(c, e, ctx_, di) && ...); },
                      filters_);
  }
  Item fetch_at(Entity e, std::uint32_t di) const {
    if constexpr (sizeof...(D) == 1) {
      return DataTerm<D...>::fetch(std::get<0>(data_), e, ctx_, di);
    } else {
      return std::apply([&](const auto&... c) { return Item{DataTerm<D>::fetch(c, e, ctx_, di)...}; },
                        data_);
    }
  }

  World* world_;
  std::tuple<typename DataTerm<D>::Cache...> data_;
  std::tuple<typename FilterTerm<F>::Cache...> filters_;
  QueryCtx ctx_;
  bool dense_only_ = false;
};

template <class... Terms>
using query_impl_t = QueryImpl<typename split<type_list<type_list<>, type_list<>>, Terms...>::data,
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
