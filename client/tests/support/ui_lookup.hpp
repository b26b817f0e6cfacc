#pragma once
// Finding display nodes by what they show, for fixtures that probe a client's UI.

#include <string_view>

#include <gtest/gtest.h>

#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/world.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/stacking.hpp"

namespace client::testing {

// The button (an entity with an interaction state) whose text child reads `label`; a null entity
// (and a test failure) when there is none.
inline engine::Entity button_labelled(engine::World& w, std::string_view label) {
  for (auto [e, children] :
       w.query<engine::Entity, const engine::Children&, engine::With<engine::Interaction>>())
    for (engine::Entity c : children) {
      const auto* t = w.get<engine::Text>(c);
      if (t && t->text == label) return e;
    }
  ADD_FAILURE() << "no button " << label;
  return engine::Entity{};
}

}  // namespace client::testing
