#pragma once

#include <vector>

#include "engine/ecs/ecs.hpp"

namespace client {

// Depth first below `root` (not `root` itself) through the child lists, taking from the end of a
// stack that starts with root's children, so the most recently added child comes first. `fn(e)`
// returns true to stop the walk.
template <class Fn>
void walk_below(const engine::Query<const engine::Children&>& children, engine::Entity root,
                std::vector<engine::Entity>& stack, Fn&& fn) {
  stack.clear();
  if (const engine::Children* c = children.get(root)) stack.assign(c->begin(), c->end());
  while (!stack.empty()) {
    const engine::Entity e = stack.back();
    stack.pop_back();
    if (fn(e)) return;
    if (const engine::Children* c = children.get(e))
      stack.insert(stack.end(), c->begin(), c->end());
  }
}

}  // namespace client
