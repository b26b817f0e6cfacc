/*
 * Sets up the world and its schedules, builds plug-ins as they are added, and runs frames until an
 * exit message is found. Schedules live in the world as a resource, so adding systems and running
 * a frame both go through it.
 */
#include "engine/app/app.hpp"

#include <algorithm>

#include "engine/log/log.hpp"

namespace engine {

namespace {
void update_messages(World& w) {
  auto* reg = w.resource<MessageRegistry>();
  if (!reg) return;
  for (auto& e : reg->entries) e.update(w);
}

int default_runner(App& app) {
  while (true) {
    app.update();
    if (auto e = app.should_exit()) return e->code;
  }
}
}  // namespace

App::App() : world_(std::make_unique<World>()) {
  frame_order_ = {First, PreUpdate, StateTransition, Update, PostUpdate, Last};
  // Both resources must come first: schedule() looks up Schedules, and add_message() appends to
  // MessageRegistry.
  world_->init_resource<Schedules>();
  world_->init_resource<MessageRegistry>();
  schedule(Startup);
  for (auto& l : frame_order_) schedule(l);
  add_systems(First, system(&update_messages).named("update_messages"));
  add_message<AppExit>();
  runner_ = default_runner;
}

App::~App() {
  // Systems hold state that may refer to resources; drop schedules before the world.
  world_->remove_resource<Schedules>();
}

Schedule& App::schedule(const ScheduleLabel& label) {
  return world_->resource_mut<Schedules>()->entry(label);
}

App& App::insert_schedule_after(const ScheduleLabel& existing, const ScheduleLabel& added) {
  schedule(added);
  if (std::find(frame_order_.begin(), frame_order_.end(), added) != frame_order_.end())
    return *this;
  auto it = std::find(frame_order_.begin(), frame_order_.end(), existing);
  // An unknown `existing` puts the new label at the end of the frame.
  frame_order_.insert(it == frame_order_.end() ? it : it + 1, added);
  return *this;
}

App& App::add_plugin_ptr(std::type_index type, std::shared_ptr<Plugin> plugin) {
  if (plugin->is_unique() &&
      std::find(plugin_types_.begin(), plugin_types_.end(), type) != plugin_types_.end()) {
    log::warn("plug-in {} added twice; the second is ignored", type.name());
    return *this;
  }
  // Recorded before build, so a unique plug-in that adds its own type again while building is
  // ignored instead of recursing.
  plugin_types_.push_back(type);
  plugins_.push_back(plugin);
  plugin->build(*this);
  return *this;
}

// Functions are not recorded, so adding one twice runs it twice.
App& App::add_plugin(void (*fn)(App&)) {
  fn(*this);
  return *this;
}

App& App::add_plugins(PluginGroup group) {
  for (auto& e : group.entries_)
    if (e.enabled) add_plugin_ptr(e.type, e.plugin);
  return *this;
}

void App::update() {
  if (!started_) {
    started_ = true;
    world_->run_schedule(Startup);
  }
  // By index: a system may insert a schedule into the order while the frame runs.
  for (std::size_t i = 0; i < frame_order_.size(); ++i) {
    // Copied, since an insertion during the run may reallocate the vector.
    const ScheduleLabel label = frame_order_[i];
    world_->run_schedule(label);
  }
  ++frames_;
}

std::optional<AppExit> App::should_exit() {
  auto* m = world_->resource<Messages<AppExit>>();
  if (!m) return std::nullopt;
  MessageRange<AppExit> range(m, exit_cursor_);
  exit_cursor_ = m->next_id();
  for (const auto& e : range) {
    // The first exit stays unless it was a success and an error follows: success, error 2, error 3
    // gives error 2. Later calls return the kept exit even without new messages.
    if (!exit_ || (exit_->is_success() && !e.is_success())) exit_ = e;
  }
  return exit_;
}

int App::run() {
  return runner_(*this);
}

}  // namespace engine
