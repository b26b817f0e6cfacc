#include "swap_interval.hpp"

#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <atomic>
#include <mutex>
#include <string>

#include "engine/log/log.hpp"

namespace engine::detail {
namespace {

using SwapFn = void (*)(Display*, GLXDrawable);

SwapFn g_present = nullptr;
// Written by the renderer's owner, read on the driver thread.
std::atomic<unsigned long> g_target{0};
std::atomic<int> g_wanted{-1};
// Driver thread only, but read back by the owner.
std::atomic<unsigned long> g_tried_drawable{0};
std::atomic<int> g_tried{-1};
std::atomic<int> g_reported{-1};

int apply(Display* dpy, GLXDrawable d, int interval) {
  const int screen = DefaultScreen(dpy);
  if (epoxy_has_glx_extension(dpy, screen, "GLX_EXT_swap_control")) {
    glXSwapIntervalEXT(dpy, d, interval);
    unsigned int now = 0;
    glXQueryDrawable(dpy, d, GLX_SWAP_INTERVAL_EXT, &now);
    return static_cast<int>(now);
  }
  if (epoxy_has_glx_extension(dpy, screen, "GLX_MESA_swap_control")) {
    if (glXSwapIntervalMESA(static_cast<unsigned int>(interval)) == 0)
      return glXGetSwapIntervalMESA();
  }
  return -1;
}

std::atomic<bool> g_driver_told{false};

std::string gl_text(GLenum name) {
  const auto* s = reinterpret_cast<const char*>(glGetString(name));
  return s ? std::string(s) : std::string("?");
}

void present(Display* dpy, GLXDrawable d) {
  // The context is current here: the first frame tells the run log which driver draws.
  if (!g_driver_told.exchange(true)) {
    log::info("renderer: OpenGL back end; vendor \"{}\", renderer \"{}\", version \"{}\"",
              gl_text(GL_VENDOR), gl_text(GL_RENDERER), gl_text(GL_VERSION));
  }
  const int wanted = g_wanted.load(std::memory_order_acquire);
  if (wanted >= 0 && d == g_target.load(std::memory_order_acquire) &&
      (d != g_tried_drawable.load(std::memory_order_relaxed) ||
       wanted != g_tried.load(std::memory_order_relaxed))) {
    g_reported.store(apply(dpy, d, wanted), std::memory_order_relaxed);
    g_tried.store(wanted, std::memory_order_relaxed);
    g_tried_drawable.store(d, std::memory_order_release);
  }
  g_present(dpy, d);
}

}  // namespace

bool install_swap_interval_hook() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    // The real entry, not epoxy's first-call stub, which would write itself over the wrapper.
    g_present = reinterpret_cast<SwapFn>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapBuffers")));
    if (g_present == nullptr) return;
    epoxy_glXSwapBuffers = &present;
    installed = true;
  });
  return installed;
}

void want_swap_interval(unsigned long drawable, bool vsync) {
  g_wanted.store(vsync ? 1 : 0, std::memory_order_release);
  // A new window (its id may be one a closed window had) gets the interval set afresh.
  if (g_target.exchange(drawable, std::memory_order_acq_rel) != drawable)
    g_tried_drawable.store(0, std::memory_order_release);
}

VsyncStatus swap_interval_status(unsigned long drawable) {
  VsyncStatus status;
  if (drawable == 0 || g_tried_drawable.load(std::memory_order_acquire) != drawable) return status;
  if (g_tried.load(std::memory_order_relaxed) != g_wanted.load(std::memory_order_relaxed))
    return status;
  status.presented = true;
  if (const int r = g_reported.load(std::memory_order_relaxed); r >= 0) status.interval = r;
  return status;
}

}  // namespace engine::detail
