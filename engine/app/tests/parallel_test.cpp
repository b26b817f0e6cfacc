// The worker pool runs every piece exactly once, also when called from inside a piece or from
// two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/app/parallel.hpp"

namespace {

using engine::parallel_for;

TEST(ParallelFor, EveryPieceRunsOnceWhereverItIsCalledFrom) {
  constexpr std::size_t N = 10'000;
  const struct {
    const char* where;
    int callers;  // threads calling at once
    bool nested;  // each piece of an outer run of 4 makes the call
  } cases[] = {{"one caller", 1, false}, {"two callers at once", 2, false}, {"nested", 1, true}};
  for (const auto& c : cases) {
    std::vector<std::atomic<int>> runs(N * c.callers * (c.nested ? 4 : 1));
    auto call = [&](std::size_t base) {
      parallel_for(N, [&](std::size_t i) { runs[base + i].fetch_add(1); });
    };
    auto caller = [&](std::size_t slot) {
      if (c.nested)
        parallel_for(4, [&](std::size_t k) { call((slot * 4 + k) * N); });
      else
        call(slot * N);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < c.callers; ++t) threads.emplace_back(caller, std::size_t(t));
    caller(0);
    for (auto& t : threads) t.join();
    std::size_t wrong = 0;
    for (const auto& r : runs) wrong += r.load() != 1;
    EXPECT_EQ(wrong, 0u) << c.where;
  }
  EXPECT_GE(engine::parallel_threads(), 1u);
}

TEST(ParallelFor, NoPiecesIsNoCall) {
  int calls = 0;
  parallel_for(0, [&](std::size_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
