#pragma once
// Walking the hierarchy from inside a system, through queries of Parent or Children:
//   void f(Query<const Children&> children, Query<const Parent&> parents) {
//     for (Entity e : descendants(children, root)) ...
//     if (is_descendant(parents, weapon, character)) ...
//   }

#include <vector>

#include "engine/ecs/query.hpp"

namespace engine {

// Every descendant of `root` (not `root` itself), depth first, children in their order.
template <class... T>
std::vector<Entity> descendants(const Query<const Children&, T...>& children, Entity root) {
  std::vector<Entity> out;
  std::vector<Entity> stack;
  if (const Children* c = children.get(root)) stack.assign(c->list.rbegin(), c->list.rend());
  while (!stack.empty()) {
    Entity e = stack.back();
    stack.pop_back();
    out.push_back(e);
    if (const Children* c = children.get(e))
      stack.insert(stack.end(), c->list.rbegin(), c->list.rend());
  }
  return out;
}

// True when `ancestor` is the parent, grandparent, ... of `e`.
template <class... T>
bool is_descendant(const Query<const Parent&, T...>& parents, Entity e, Entity ancestor) {
  Entity cur = e;
  // Links are kept acyclic by World; the bound only guards against a corrupted tree.
  for (int steps = 0; steps < (1 << 20); ++steps) {
    const Parent* p = parents.get(cur);
    if (!p) return false;
    if (p->value == ancestor) return true;
    cur = p->value;
  }
  return false;
}

// The top-most ancestor of `e` (e itself when it has no parent).
template <class... T>
Entity root_of(const Query<const Parent&, T...>& parents, Entity e) {
  Entity cur = e;
  for (int steps = 0; steps < (1 << 20); ++steps) {
    const Parent* p = parents.get(cur);
    if (!p) return cur;
    cur = p->value;
  }
  return cur;
}

}  // namespace engine
