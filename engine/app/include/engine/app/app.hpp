#pragma once
// The application: a world, its schedules, plug-ins and the frame loop.
//
//   App app;
//   app.add_plugins(MinimalPlugins()).init_state<AppState>().add_plugin(ScreensPlugin{});
//   app.add_systems(Update, chain(net_poll_system, dispatch_net));
//   app.update();   // one frame: Startup (first time only), First, PreUpdate, StateTransition,
//                   // Update, PostUpdate, Last
//   return app.run();  // until an AppExit message

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/ecs/ecs.hpp"

namespace engine {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual void build(App& app) = 0;
  // A unique plug-in added twice is built once; the second add is ignored with a warning.
  virtual bool is_unique() const { return true; }
};

// An ordered set of plug-ins whose members can be replaced or left out before it is added.
class PluginGroup {
 public:
  template <class P>
  PluginGroup& add(P plugin) {
    entries_.push_back(
        Entry{std::type_index(typeid(P)), std::make_shared<P>(std::move(plugin)), true});
    return *this;
  }
  // Replaces the member of type P (keeping its position), or appends it.
  template <class P>
  PluginGroup& set(P plugin) {
    for (auto& e : entries_)
      if (e.type == std::type_index(typeid(P))) {
        e.plugin = std::make_shared<P>(std::move(plugin));
        e.enabled = true;
        return *this;
      }
    return add(std::move(plugin));
  }
  template <class P>
  PluginGroup& disable() {
    for (auto& e : entries_)
      if (e.type == std::type_index(typeid(P))) e.enabled = false;
    return *this;
  }
  template <class P>
  bool contains() const {
    for (auto& e : entries_)
      if (e.type == std::type_index(typeid(P)) && e.enabled) return true;
    return false;
  }

 private:
  friend class App;
  struct Entry {
    std::type_index type;
    std::shared_ptr<Plugin> plugin;
    bool enabled;
  };
  std::vector<Entry> entries_;
};

// Messages of every registered type are advanced by one system in First.
struct MessageRegistry {
  struct Entry {
    std::uint32_t type;
    void (*update)(World&);
  };
  std::vector<Entry> entries;
};

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  World& world() { return *world_; }
  const World& world() const { return *world_; }

  // ---- plug-ins ----
  template <class P>
  requires std::is_base_of_v<Plugin, std::decay_t<P>> App& add_plugin(P&& plugin) {
    using T = std::decay_t<P>;
    return add_plugin_ptr(std::type_index(typeid(T)), std::make_shared<T>(std::forward<P>(plugin)));
  }
  // A plug-in can also be a plain function taking App&.
  App& add_plugin(void (*fn)(App&));
  App& add_plugins(PluginGroup group);
  template <class P>
  bool is_plugin_added() const {
    for (auto& t : plugin_types_)
      if (t == std::type_index(typeid(P))) return true;
    return false;
  }

  // ---- systems ----
  template <class C>
  App& add_systems(const ScheduleLabel& label, C&& configs) {
    schedule(label).add_configs(into_configs(std::forward<C>(configs)));
    return *this;
  }
  App& configure_sets(const ScheduleLabel& label, SetConfigs configs) {
    schedule(label).configure_sets(std::move(configs));
    return *this;
  }
  Schedule& schedule(const ScheduleLabel& label);
  // The per-frame schedules in order; a plug-in may insert its own after an existing one.
  const std::vector<ScheduleLabel>& frame_schedules() const { return frame_order_; }
  App& insert_schedule_after(const ScheduleLabel& existing, const ScheduleLabel& added);

  // ---- resources and messages ----
  template <class T>
  App& init_resource() {
    world_->init_resource<T>();
    return *this;
  }
  template <class T>
  App& insert_resource(T value) {
    world_->insert_resource(std::move(value));
    return *this;
  }
  template <class T>
  App& add_message() {
    if (!world_->contains_resource<Messages<T>>()) {
      world_->init_resource<Messages<T>>();
      world_->resource_mut<MessageRegistry>()->entries.push_back(
          {type_index<T>(), [](World& w) {
             if (auto* s = w.resource_slot<Messages<T>>()) s->value.update();
           }});
    }
    return *this;
  }
  // Writes a message from outside any system (tests, the window's event pump).
  template <class T>
  void write_message(T m) {
    add_message<T>();
    world_->resource_slot<Messages<T>>()->value.write(std::move(m));
  }

  // ---- states ----
  template <class S>
  App& init_state(S initial = S{}) {
    if (world_->contains_resource<State<S>>()) return *this;
    world_->insert_resource(State<S>{initial});
    world_->init_resource<NextState<S>>();
    world_->init_resource<detail::StateEntered<S>>();
    add_systems(StateTransition,
                system(&apply_state_transition<S>).named("apply_state_transition"));
    return *this;
  }
  template <class S>
  App& insert_state(S value) {
    return init_state<S>(value);
  }

  // ---- running ----
  // Runs one frame (and Startup before the first one).
  void update();
  // The exit requested by an AppExit message, if any (an error code wins over success).
  std::optional<AppExit> should_exit();
  // Runs the runner (by default: update until an AppExit) and returns the exit code.
  int run();
  App& set_runner(std::function<int(App&)> runner) {
    runner_ = std::move(runner);
    return *this;
  }
  std::uint64_t frame_count() const { return frames_; }

 private:
  App& add_plugin_ptr(std::type_index type, std::shared_ptr<Plugin> plugin);

  std::unique_ptr<World> world_;
  std::vector<ScheduleLabel> frame_order_;
  std::vector<std::type_index> plugin_types_;
  std::vector<std::shared_ptr<Plugin>> plugins_;
  std::function<int(App&)> runner_;
  bool started_ = false;
  std::uint64_t frames_ = 0;
  std::uint64_t exit_cursor_ = 0;
  std::optional<AppExit> exit_;
};

}  // namespace engine
