/*
 * Builds the engine's window settings from the options: the size is fixed, while fullscreen and
 * vsync each choose between two modes.
 */
#include "client/core/window_settings.hpp"

#include "client/core/state.hpp"

namespace client {

engine::WindowSettings client_window_settings(const Options& options) {
  engine::WindowSettings w;
  w.title = window_title();
  w.width = 1920;
  w.height = 1080;
  w.mode =
      options.fullscreen ? engine::WindowMode::BorderlessFullscreen : engine::WindowMode::Windowed;
  w.present_mode =
      options.vsync ? engine::PresentMode::AutoVsync : engine::PresentMode::AutoNoVsync;
  return w;
}

}  // namespace client
