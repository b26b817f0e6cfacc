#pragma once
// Application states: State<S> holds the current value, NextState<S> a requested one. The
// transition step (in the StateTransition schedule) runs OnExit(old), despawns the entities
// scoped to the old value, switches, then runs OnEnter(new). The first transition step enters the
// initial value. Requesting the current value again does nothing.

#include <cstdint>
#include <optional>
#include <type_traits>

#include "engine/ecs/schedule.hpp"

namespace engine {

template <class S>
struct State {
  S value{};
  const S& get() const { return value; }
  bool operator==(const S& s) const { return value == s; }
};

template <class S>
struct NextState {
  std::optional<S> pending;
  // A later request in the same frame replaces an earlier one.
  void set(S s) { pending = s; }
  void reset() { pending.reset(); }
};

// Entities carrying StateScoped<S>{v} are despawned (with descendants) when state v is left.
template <class S>
struct StateScoped {
  S value{};
};

namespace detail {
template <class S>
struct OnEnterTag {};
template <class S>
struct OnExitTag {};
template <class S>
struct StateEntered {
  bool done = false;
};
template <class S>
struct InStateKey {};
}  // namespace detail

template <class S>
requires std::is_enum_v<S> ScheduleLabel OnEnter(S s) {
  return ScheduleLabel{type_index<detail::OnEnterTag<S>>() + 1, static_cast<std::int64_t>(s)};
}

template <class S>
requires std::is_enum_v<S> ScheduleLabel OnExit(S s) {
  return ScheduleLabel{type_index<detail::OnExitTag<S>>() + 1, static_cast<std::int64_t>(s)};
}

// Run condition: the current value of S is `s` (false while S is not registered).
template <class S>
Condition in_state(S s) {
  auto f = [s](std::optional<Res<State<S>>> st) { return st && (*st)->value == s; };
  if constexpr (std::is_enum_v<S> || std::is_integral_v<S>)
    return Condition(std::move(f), ConditionKey{type_index<detail::InStateKey<S>>(),
                                                static_cast<std::int64_t>(s)});
  else
    return Condition(std::move(f));
}

// Run condition: S changed since the condition last ran.
template <class S>
Condition state_changed() {
  return Condition([](std::optional<Res<State<S>>> st) { return st && st->is_changed(); });
}

// The exclusive system that performs transitions of S.
template <class S>
void apply_state_transition(World& w) {
  auto* entered = w.resource_slot<detail::StateEntered<S>>();
  auto* state = w.resource_slot<State<S>>();
  if (!state || !entered) return;
  if (!entered->value.done) {
    entered->value.done = true;
    w.run_schedule(OnEnter(state->value.value));
  }
  auto* next = w.resource_slot<NextState<S>>();
  if (!next || !next->value.pending) return;
  S target = *next->value.pending;
  next->value.pending.reset();
  S old = state->value.value;
  if (old == target) return;

  w.run_schedule(OnExit(old));
  if (auto* scoped = w.find_storage<StateScoped<S>>()) {
    std::vector<Entity> doomed;
    for (std::size_t i = 0; i < scoped->size(); ++i)
      if (scoped->data()[i].value == old) doomed.push_back(scoped->entities()[i]);
    for (Entity e : doomed) w.despawn(e);
  }
  // Exit systems may not remove the state, but look it up again to be safe.
  if (auto* st = w.resource_mut<State<S>>()) st->value = target;
  w.run_schedule(OnEnter(target));
}

}  // namespace engine
