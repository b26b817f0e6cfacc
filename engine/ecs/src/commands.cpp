#include "engine/ecs/commands.hpp"

namespace engine {

void* CommandQueue::allocate(std::size_t size, std::size_t align) {
  if (size + align > kBlock) {
    // Rare big command: its own allocation, freed when the queue is cleared.
    large_.push_back(std::make_unique<std::byte[]>(size + align));
    void* p = large_.back().get();
    std::size_t space = size + align;
    return std::align(align, size, p, space);
  }
  while (true) {
    if (block_ == blocks_.size())
      blocks_.push_back(Block{std::make_unique<std::byte[]>(kBlock), kBlock});
    void* p = blocks_[block_].mem.get() + used_;
    std::size_t space = kBlock - used_;
    if (std::align(align, size, p, space)) {
      used_ =
          static_cast<std::size_t>(static_cast<std::byte*>(p) - blocks_[block_].mem.get()) + size;
      return p;
    }
    ++block_;
    used_ = 0;
  }
}

void CommandQueue::apply(World& w) {
  // A command may not queue into this same queue (it only sees the World), so the list is stable.
  for (std::size_t i = 0; i < cmds_.size(); ++i) {
    cmds_[i].apply(cmds_[i].obj, w);
    cmds_[i].destroy(cmds_[i].obj);
    cmds_[i].obj = nullptr;
  }
  cmds_.clear();
  clear();
}

void CommandQueue::clear() {
  for (auto& c : cmds_)
    if (c.obj) c.destroy(c.obj);
  cmds_.clear();
  large_.clear();
  block_ = 0;
  used_ = 0;
}

}  // namespace engine
