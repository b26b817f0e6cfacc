#pragma once

#include <cstdint>

namespace quorvel {

// The 64-bit wyrand step shared with the server: advances `state` and returns one draw.
std::uint64_t wyrand_next(std::uint64_t& state) noexcept;

// A uniform number in 0 .. n-1 (n >= 1) drawn from the low 32 bits of draws by the multiply-high
// method with rejection, so every value is equally likely. n of 0 gives 0 without drawing.
std::uint32_t wyrand_below(std::uint64_t& state, std::uint32_t n) noexcept;

}  // namespace quorvel
