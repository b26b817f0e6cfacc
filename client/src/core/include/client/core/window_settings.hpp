#pragma once

#include "client/core/options.hpp"
#include "engine/window/window.hpp"

namespace client {

// The primary window: titled window_title() (state.hpp), 1920 by 1080, windowed or borderless full
// screen and with or without vertical sync as the options say.
engine::WindowSettings client_window_settings(const Options& options);

}  // namespace client
