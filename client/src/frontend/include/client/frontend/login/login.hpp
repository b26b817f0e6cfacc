/*
 * Sets up the login form from the session and options, both read-only there, then runs it: the
 * update system reads the two text fields, menu buttons and keys, and can write the connection,
 * session, options and next `AppState`.
 */
#pragma once
// The login screen: account name, password, remember-name toggle, log-in and account creation.

#include "client/core/net.hpp"
#include "client/core/options.hpp"
#include "client/core/state.hpp"
#include "client/core/text_field.hpp"
#include "client/frontend/widgets/menu_actions.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/style.hpp"

namespace client {

struct AccountField {};
struct PasswordField {};
struct RememberDot {};
struct CreateAccountButton {};

inline constexpr std::size_t ACCOUNT_MAX_LEN = 24;
inline constexpr std::size_t PASSWORD_MAX_LEN = 32;

void setup_login(engine::Commands commands, engine::Res<Session> session,
                 engine::Res<Options> options);

// `Without<AccountField>` keeps the two field queries disjoint: an entity with both markers would
// match only `account`.
void update_login(
    MenuActionQuery buttons, engine::Query<const TextField&, engine::With<AccountField>> account,
    engine::Query<const TextField&, engine::With<PasswordField>, engine::Without<AccountField>>
        password,
    engine::ResMut<NetClient> net, engine::ResMut<Session> session, engine::ResMut<Options> options,
    engine::ResMut<engine::NextState<AppState>> next,
    engine::Res<engine::ButtonInput<engine::KeyCode>> keys);

// Options are read-only here, so this system can only mirror the setting into the dot's node, not
// change it.
void update_remember_dot(engine::Res<Options> options,
                         engine::Query<engine::Node&, engine::With<RememberDot>> dots);

void update_create_button(engine::Res<Session> session,
                          engine::Query<engine::Node&, engine::With<CreateAccountButton>> buttons);

}  // namespace client
