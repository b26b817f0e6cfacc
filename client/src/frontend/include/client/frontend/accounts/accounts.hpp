#pragma once
// The administrators' accounts screen: the server's account list with grant and revoke buttons,
// and a form that creates accounts.

#include <cstdint>
#include <optional>
#include <string>

#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/core/text_field.hpp"
#include "client/frontend/widgets/menu_actions.hpp"
#include "engine/ecs/ecs.hpp"
#include "quorvel/records.hpp"

namespace client {

struct AccountListRoot {};
struct AcctNameField {};
struct AcctPassField {};

// A row's button: the account and the administrator flag that a press asks for.
struct AcctGrantToggle {
  std::string account_name;
  bool is_admin = false;
};

inline constexpr std::size_t ACCT_FIELD_MAX_LEN = 32;

// "alpha [ADMIN] (2 ch)", "beta (0 ch)".
std::string account_row_text(const quorvel::AdminAccountInfo& account);

// The request for the form's two values, or none when either is empty.
std::optional<quorvel::ClientMessage> create_account_request(const std::string& name,
                                                             const std::string& password);

void setup_accounts(engine::Commands commands, engine::ResMut<NetClient> net);

using AcctNameQuery = engine::Query<const TextField&, engine::With<AcctNameField>>;
using AcctPassQuery =
    engine::Query<const TextField&, engine::With<AcctPassField>, engine::Without<AcctNameField>>;
using GrantToggleQuery = engine::Query<const engine::Interaction&, const AcctGrantToggle&,
                                       engine::Changed<engine::Interaction>>;

// The form fields and the list root, bundled.
struct AccountsEnv {
  using SystemParams =
      engine::ParamList<AcctNameQuery, AcctPassQuery,
                        engine::Query<engine::Entity, engine::With<AccountListRoot>>>;
  AcctNameQuery names;
  AcctPassQuery passwords;
  engine::Query<engine::Entity, engine::With<AccountListRoot>> list_roots;
};

void update_accounts(MenuActionQuery buttons, GrantToggleQuery toggles, AccountsEnv env,
                     engine::Commands commands, engine::ResMut<Session> session,
                     engine::ResMut<NetClient> net, engine::Res<AdminAccounts> accounts,
                     engine::ResMut<engine::NextState<AppState>> next,
                     engine::Local<std::uint64_t> last_seen);

}  // namespace client
