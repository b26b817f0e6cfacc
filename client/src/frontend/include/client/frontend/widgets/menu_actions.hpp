#pragma once
// The pressed-button list that every screen's per-frame system starts from.

#include <vector>

#include "client/frontend/widgets/menu_action.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/stacking.hpp"

namespace client {

// Buttons whose interaction changed since the calling system last ran.
using MenuActionQuery = engine::Query<const engine::Interaction&, const MenuAction&,
                                      engine::Changed<engine::Interaction>>;

// The actions of the buttons that became pressed since the calling system last ran: a button
// yields its action once, on the press; holding it or releasing it yields nothing.
std::vector<MenuAction> actions(const MenuActionQuery& buttons);

}  // namespace client
