#pragma once
// The frame stamp (QUORVEL_FRAME_STAMP): two rows of bit cells in the window's top-left corner,
// read back from pictures of the window to measure input latency in loop iterations. The upper
// row holds the loop iteration whose state the picture shows, the lower one the iteration that
// read the newest input. It moves only for a short burst after each input, so a still screen
// stays still and is not drawn again for the stamp's sake.

#include <cstdint>

#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/components.hpp"
#include "engine/window/window.hpp"

namespace client {

constexpr int STAMP_BITS = 24;             // cells per row, lowest bit on the left
constexpr float STAMP_CELL = 6.0f;         // logical pixels per cell side
constexpr std::uint32_t STAMP_BURST = 30;  // iterations stamped after each input

struct FrameStamp {
  std::uint64_t loop = 0;   // this iteration
  std::uint64_t input = 0;  // the iteration that read the newest input
  std::uint32_t burst = 0;  // iterations still stamped
};

// One cell: row 0 is the picture's iteration, row 1 the input's.
struct StampCell {
  std::uint8_t row = 0;
  std::uint8_t bit = 0;
};

void spawn_frame_stamp(engine::Commands commands);
void frame_stamp_system(engine::ResMut<FrameStamp> stamp,
                        engine::MessageReader<engine::KeyboardInput> keys,
                        engine::MessageReader<engine::MouseButtonInput> buttons,
                        engine::MessageReader<engine::MouseMotion> motion,
                        engine::MessageReader<engine::MouseWheel> wheel,
                        engine::Query<const StampCell&, engine::BackgroundColor&> cells);

// Adds the stamp to an app whose UI runs (called by DevPlugin when the switch is set).
void add_frame_stamp(engine::App& app);

}  // namespace client
