#include "engine/window/window.hpp"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {

struct Window::Impl {
  GLFWwindow* window = nullptr;
  std::string title;
  WindowMode mode = WindowMode::Windowed;
  PresentMode present = PresentMode::AutoVsync;
  glm::ivec2 windowed_pos{0};
  glm::ivec2 windowed_size{0};
  std::vector<WindowEvent> events;
  KeyEventAssembler keys;
  std::optional<glm::dvec2> last_cursor;  // physical pixels
  bool close = false;
  // Destroyed by the window system (not by us): no GLFW call may touch it any more.
  bool gone = false;
  // Sizes as the window system last reported them; asking it again is a round trip to the X
  // server, so they are taken from its resize events.
  glm::ivec2 framebuffer{0};
  glm::ivec2 window_size{0};
  std::uint64_t refreshes = 0;
  void ask_sizes() {
    glfwGetFramebufferSize(window, &framebuffer.x, &framebuffer.y);
    glfwGetWindowSize(window, &window_size.x, &window_size.y);
  }

  bool check_gone();

  float scale() const {
    float sx = 1.0f, sy = 1.0f;
    glfwGetWindowContentScale(window, &sx, &sy);
    return sx > 0.0f ? sx : 1.0f;
  }
  void apply_mode(WindowMode m);

  static Impl* of(GLFWwindow* w) { return static_cast<Impl*>(glfwGetWindowUserPointer(w)); }
};

namespace {

int g_windows = 0;

// Xlib's own error handler ends the process from whichever thread made the failing call (the
// renderer's, often), which tears the program down under running threads. Errors are noted
// instead: one about a window that no longer exists marks that window gone.
std::mutex g_x_errors_mutex;
std::vector<unsigned long> g_x_missing;  // resource ids named by BadWindow/BadDrawable
std::vector<unsigned long> g_our_windows;
using XErrorHandlerFn = int (*)(Display*, XErrorEvent*);
XErrorHandlerFn g_previous_x_handler = nullptr;
// Once a window is lost, the driver's clean-up of its resources fails too; that is expected and
// not worth a line on standard error.
std::atomic<bool> g_window_lost{false};

int note_x_error(Display* display, XErrorEvent* e) {
  bool ours = false;
  {
    std::lock_guard lock(g_x_errors_mutex);
    ours =
        std::find(g_our_windows.begin(), g_our_windows.end(), e->resourceid) != g_our_windows.end();
    if ((ours || e->error_code == BadWindow || e->error_code == BadDrawable) &&
        std::find(g_x_missing.begin(), g_x_missing.end(), e->resourceid) == g_x_missing.end()) {
      g_x_missing.push_back(e->resourceid);
    }
  }
  if (ours) g_window_lost = true;
  if (ours || e->error_code == BadWindow || e->error_code == BadDrawable || g_window_lost) return 0;
  char text[160] = {};
  XGetErrorText(display, e->error_code, text, sizeof text);
  std::fprintf(stderr, "window: X error %s (request %d.%d) on 0x%lx\n", text, e->request_code,
               e->minor_code, e->resourceid);
  return 0;
}

// GLFW resets the handler to Xlib's after calls it checks itself, so it is set again before
// each use of the window.
void keep_x_error_handler() {
  XErrorHandlerFn was = XSetErrorHandler(&note_x_error);
  if (was != &note_x_error && g_previous_x_handler == nullptr) g_previous_x_handler = was;
}

bool x_resource_missing(unsigned long id) {
  std::lock_guard lock(g_x_errors_mutex);
  return std::find(g_x_missing.begin(), g_x_missing.end(), id) != g_x_missing.end();
}

MouseButton map_button(int b) {
  switch (b) {
    case GLFW_MOUSE_BUTTON_LEFT:
      return MouseButton::Left;
    case GLFW_MOUSE_BUTTON_RIGHT:
      return MouseButton::Right;
    case GLFW_MOUSE_BUTTON_MIDDLE:
      return MouseButton::Middle;
    case GLFW_MOUSE_BUTTON_4:
      return MouseButton::Back;
    case GLFW_MOUSE_BUTTON_5:
      return MouseButton::Forward;
    default:
      return MouseButton::Other;
  }
}

std::string last_glfw_error() {
  const char* description = nullptr;
  if (glfwGetError(&description) == GLFW_NO_ERROR) return {};
  return description ? description : "unknown window system error";
}

}  // namespace

bool Window::Impl::check_gone() {
  if (gone) return true;
  const ::Window xid = glfwGetX11Window(window);
  Display* display = glfwGetX11Display();
  if (display == nullptr || xid == 0) return false;
  keep_x_error_handler();
  // GLFW drops DestroyNotify, so it may never be seen: the window is asked for instead, one round
  // trip that fails (and is noted by the handler) once the window no longer exists.
  XEvent ev;
  while (XCheckTypedWindowEvent(display, xid, DestroyNotify, &ev)) gone = true;
  XWindowAttributes attributes;
  if (!gone && XGetWindowAttributes(display, xid, &attributes) == 0) gone = true;
  if (x_resource_missing(xid)) gone = true;
  if (gone) {
    g_window_lost = true;
    close = true;
    events.emplace_back(CloseRequestedEvent{});
  }
  return gone;
}

void Window::Impl::apply_mode(WindowMode m) {
  if (m == mode) return;
  if (m == WindowMode::BorderlessFullscreen) {
    glfwGetWindowPos(window, &windowed_pos.x, &windowed_pos.y);
    glfwGetWindowSize(window, &windowed_size.x, &windowed_size.y);
    // Full screen on the monitor the window is on now, not always the primary one.
    GLFWmonitor* monitor = nullptr;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    std::vector<ScreenRect> rects;
    for (int i = 0; i < count; ++i) {
      ScreenRect r;
      glfwGetMonitorPos(monitors[i], &r.x, &r.y);
      if (const GLFWvidmode* v = glfwGetVideoMode(monitors[i])) {
        r.width = v->width;
        r.height = v->height;
      }
      rects.push_back(r);
    }
    const ScreenRect here{windowed_pos.x, windowed_pos.y, windowed_size.x, windowed_size.y};
    if (auto i = monitor_for(here, rects)) monitor = monitors[*i];
    if (monitor == nullptr) monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) return;
    const GLFWvidmode* vm = glfwGetVideoMode(monitor);
    if (vm == nullptr) return;
    glfwSetWindowMonitor(window, monitor, 0, 0, vm->width, vm->height, vm->refreshRate);
  } else {
    glfwSetWindowMonitor(window, nullptr, windowed_pos.x, windowed_pos.y, windowed_size.x,
                         windowed_size.y, 0);
  }
  mode = m;
  ask_sizes();
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Window::~Window() {
  if (impl_ && impl_->window) {
    // Destroying a window the system already destroyed only earns a BadWindow, which is noted.
    keep_x_error_handler();
    {
      std::lock_guard lock(g_x_errors_mutex);
      std::erase(g_our_windows, glfwGetX11Window(impl_->window));
    }
    glfwDestroyWindow(impl_->window);
    if (--g_windows == 0) {
      glfwTerminate();
      XSetErrorHandler(g_previous_x_handler);
      g_previous_x_handler = nullptr;
      std::lock_guard lock(g_x_errors_mutex);
      g_x_missing.clear();
      g_window_lost = false;
    }
  }
}

std::unique_ptr<Window> Window::create(const WindowSettings& s, std::string& error) {
  if (g_windows == 0 && glfwInit() != GLFW_TRUE) {
    error = "window system unavailable: " + last_glfw_error();
    return nullptr;
  }
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);  // the renderer owns the drawing context
  glfwWindowHint(GLFW_VISIBLE, s.visible ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  GLFWwindow* w = glfwCreateWindow(static_cast<int>(std::max<std::uint32_t>(1, s.width)),
                                   static_cast<int>(std::max<std::uint32_t>(1, s.height)),
                                   s.title.c_str(), nullptr, nullptr);
  if (w == nullptr) {
    error = "window could not be created: " + last_glfw_error();
    if (g_windows == 0) glfwTerminate();
    return nullptr;
  }
  ++g_windows;
  keep_x_error_handler();
  {
    std::lock_guard lock(g_x_errors_mutex);
    g_our_windows.push_back(glfwGetX11Window(w));
  }
  auto impl = std::make_unique<Impl>();
  impl->window = w;
  impl->title = s.title;
  impl->present = s.present_mode;
  glfwGetWindowPos(w, &impl->windowed_pos.x, &impl->windowed_pos.y);
  glfwGetWindowSize(w, &impl->windowed_size.x, &impl->windowed_size.y);
  impl->ask_sizes();
  glfwSetWindowUserPointer(w, impl.get());

  glfwSetKeyCallback(w, [](GLFWwindow* win, int key, int, int action, int) {
    Impl* d = Impl::of(win);
    d->keys.key(key, action, d->events);
  });
  // Uncovered or restored: the system may have lost the picture, so the next frame draws it again.
  glfwSetWindowRefreshCallback(w, [](GLFWwindow* win) { ++Impl::of(win)->refreshes; });
  glfwSetCharCallback(w, [](GLFWwindow* win, unsigned int cp) {
    Impl* d = Impl::of(win);
    d->keys.character(static_cast<char32_t>(cp), d->events);
  });
  glfwSetMouseButtonCallback(w, [](GLFWwindow* win, int button, int action, int) {
    Impl* d = Impl::of(win);
    d->events.emplace_back(MouseButtonInput{
        map_button(button), action == GLFW_RELEASE ? ButtonState::Released : ButtonState::Pressed});
  });
  glfwSetCursorPosCallback(w, [](GLFWwindow* win, double x, double y) {
    Impl* d = Impl::of(win);
    // GLFW reports window coordinates; the framebuffer scale turns them into physical pixels.
    const int fw = d->framebuffer.x, fh = d->framebuffer.y;
    const int ww = d->window_size.x, wh = d->window_size.y;
    const double to_physical = ww > 0 ? double(fw) / ww : 1.0;
    const glm::dvec2 physical{x * to_physical, y * to_physical};
    if (d->last_cursor) {
      const glm::dvec2 delta = physical - *d->last_cursor;
      d->events.emplace_back(MouseMotion{glm::vec2(delta)});
    }
    d->last_cursor = physical;
    d->events.emplace_back(cursor_event({x, y}, {ww, wh}, {fw, fh}, d->scale()));
  });
  glfwSetCursorEnterCallback(w, [](GLFWwindow* win, int entered) {
    if (!entered) Impl::of(win)->events.emplace_back(CursorLeftEvent{});
  });
  glfwSetScrollCallback(w, [](GLFWwindow* win, double dx, double dy) {
    Impl::of(win)->events.emplace_back(MouseWheel{MouseScrollUnit::Line, float(dx), float(dy)});
  });
  glfwSetWindowCloseCallback(w, [](GLFWwindow* win) {
    Impl* d = Impl::of(win);
    d->close = true;
    d->events.emplace_back(CloseRequestedEvent{});
  });
  glfwSetWindowSizeCallback(w, [](GLFWwindow* win, int ww, int wh) {
    Impl::of(win)->window_size = {ww, wh};
  });
  glfwSetFramebufferSizeCallback(w, [](GLFWwindow* win, int fw, int fh) {
    Impl* d = Impl::of(win);
    d->framebuffer = {fw, fh};
    const float s = d->scale();
    d->events.emplace_back(ResizedEvent{glm::uvec2(glm::vec2(float(fw), float(fh)) / s),
                                        glm::uvec2(std::uint32_t(fw), std::uint32_t(fh))});
  });

  auto window = std::unique_ptr<Window>(new Window(std::move(impl)));
  window->set_mode(s.mode);
  return window;
}

void Window::poll_events() {
  if (impl_->check_gone()) return;
  impl_->keys.new_poll();
  glfwPollEvents();
  keep_x_error_handler();
}

bool Window::gone() const {
  return impl_->gone;
}

std::vector<WindowEvent> Window::take_events() {
  std::vector<WindowEvent> out;
  out.swap(impl_->events);
  return out;
}

void* Window::native_handle() const {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(glfwGetX11Window(impl_->window)));
}

glm::uvec2 Window::framebuffer_size() const {
  return {std::uint32_t(std::max(0, impl_->framebuffer.x)),
          std::uint32_t(std::max(0, impl_->framebuffer.y))};
}

std::uint64_t Window::refresh_requests() const {
  return impl_->refreshes;
}

glm::uvec2 Window::logical_size() const {
  return glm::uvec2(glm::vec2(framebuffer_size()) / scale_factor());
}

float Window::scale_factor() const {
  return impl_->scale();
}

std::optional<glm::vec2> Window::cursor_position() const {
  if (impl_->gone) return std::nullopt;
  const bool hovered = glfwGetWindowAttrib(impl_->window, GLFW_HOVERED);
  keep_x_error_handler();  // the hover test is one of GLFW's checked calls
  if (!hovered) return std::nullopt;
  double x = 0, y = 0;
  glfwGetCursorPos(impl_->window, &x, &y);
  const int fw = impl_->framebuffer.x, ww = impl_->window_size.x, wh = impl_->window_size.y;
  if (x < 0 || y < 0 || x >= ww || y >= wh) return std::nullopt;
  const double to_physical = ww > 0 ? double(fw) / ww : 1.0;
  return glm::vec2(float(x * to_physical / scale_factor()),
                   float(y * to_physical / scale_factor()));
}

bool Window::close_requested() const {
  return impl_->close;
}
void Window::set_close_requested(bool value) {
  impl_->close = value || impl_->gone;
  glfwSetWindowShouldClose(impl_->window, value ? GLFW_TRUE : GLFW_FALSE);
}

void Window::set_title(const std::string& title) {
  impl_->title = title;
  if (impl_->gone) return;
  glfwSetWindowTitle(impl_->window, title.c_str());
}
const std::string& Window::title() const {
  return impl_->title;
}

void Window::set_mode(WindowMode mode) {
  if (!impl_->gone) impl_->apply_mode(mode);
  keep_x_error_handler();
}
WindowMode Window::mode() const {
  return impl_->mode;
}

void Window::set_present_mode(PresentMode mode) {
  impl_->present = mode;
}
PresentMode Window::present_mode() const {
  return impl_->present;
}

std::optional<std::string> Window::set_clipboard_text(const std::string& text) {
  if (impl_->gone) return std::string("the window is gone");
  last_glfw_error();  // clear an older error so it is not blamed on this call
  glfwSetClipboardString(impl_->window, text.c_str());
  keep_x_error_handler();
  std::string err = last_glfw_error();
  if (!err.empty()) return err;
  return std::nullopt;
}

std::optional<std::string> Window::clipboard_text() const {
  if (impl_->gone) return std::nullopt;
  last_glfw_error();
  const char* text = glfwGetClipboardString(impl_->window);
  keep_x_error_handler();
  if (text == nullptr || !last_glfw_error().empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace engine

// The software GL driver asks for its drawable's size with XGetGeometry and uses the answer even
// when the request failed, so a window destroyed by the window system hands it uninitialised
// sizes, with which it corrupts the heap. The program's own definition comes first in symbol
// lookup: a failed request now reports an empty drawable.
extern "C" Status XGetGeometry(Display* display, Drawable drawable, ::Window* root, int* x, int* y,
                               unsigned int* width, unsigned int* height, unsigned int* border,
                               unsigned int* depth) {
  using Fn = Status (*)(Display*, Drawable, ::Window*, int*, int*, unsigned int*, unsigned int*,
                        unsigned int*, unsigned int*);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "XGetGeometry"));
  *root = 0;
  *x = *y = 0;
  *width = *height = *border = *depth = 0;
  if (real == nullptr) return 0;
  return real(display, drawable, root, x, y, width, height, border, depth);
}
