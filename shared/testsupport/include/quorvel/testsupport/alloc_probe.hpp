#pragma once

// Replaces the global allocation functions of any program that links quorvel_alloc_probe, so tests
// and benchmarks can see how often and how much the code under test allocates.

#include <cstddef>
#include <cstdint>

namespace quorvel::testsupport {

// Every global operator new since the program started.
std::uint64_t allocation_count() noexcept;
// Bytes asked for by every global operator new since the program started (frees not subtracted).
std::uint64_t allocated_bytes() noexcept;

// The largest single request seen while tracking was on; turning tracking on starts afresh.
void track_largest_allocation(bool on) noexcept;
std::size_t largest_allocation() noexcept;

}  // namespace quorvel::testsupport
