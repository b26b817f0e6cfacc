#pragma once
// A headless app with the display plug-in and the world resources it reads; interaction states,
// keys and the pointer are set by hand.

#include <gtest/gtest.h>

#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/hud/components.hpp"
#include "client/hud/hud_plugin.hpp"
#include "client/world/actors.hpp"
#include "client/world/camera.hpp"
#include "client/world/movement.hpp"
#include "client/world/picking.hpp"
#include "client/world/placing_deed.hpp"
#include "engine/app/app.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/components.hpp"
#include "support/hud_world.hpp"

namespace client::testing {

class HudApp {
 public:
  explicit HudApp(AppState initial = AppState::Characters) {
    app.add_plugin(engine::InputPlugin{});
    app.init_state<AppState>(initial);
    init_hud_world(app);
  }
  void add_hud() { app.add_plugin(HudPlugin{}); }

  engine::World& world() { return app.world(); }
  template <class T>
  T& res() {
    return *world().resource_mut<T>();
  }
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) app.update();
  }
  void go(AppState s) {
    res<engine::NextState<AppState>>().set(s);
    frame();
  }

  template <class... F>
  std::size_t count() {
    return world().query<engine::Entity, engine::With<F>...>().count();
  }
  template <class T>
  engine::Entity first_with() {
    for (engine::Entity e : world().query<engine::Entity, engine::With<T>>()) return e;
    return engine::Entity{};
  }
  void set_interaction(engine::Entity e, engine::Interaction i) {
    *world().get_mut<engine::Interaction>(e) = i;
  }
  // A press in one frame, the pointer resting on the button (hovered) in the next.
  void press(engine::Entity e) {
    set_interaction(e, engine::Interaction::Pressed);
    frame();
    if (world().alive(e)) set_interaction(e, engine::Interaction::Hovered);
    frame();
  }
  // The first entity whose C satisfies `pred`; a null entity (and a test failure) when none does.
  template <class C, class Pred>
  engine::Entity find(Pred pred) {
    for (auto [e, c] : world().query<engine::Entity, const C&>())
      if (pred(c)) return e;
    ADD_FAILURE() << "no node with the wanted component";
    return engine::Entity{};
  }
  void key(engine::KeyCode code, engine::ButtonState s = engine::ButtonState::Pressed) {
    app.write_message(engine::KeyboardInput{code, engine::Key::character(""), s, false});
  }
  // A key goes down in one frame and up in the next.
  void tap(engine::KeyCode code) {
    key(code);
    frame();
    key(code, engine::ButtonState::Released);
    frame();
  }
  void mouse(engine::ButtonState s) {
    app.write_message(engine::MouseButtonInput{engine::MouseButton::Left, s});
  }
  void cursor(float x, float y) { res<engine::CursorPosition>().position = glm::vec2(x, y); }

  // Puts the local player's actor at (x, z) on the ground.
  void place_player(float x, float z) {
    Session& s = res<Session>();
    if (s.account.empty()) {
      s.account = "Acc";
      s.character = "Hero";
    }
    for (auto [id, t] : world().query<const EntityId&, RenderTarget&>())
      if (id.is<EntityId::Player>()) {
        t->pos = glm::vec3(x, 0.0f, z);
        return;
      }
    world().spawn(EntityId{EntityId::Player{s.char_key()}}, RenderTarget{glm::vec3(x, 0.0f, z)});
  }

  engine::App app;
};

}  // namespace client::testing
