#pragma once
// A few worker threads for per-frame systems that split independent work, so a crowd's frame
// does not rest on the main thread alone. The split never changes a result: every piece writes
// only its own data.

#include <cstddef>
#include <functional>

namespace engine {

// Calls `piece(i)` once for each i in [0, count) on the calling thread and the workers, and
// returns when all have returned. Pieces run in any order and at the same time, so none may
// write what another reads or writes. A call from inside a piece, from a second thread while
// one runs, or in a forked child runs its pieces one after another on the caller.
void parallel_for(std::size_t count, const std::function<void(std::size_t)>& piece);

// How many threads share the pieces (the caller included).
std::size_t parallel_threads();

}  // namespace engine
