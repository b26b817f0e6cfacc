#pragma once
// Vertical sync on the OpenGL backend. This renderer version offers no swap-interval setting, so
// the interval is set where a window frame is presented: the libepoxy entry for glXSwapBuffers,
// which the renderer's GL driver thread calls with its context current, is wrapped once per
// process. The wrapper applies the interval wanted for one window drawable when it differs from
// the one last tried there, then presents as before. Its first call also logs the driver's
// vendor, renderer and version strings.
#include "engine/render/render_types.hpp"

namespace engine::detail {

// Wraps the present call; safe to call again. False when the GL library cannot be reached.
// Must run before the renderer starts its driver thread.
bool install_swap_interval_hook();

// The window whose presentation follows `vsync` (1 or 0 frames between swaps).
void want_swap_interval(unsigned long drawable, bool vsync);

VsyncStatus swap_interval_status(unsigned long drawable);

}  // namespace engine::detail
