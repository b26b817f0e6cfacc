#pragma once
// Deferred commands. A system queues them; the executor applies each system's queue in order at
// the end of the schedule, or earlier at a sync point before a system explicitly ordered after it.
// Spawned ids are reserved at once, so they can be stored and used as parents right away.

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ecs/world.hpp"

namespace engine {

// Type-erased commands in reusable memory blocks (no allocation per command in steady state).
class CommandQueue {
 public:
  CommandQueue() = default;
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;
  CommandQueue(CommandQueue&&) noexcept = default;
  CommandQueue& operator=(CommandQueue&&) noexcept = default;
  ~CommandQueue() { clear(); }

  template <class F>
  void push(F&& f) {
    using Fn = std::decay_t<F>;
    void* p = allocate(sizeof(Fn), alignof(Fn));
    new (p) Fn(std::forward<F>(f));
    cmds_.push_back(Cmd{&apply_fn<Fn>, &destroy_fn<Fn>, p});
  }

  bool empty() const { return cmds_.empty(); }
  std::size_t size() const { return cmds_.size(); }

  // Runs every command in order, then empties the queue.
  void apply(World& w);
  void clear();

 private:
  struct Cmd {
    void (*apply)(void*, World&);
    void (*destroy)(void*);
    void* obj;
  };
  template <class Fn>
  static void apply_fn(void* p, World& w) {
    (*static_cast<Fn*>(p))(w);
  }
  template <class Fn>
  static void destroy_fn(void* p) {
    static_cast<Fn*>(p)->~Fn();
  }
  void* allocate(std::size_t size, std::size_t align);

  static constexpr std::size_t kBlock = 16 * 1024;
  struct Block {
    std::unique_ptr<std::byte[]> mem;
    std::size_t size;
  };
  std::vector<Cmd> cmds_;
  std::vector<Block> blocks_;
  std::vector<std::unique_ptr<std::byte[]>> large_;
  std::size_t block_ = 0;
  std::size_t used_ = 0;
};

class Commands;

class EntityCommands {
 public:
  EntityCommands(World* w, CommandQueue* q, Entity e) : world_(w), queue_(q), entity_(e) {}
  Entity id() const { return entity_; }

  // Inserts (or replaces) components; ignored when the entity is dead by then.
  template <class... C>
  EntityCommands& insert(C&&... components) {
    queue_->push([e = entity_, ... cs = std::forward<C>(components)](World& w) mutable {
      w.insert(e, std::move(cs)...);
    });
    return *this;
  }
  template <class... C>
  EntityCommands& remove() {
    queue_->push([e = entity_](World& w) { (w.remove<C>(e), ...); });
    return *this;
  }
  // Despawns the entity with all its descendants; dead ids are ignored.
  EntityCommands& despawn() {
    queue_->push([e = entity_](World& w) { w.despawn(e); });
    return *this;
  }
  EntityCommands& despawn_descendants() {
    queue_->push([e = entity_](World& w) { w.despawn_descendants(e); });
    return *this;
  }
  EntityCommands& set_parent(Entity parent) {
    queue_->push([e = entity_, parent](World& w) { w.set_parent(e, parent); });
    return *this;
  }
  EntityCommands& remove_parent() {
    queue_->push([e = entity_](World& w) { w.remove_parent(e); });
    return *this;
  }
  EntityCommands& add_child(Entity child) {
    queue_->push([e = entity_, child](World& w) { w.set_parent(child, e); });
    return *this;
  }
  EntityCommands& insert_child(std::size_t index, Entity child) {
    queue_->push([e = entity_, index, child](World& w) { w.insert_child(e, index, child); });
    return *this;
  }
  // Calls f(ChildBuilder&); entities spawned through the builder become children in call order.
  template <class F>
  EntityCommands& with_children(F&& f);

  Commands commands() const;

 private:
  World* world_;
  CommandQueue* queue_;
  Entity entity_;
};

class ChildBuilder {
 public:
  ChildBuilder(World* w, CommandQueue* q, Entity parent) : world_(w), queue_(q), parent_(parent) {}
  template <class... C>
  EntityCommands spawn(C&&... components);
  Entity parent_entity() const { return parent_; }
  Commands commands() const;

 private:
  World* world_;
  CommandQueue* queue_;
  Entity parent_;
};

class Commands {
 public:
  Commands(World& w, CommandQueue& q) : world_(&w), queue_(&q) {}

  template <class... C>
  EntityCommands spawn(C&&... components) {
    Entity e = world_->spawn();
    EntityCommands ec(world_, queue_, e);
    if constexpr (sizeof...(C) > 0) ec.insert(std::forward<C>(components)...);
    return ec;
  }
  // Commands for an existing entity; if it is dead when they are applied they do nothing.
  EntityCommands entity(Entity e) { return EntityCommands(world_, queue_, e); }

  template <class T>
  void insert_resource(T value) {
    queue_->push([v = std::move(value)](World& w) mutable { w.insert_resource(std::move(v)); });
  }
  template <class T>
  void init_resource() {
    queue_->push([](World& w) { w.init_resource<T>(); });
  }
  template <class T>
  void remove_resource() {
    queue_->push([](World& w) { w.remove_resource<T>(); });
  }
  // A custom command: f(World&) runs when the queue is applied.
  template <class F>
  void add(F&& f) {
    queue_->push(std::forward<F>(f));
  }

  // Read access to the world for checks such as whether an entity is still alive.
  const World& world() const { return *world_; }

 private:
  World* world_;
  CommandQueue* queue_;
};

template <class... C>
EntityCommands ChildBuilder::spawn(C&&... components) {
  Commands c(*world_, *queue_);
  EntityCommands ec = c.spawn(std::forward<C>(components)...);
  ec.set_parent(parent_);
  return ec;
}

inline Commands ChildBuilder::commands() const {
  return Commands(*world_, *queue_);
}
inline Commands EntityCommands::commands() const {
  return Commands(*world_, *queue_);
}

template <class F>
EntityCommands& EntityCommands::with_children(F&& f) {
  ChildBuilder b(world_, queue_, entity_);
  std::forward<F>(f)(b);
  return *this;
}

}  // namespace engine
