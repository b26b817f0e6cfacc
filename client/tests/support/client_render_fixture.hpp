#pragma once
// ClientRenderApp: the whole windowed client in-process, composed by add_windowed_client exactly as
// the program composes it (window 1920x1080, renderer, UI, asset folder of the build), drawing into
// a real window. Needs an X display: tests using it live in client/tests/render/ (CTest label
// "render"; scripts/test runs them under xvfb-run -s "-screen 0 1920x1080x24").
//
//   client::testing::ClientRenderApp app(client::AppState::Login);
//   ASSERT_TRUE(app.started()) << app.start_error();
//   ASSERT_TRUE(app.settle());                   // frames until the UI stops repainting
//   const auto pic = app.capture();              // the window's pixels, RGBA, top row first
//   EXPECT_TRUE(pic.near(app.center_of(app.button("Back")), Rgb::srgb(0.25, 0.28, 0.30), 8));
//   app.save_png(pic, "login.png");              // kept in <test dir>/render_shots
//   app.go_to(client::AppState::Intro);          // next state, then settle
//
// Time advances by a fixed 1/60 s per frame so pictures repeat; asset loads and the network run in
// real time (frames_until waits for them). Layout pixels equal window pixels (scale factor 1).
// Drawing tests share one X display, so the real pointer and keyboard are shut out: the pointer is
// outside the window unless set with pointer(), and input comes only from click(), press() and
// type() (messages written with app.write_message are dropped).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/app/client_app.hpp"
#include "client/core/options.hpp"
#include "client/core/state.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/color.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/png.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/input/input.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/time/time.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/plugin.hpp"
#include "engine/window/window_plugin.hpp"
#include "imgui.h"
#include "support/ui_lookup.hpp"

#ifndef QUORVEL_TEST_ASSET_ROOT
#define QUORVEL_TEST_ASSET_ROOT "assets"
#endif

namespace client::testing {

struct Rgb {
  int r = 0, g = 0, b = 0;
  // From the (r, g, b) in 0..1 that the screens' colours are written in.
  static Rgb srgb(double r, double g, double b) {
    auto byte = [](double v) { return int(std::lround(v * 255.0)); };
    return Rgb{byte(r), byte(g), byte(b)};
  }
  // The byte colour of a display colour.
  static Rgb of(const engine::Color& c) { return srgb(c.r, c.g, c.b); }
  bool near(Rgb o, int tolerance) const {
    return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance &&
           std::abs(b - o.b) <= tolerance;
  }
  friend std::ostream& operator<<(std::ostream& os, Rgb c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
  }
};

// The front-end screens' palette as the window shows it, and the tolerance it is probed with.
namespace palette {
inline const Rgb SCREEN_BG = Rgb::srgb(0.10, 0.10, 0.15);
inline const Rgb BUTTON = Rgb::srgb(0.25, 0.28, 0.30);
inline const Rgb HOVERED = Rgb::srgb(0.35, 0.40, 0.42);
// Also a chosen or selected button.
inline const Rgb PRESSED = Rgb::srgb(0.20, 0.60, 0.70);
inline const Rgb FIELD_BG = Rgb::srgb(0.15, 0.15, 0.18);
inline const Rgb FRAME_BORDER = Rgb::srgb(0.35, 0.38, 0.42);
inline const Rgb FOCUS_BORDER = Rgb::srgb(0.3, 0.5, 0.7);
inline const Rgb TEXT = Rgb::srgb(0.95, 0.95, 0.95);
// The background the preview and info stages are cleared to.
inline const Rgb STAGE_CLEAR = Rgb::srgb(0.15, 0.15, 0.18);
inline constexpr int TOL = 8;
}  // namespace palette

// A captured window picture.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // top row first

  bool empty() const { return rgba.empty(); }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  Rgb at(int x, int y) const {
    if (!inside(x, y)) return Rgb{-1000, -1000, -1000};  // never near anything
    const std::size_t i = (std::size_t(y) * width + x) * 4;
    return Rgb{rgba[i], rgba[i + 1], rgba[i + 2]};
  }
  Rgb at(glm::vec2 p) const { return at(int(p.x), int(p.y)); }
  bool near(glm::vec2 p, Rgb want, int tolerance) const { return at(p).near(want, tolerance); }
  // Pixels inside [min, max) that satisfy `pred` (clipped to the picture).
  int count(glm::vec2 min, glm::vec2 max, const std::function<bool(Rgb)>& pred) const {
    int n = 0;
    for (int y = std::max(0, int(min.y)); y < std::min(height, int(max.y)); ++y)
      for (int x = std::max(0, int(min.x)); x < std::min(width, int(max.x)); ++x)
        if (pred(at(x, y))) ++n;
    return n;
  }
  // Pixels inside the box that differ from `background` by more than `tolerance`: drawn text,
  // marks.
  int count_unlike(glm::vec2 min, glm::vec2 max, Rgb background, int tolerance) const {
    return count(min, max, [&](Rgb c) { return !c.near(background, tolerance); });
  }
};

// What the test feeds in place of the display's own input.
struct TestInput {
  std::optional<glm::vec2> pointer;
  std::vector<engine::KeyboardInput> keys;
  std::vector<engine::MouseButtonInput> buttons;
};

// Runs right after the window's event pump: replaces what the display sent with the test's input.
inline void test_input_gate(engine::World& w) {
  auto* input = w.resource_mut<TestInput>();
  if (input == nullptr) return;
  auto replace = [&](auto& queued) {
    using T = typename std::decay_t<decltype(queued)>::value_type;
    if (auto* m = w.resource_mut<engine::Messages<T>>()) {
      m->clear();
      for (auto& q : queued) m->write(std::move(q));
    }
    queued.clear();
  };
  replace(input->keys);
  replace(input->buttons);
  if (auto* m = w.resource_mut<engine::Messages<engine::MouseWheel>>()) m->clear();
  if (auto* m = w.resource_mut<engine::Messages<engine::MouseMotion>>()) m->clear();
  if (auto* c = w.resource_mut<engine::CursorPosition>()) c->position = input->pointer;
}

// A digest of what the UI draws (vertices, indices, commands), so unchanged pictures can be told
// from repaints that only rewrote equal values.
inline std::uint64_t draw_digest(const ImDrawData* data) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  if (data == nullptr) return 0;
  for (int i = 0; i < data->CmdListsCount; ++i) {
    const ImDrawList* list = data->CmdLists[i];
    mix(list->VtxBuffer.Data, std::size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    mix(list->IdxBuffer.Data, std::size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& c : list->CmdBuffer) {
      mix(&c.ClipRect, sizeof c.ClipRect);
      mix(&c.TextureId, sizeof c.TextureId);
      mix(&c.VtxOffset, sizeof c.VtxOffset);
      mix(&c.IdxOffset, sizeof c.IdxOffset);
      mix(&c.ElemCount, sizeof c.ElemCount);
    }
  }
  return h;
}

class ClientRenderApp {
 public:
  // Options that keep frames short: no frame limit worth the name, windowed, no vertical sync.
  static Options test_options() {
    Options o;
    o.frame_limit = 1000;
    return o;
  }

  explicit ClientRenderApp(AppState initial = AppState::Intro, Options options = test_options()) {
    if (std::getenv("DISPLAY") == nullptr) {
      error_ = "no X display (run under xvfb-run)";
      return;
    }
    app.init_state<AppState>(initial);  // the composition below keeps a state that already exists
    WindowedClient setup;
    setup.options = std::move(options);
    setup.asset_root = QUORVEL_TEST_ASSET_ROOT;
    if (auto e = add_windowed_client(app, std::move(setup))) {
      error_ = *e;
      return;
    }
    // Every frame is drawn: a test reads back what its frames sent.
    app.world().resource<engine::RenderContext>()->backend->set_frame_pacing(
        engine::FramePacing::Wait);
    app.insert_resource(engine::TimeUpdateStrategy::manual_duration(engine::Duration(1.0 / 60.0)));
    app.init_resource<TestInput>();
    app.add_systems(engine::First,
                    engine::system(test_input_gate).after(engine::window_events_system));
    started_ = true;
  }

  ~ClientRenderApp() {
    if (started_) close_windowed_client(app);
  }
  ClientRenderApp(const ClientRenderApp&) = delete;
  ClientRenderApp& operator=(const ClientRenderApp&) = delete;

  bool started() const { return started_; }
  const std::string& start_error() const { return error_; }

  engine::World& world() { return app.world(); }
  template <class T>
  T& res() {
    return *world().resource_mut<T>();
  }
  AppState state() { return world().resource<engine::State<AppState>>()->get(); }

  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) app.update();
  }
  // Runs frames until `done` holds (checked after each), for at most `limit` of wall time.
  bool frames_until(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      app.update();
      if (done()) return true;
    }
    return false;
  }
  // Runs frames until what the UI draws has not changed for `quiet` frames in a row (at least
  // `quiet` + 2 frames in all); false when it still changes after `max_frames`.
  bool settle(int quiet = 3, int max_frames = 300) {
    std::uint64_t last = 0;
    int same = 0;
    for (int i = 0; i < max_frames; ++i) {
      app.update();
      const std::uint64_t now = draw_digest(world().resource<engine::UiDrawOutput>()->draw_data());
      same = (now == last && now != 0) ? same + 1 : 0;
      last = now;
      if (same >= quiet && i >= quiet + 1) return true;
    }
    return false;
  }
  // Requests the next state and settles on it.
  bool go_to(AppState s) {
    world().resource_mut<engine::NextState<AppState>>()->set(s);
    app.update();
    return state() == s && settle();
  }

  // Draws once more and reads the window back; empty when the read failed.
  Picture capture() {
    Picture pic;
    auto* ctx = world().resource_mut<engine::RenderContext>();
    if (ctx == nullptr || !ctx->backend) return pic;
    auto pixels = ctx->backend->read_window_pixels();
    const auto* pw = world().resource<engine::PrimaryWindow>();
    if (!pixels || pw == nullptr) return pic;
    const glm::uvec2 fb = pw->window->framebuffer_size();
    if (pixels->size() != std::size_t(fb.x) * fb.y * 4) return pic;
    pic.width = int(fb.x);
    pic.height = int(fb.y);
    pic.rgba = std::move(*pixels);
    return pic;
  }

  // Saves the picture as <working dir>/render_shots/<name> (and into QUORVEL_RENDER_DUMP when set);
  // the path written, or empty when it could not be.
  std::filesystem::path save_png(const Picture& pic, const std::string& name) {
    engine::Image img;
    img.width = std::uint32_t(pic.width);
    img.height = std::uint32_t(pic.height);
    img.pixels = pic.rgba;
    const auto bytes = engine::encode_png(img);
    if (bytes.empty()) return {};
    std::filesystem::path out;
    std::vector<std::filesystem::path> dirs{std::filesystem::current_path() / "render_shots"};
    if (const char* dump = std::getenv("QUORVEL_RENDER_DUMP")) dirs.emplace_back(dump);
    for (const auto& dir : dirs) {
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      std::ofstream f(dir / name, std::ios::binary);
      f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      if (f && out.empty()) out = dir / name;
    }
    return out;
  }

  // ---- input ----
  // Where the pointer is, in window pixels; none: outside the window.
  void pointer(std::optional<glm::vec2> at) { res<TestInput>().pointer = at; }
  // A key press or release, delivered in the next frame.
  void press(engine::KeyCode code, engine::Key key,
             engine::ButtonState state = engine::ButtonState::Pressed) {
    res<TestInput>().keys.push_back(engine::KeyboardInput{code, std::move(key), state, false});
  }
  // Typed text, one key message per character (a whole UTF-8 sequence), in the next frame.
  void type(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      std::size_t n = 1;
      while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
      press(engine::KeyCode::Unidentified, engine::Key::character(std::string(text.substr(i, n))));
      i += n;
    }
  }
  // The left mouse button going down or up, in the next frame.
  void mouse_left(engine::ButtonState state) {
    res<TestInput>().buttons.push_back(engine::MouseButtonInput{engine::MouseButton::Left, state});
  }
  // Moves the pointer onto the node's centre, presses the left button in one frame and releases it
  // in the next, through the UI's own hit testing. The pointer stays there.
  void click(engine::Entity e) {
    pointer(center_of(e));
    frames();
    mouse_left(engine::ButtonState::Pressed);
    frames();
    mouse_left(engine::ButtonState::Released);
    frames();
  }

  // ---- finding what to probe ----
  // The first entity with T; a null entity (and a test failure) when there is none.
  template <class T>
  engine::Entity first_with() {
    for (engine::Entity e : world().query<engine::Entity, engine::With<T>>()) return e;
    ADD_FAILURE() << "no entity with the wanted component";
    return engine::Entity{};
  }
  // The first entity whose Text reads `text` exactly; a null entity (and a test failure) otherwise.
  engine::Entity text(std::string_view text) {
    for (auto [e, t] : world().query<engine::Entity, const engine::Text&>())
      if (t.text == text) return e;
    ADD_FAILURE() << "no text \"" << text << "\"";
    return engine::Entity{};
  }
  // The button (an entity with an interaction state) whose text child reads `label`.
  engine::Entity button(std::string_view label) { return button_labelled(world(), label); }
  // The node's box in window pixels (layout pixels at UI scale 1).
  struct Box {
    glm::vec2 min{0.0f}, max{0.0f};
    glm::vec2 center() const { return (min + max) * 0.5f; }
    glm::vec2 size() const { return max - min; }
  };
  Box box_of(engine::Entity e) {
    const auto* n = world().get<engine::ComputedNode>(e);
    if (n == nullptr) {
      ADD_FAILURE() << "entity without a laid-out node";
      return {};
    }
    return Box{n->position, n->position + n->size};
  }
  glm::vec2 center_of(engine::Entity e) { return box_of(e).center(); }

  engine::App app;

 private:
  bool started_ = false;
  std::string error_;
};

}  // namespace client::testing
