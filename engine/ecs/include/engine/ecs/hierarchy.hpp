#pragma once
// Parent link, ordered children and names. The hierarchy is kept consistent by World and by
// Commands (set_parent, add_child, with_children, despawn); don't insert these by hand.

#include <string>
#include <string_view>
#include <vector>

#include "engine/ecs/entity.hpp"

namespace engine {

struct Parent {
  Entity value;
  Entity get() const { return value; }
  bool operator==(const Parent&) const = default;
};

struct Children {
  std::vector<Entity> list;
  auto begin() const { return list.begin(); }
  auto end() const { return list.end(); }
  std::size_t size() const { return list.size(); }
  bool empty() const { return list.empty(); }
  Entity operator[](std::size_t i) const { return list[i]; }
  bool operator==(const Children&) const = default;
};

struct Name {
  std::string value;
  Name() = default;
  Name(std::string v) : value(std::move(v)) {}
  Name(const char* v) : value(v) {}
  const std::string& str() const { return value; }
  bool operator==(const Name&) const = default;
  bool operator==(std::string_view s) const { return value == s; }
};

}  // namespace engine
