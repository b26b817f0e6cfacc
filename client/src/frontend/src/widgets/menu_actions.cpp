/*
 * Collects the actions of the buttons that are pressed, in query order; with none pressed the list
 * is empty.
 */
#include "client/frontend/widgets/menu_actions.hpp"

namespace client {

std::vector<MenuAction> actions(const MenuActionQuery& buttons) {
  std::vector<MenuAction> out;
  for (auto [interaction, action] : buttons)
    if (interaction == engine::Interaction::Pressed) out.push_back(action);
  return out;
}

}  // namespace client
