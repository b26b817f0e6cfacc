#pragma once
// A headless app with the screens plug-in: interaction states, keys and clicks are set by hand,
// and a network client can be connected to a scripted loopback peer that records requests.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/display_state.hpp"
#include "client/core/net.hpp"
#include "client/core/options.hpp"
#include "client/core/state.hpp"
#include "client/frontend/screens_plugin.hpp"
#include "client/frontend/widgets/widgets.hpp"
#include "engine/app/app.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/stacking.hpp"
#include "support/net_recorder.hpp"
#include "support/temp_dir.hpp"
#include "support/ui_lookup.hpp"

namespace client::testing {

class ScreensApp {
 public:
  explicit ScreensApp(AppState initial = AppState::Intro, Options options = {}) {
    app.add_plugin(engine::InputPlugin{});
    app.init_state<AppState>(initial);
    app.init_resource<NetClient>()
        .init_resource<Session>()
        .init_resource<SettingsReturn>()
        .init_resource<TextFocus>();
    app.insert_resource(std::move(options));
    app.add_plugin(ScreensPlugin{});
  }

  engine::World& world() { return app.world(); }
  template <class T>
  T& res() {
    return *world().resource_mut<T>();
  }
  AppState state() { return world().resource<engine::State<AppState>>()->get(); }
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) app.update();
  }

  // The first entity with T.
  template <class T>
  engine::Entity first_with() {
    for (engine::Entity e : world().query<engine::Entity, engine::With<T>>()) return e;
    return engine::Entity{};
  }
  template <class T>
  std::size_t count_with() {
    return world().query<engine::Entity, engine::With<T>>().count();
  }

  // The button (an entity with an interaction state) whose text child reads `label`.
  engine::Entity button(std::string_view label) { return button_labelled(world(), label); }

  void set_interaction(engine::Entity e, engine::Interaction i) {
    *world().get_mut<engine::Interaction>(e) = i;
  }
  // Press in one frame, release (pointer still on it) in the next. A press that changes the screen
  // or rebuilds a page despawns the button, which then has nothing left to release.
  void click(engine::Entity e) {
    set_interaction(e, engine::Interaction::Pressed);
    frame();
    if (auto* i = world().get_mut<engine::Interaction>(e)) *i = engine::Interaction::Hovered;
    frame();
  }
  void click(std::string_view label) { click(button(label)); }

  void type(std::string text) {
    app.write_message(engine::KeyboardInput{engine::KeyCode::Unidentified,
                                            engine::Key::character(std::move(text)),
                                            engine::ButtonState::Pressed, false});
  }
  void key(engine::KeyCode code, engine::NamedKey named,
           engine::ButtonState s = engine::ButtonState::Pressed) {
    app.write_message(engine::KeyboardInput{code, engine::Key::named_key(named), s, false});
  }
  // A tap of a key over two frames (down, then up).
  void tap(engine::KeyCode code, engine::NamedKey named) {
    key(code, named);
    frame();
    key(code, named, engine::ButtonState::Released);
    frame();
  }
  void left_mouse(engine::ButtonState s) {
    app.write_message(engine::MouseButtonInput{engine::MouseButton::Left, s});
  }

  // Focuses a field by pressing it, then types each character as its own key message.
  void type_into(engine::Entity field, std::string_view text) {
    click(field);
    // One key message per character (a whole UTF-8 sequence).
    for (std::size_t i = 0; i < text.size();) {
      std::size_t n = 1;
      while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
      type(std::string(text.substr(i, n)));
      i += n;
    }
    frame();
  }

  const TextField& field(engine::Entity e) { return *world().get<TextField>(e); }
  std::string label_of(engine::Entity field) {
    for (engine::Entity c : *world().get<engine::Children>(field))
      if (world().has<TextFieldLabel>(c)) return world().get<engine::Text>(c)->text;
    return "<no label>";
  }

  engine::App app;
};

// The texts of every node below `root`, depth first, in child order.
inline std::vector<std::string> texts_under(ScreensApp& s, engine::Entity root) {
  std::vector<std::string> out;
  const auto* children = s.world().get<engine::Children>(root);
  if (!children) return out;
  for (engine::Entity c : *children) {
    if (const auto* t = s.world().get<engine::Text>(c)) out.push_back(t->text);
    for (auto& t : texts_under(s, c)) out.push_back(t);
  }
  return out;
}

// Connects the app's network client to a loopback peer and records every request it sends.
class RecordingPeer : public NetRecorder {
 public:
  explicit RecordingPeer(ScreensApp& s) : app_(s) {}

  void connect() { attach(app_.res<NetClient>()); }

 private:
  ScreensApp& app_;
};

}  // namespace client::testing
