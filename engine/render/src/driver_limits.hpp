#pragma once
// The fixed limits of the render engine's driver layer, as this program sets them up, and what it
// measured of the command stream. The engine (version 1.9 of the Debian package) sizes its command
// ring and handle space at start-up with values too small for a crowd: both are enlarged once per
// engine (see driver_limits.cpp). Overrunning either corrupts memory, so the backend keeps its work
// inside them.
#include <array>
#include <cstddef>

namespace engine::detail {

// Handle slots of the OpenGL driver by size class: 16, 64 and 208 bytes.
enum class HandleClass { Small, Medium, Large };
inline constexpr std::size_t kHandleClasses = 3;

struct DriverLimits {
  std::size_t command_ring = 0;     // bytes of commands the driver thread may still have to read
  std::size_t command_reserve = 0;  // free bytes a flush waits for before it returns
  std::array<std::size_t, kHandleClasses> handles{};  // slots per class
  bool enlarged_ring = false;
  bool enlarged_handles = false;
};

// What the last engine started with (the engine's defaults when the set-up was not recognised).
DriverLimits driver_limits();

// Commands handed to the driver thread since the last call: the largest single hand-over and
// how many there were. Measured in the engine's own flush.
struct CommandSlices {
  std::size_t largest = 0;
  std::size_t count = 0;
};
CommandSlices take_command_slices();

}  // namespace engine::detail
