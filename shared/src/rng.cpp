/*
 * Draws random numbers from a 64-bit state owned by the caller, so equal states give equal
 * sequences.
 */
#include "quorvel/rng.hpp"

namespace quorvel {

std::uint64_t wyrand_next(std::uint64_t& state) noexcept {
  state += 0x2D358DCCAA6C78A5ULL;
  const unsigned __int128 t = static_cast<unsigned __int128>(state) *
                              static_cast<unsigned __int128>(state ^ 0x8BB84B93962EACC9ULL);
  return static_cast<std::uint64_t>(t) ^ static_cast<std::uint64_t>(t >> 64);
}

std::uint32_t wyrand_below(std::uint64_t& state, std::uint32_t n) noexcept {
  // Returns without advancing the state.
  if (n == 0) return 0;
  auto draw = [&] {
    const auto r = static_cast<std::uint32_t>(wyrand_next(state));
    return static_cast<std::uint64_t>(r) * n;
  };
  std::uint64_t m = draw();
  auto low = static_cast<std::uint32_t>(m);
  // Only low halves under n can need a redraw, which avoids most modulo operations. For n = 6 the
  // threshold is 4.
  if (low < n) {
    const std::uint32_t threshold = static_cast<std::uint32_t>(0u - n) % n;  // (2^32 - n) mod n
    while (low < threshold) {
      m = draw();
      low = static_cast<std::uint32_t>(m);
    }
  }
  return static_cast<std::uint32_t>(m >> 32);
}

}  // namespace quorvel
