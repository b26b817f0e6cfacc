/*
 * Computes the back-to-front paint order of a node forest, returned as input indices. Roots and
 * globally z-indexed nodes each start a context; contexts are sorted by z, then each is walked
 * depth first with siblings sorted by their own z. A context therefore stays contiguous in the
 * result.
 */
#include <engine/ui/stacking.hpp>

#include <algorithm>

namespace engine {

std::vector<std::uint32_t> stacking_order(std::span<const StackInput> nodes) {
  const std::size_t n = nodes.size();
  // Children lists in list order (parents come before their children in the input).
  std::vector<std::uint32_t> first(n, UINT32_MAX), next(n, UINT32_MAX), last(n, UINT32_MAX);
  struct Context {
    std::int32_t z;
    std::uint32_t node;
  };
  std::vector<Context> contexts;
  std::vector<Context> global;
  for (std::uint32_t i = 0; i < n; ++i) {
    const StackInput& s = nodes[i];
    if (s.global_z) {
      global.push_back({*s.global_z, i});
      continue;
    }
    // A parent index outside the input makes the node a root instead of being followed.
    if (s.parent < 0 || static_cast<std::size_t>(s.parent) >= n) {
      contexts.push_back({s.z_index, i});
      continue;
    }
    const auto p = static_cast<std::uint32_t>(s.parent);
    if (first[p] == UINT32_MAX)
      first[p] = i;
    else
      next[last[p]] = i;
    last[p] = i;
  }
  // Globals are appended after the roots, so the stable sort puts a global above a root of equal
  // z.
  contexts.insert(contexts.end(), global.begin(), global.end());
  std::stable_sort(contexts.begin(), contexts.end(),
                   [](const Context& a, const Context& b) { return a.z < b.z; });

  std::vector<std::uint32_t> order;
  order.reserve(n);
  std::vector<Context> kids;
  // Depth-first with an explicit stack so deep trees cannot overflow the call stack.
  std::vector<std::uint32_t> stack;
  for (const Context& c : contexts) {
    stack.push_back(c.node);
    while (!stack.empty()) {
      const std::uint32_t node = stack.back();
      stack.pop_back();
      // The parent is emitted before its children are sorted, so even a child with negative z
      // paints above it.
      order.push_back(node);
      kids.clear();
      for (std::uint32_t k = first[node]; k != UINT32_MAX; k = next[k])
        kids.push_back({nodes[k].z_index, k});
      std::stable_sort(kids.begin(), kids.end(),
                       [](const Context& a, const Context& b) { return a.z < b.z; });
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(it->node);
    }
  }
  return order;
}

}  // namespace engine
