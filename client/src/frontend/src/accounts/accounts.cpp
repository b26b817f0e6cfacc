/*
 * Shows administrators the account list and turns their presses into server requests to create an
 * account or change an admin right. Entering the screen asks for the list and spawns the widgets
 * around an empty list node; the per-frame system fills that node when the revision in
 * `AdminAccounts` differs from the one it last drew. A press changes no row by itself: it sends a
 * message, and the rows follow when the shared list gets a new revision. The two text fields are
 * found through marker components, not through stored entities.
 */
#include "client/frontend/accounts/accounts.hpp"

#include <string>
#include <vector>

#include "client/frontend/widgets/compact_field.hpp"
#include "client/frontend/widgets/theme.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {
namespace {

constexpr float SCREEN_TITLE_SIZE = 48.0f;
constexpr float CAPTION_FONT = 14.0f;
constexpr float CAPTION_ALPHA = 0.6f;
constexpr float LIST_MIN_HEIGHT = 120.0f;
constexpr float LIST_GAP = 5.0f;
constexpr float LIST_MARGIN_ABOVE = 10.0f;
constexpr float ROW_WIDTH = 360.0f;
constexpr float ROW_GAP = 8.0f;
constexpr float ROW_FONT = 14.0f;
constexpr float ROW_BUTTON_FONT = 12.0f;
constexpr float ROW_BUTTON_RADIUS = 4.0f;
constexpr float EMPTY_FONT = 13.0f;
constexpr float EMPTY_ALPHA = 0.5f;

// Copies the value of the first field the query yields. With no match it returns an empty string,
// which `create_account_request` refuses just like a field left blank. It is a template because
// the name and password queries are distinct types.
template <class Q>
std::string first_value(const Q& fields) {
  auto it = fields.begin();
  return it == fields.end() ? std::string() : (*it).value;
}

void spawn_account_row(engine::ChildBuilder& parent, const quorvel::AdminAccountInfo& account) {
  engine::Node row;
  row.width = engine::Val::px(ROW_WIDTH);
  row.align_items = engine::AlignItems::Center;
  row.column_gap = engine::Val::px(ROW_GAP);
  parent.spawn(std::move(row)).with_children([&](engine::ChildBuilder& r) {
    engine::Node name;
    name.flex_grow = 1.0f;
    const theme::Srgb colour = account.is_admin ? theme::BUTTON_PRESSED : theme::TEXT;
    r.spawn(std::move(name), engine::Text{account_row_text(account), ROW_FONT, ui_colour(colour)});

    engine::Node button;
    button.padding = engine::UiRect::px(10, 10, 4, 4);
    // The toggle stores the state to ask for, not the present one: for an administrator it holds
    // false and the label reads "Revoke". Without `MenuButton` and `MenuAction` the button is
    // ignored by `button_hover_system` and `actions`, so `update_accounts` reads it through a
    // query of its own.
    r.spawn(std::move(button), engine::Interaction::None,
            AcctGrantToggle{account.name, !account.is_admin},
            engine::BorderRadius::all(ROW_BUTTON_RADIUS),
            engine::BackgroundColor{ui_colour(theme::BUTTON)})
        .with_children([&](engine::ChildBuilder& b) {
          b.spawn(engine::Node{}, engine::Text{account.is_admin ? "Revoke" : "Grant",
                                               ROW_BUTTON_FONT, ui_colour(theme::TEXT)});
        });
  });
}

void rebuild_list(engine::Commands& commands, engine::Entity root,
                  const std::vector<quorvel::AdminAccountInfo>& accounts) {
  // The old rows must go before the new column is attached at the end, or the new column would be
  // removed with them.
  commands.entity(root).despawn_descendants();
  engine::Node column;
  column.flex_direction = engine::FlexDirection::Column;
  column.row_gap = engine::Val::px(LIST_GAP);
  const engine::Entity col = commands.spawn(std::move(column)).id();
  commands.entity(col).with_children([&](engine::ChildBuilder& b) {
    if (accounts.empty()) {
      b.spawn(engine::Node{}, engine::Text{"(no accounts)", EMPTY_FONT,
                                           ui_colour(theme::TEXT.with_alpha(EMPTY_ALPHA))});
      // An empty list still gets its column, holding one dimmed line instead of rows.
      return;
    }
    for (const auto& account : accounts) spawn_account_row(b, account);
  });
  commands.entity(root).add_child(col);
}

}  // namespace

// An administrator "bob" with 2 characters gives "bob [ADMIN] (2 ch)"; anyone else gets the same
// text without the tag.
std::string account_row_text(const quorvel::AdminAccountInfo& account) {
  std::string out = account.name;
  if (account.is_admin) out += " [ADMIN]";
  out += " (" + std::to_string(account.character_count) + " ch)";
  return out;
}

std::optional<quorvel::ClientMessage> create_account_request(const std::string& name,
                                                             const std::string& password) {
  if (name.empty() || password.empty()) return std::nullopt;
  return quorvel::ClientMessage{quorvel::ClientMessage::AdminCreateAccount{name, password}};
}

void setup_accounts(engine::Commands commands, engine::ResMut<NetClient> net) {
  // The list node spawned below starts empty and is filled on a revision change, so each visit
  // asks for the list again.
  net->send(quorvel::ClientMessage::AdminListAccounts{});
  const engine::Entity root = spawn_screen_root(commands);
  commands.entity(root).with_children([](engine::ChildBuilder& b) {
    spawn_title(b, "Manage Accounts", SCREEN_TITLE_SIZE);
    b.spawn(engine::Node{}, engine::Text{"New account:", CAPTION_FONT,
                                         ui_colour(theme::TEXT.with_alpha(CAPTION_ALPHA))});
    const CompactFieldLook look;
    const engine::Entity name =
        spawn_compact_field(b, look, "account name", ACCT_FIELD_MAX_LEN, TextFieldKind::Plain);
    // Both fields come from the same helper, so these markers are what lets `update_accounts` tell
    // the name from the password.
    b.commands().entity(name).insert(AcctNameField{});
    const engine::Entity pass =
        spawn_compact_field(b, look, "password", ACCT_FIELD_MAX_LEN, TextFieldKind::Password);
    b.commands().entity(pass).insert(AcctPassField{});
    spawn_action_button(b, "Create Account", MenuAction::AdminSubmitAccount);
    engine::Node list;
    list.flex_direction = engine::FlexDirection::Column;
    list.min_height = engine::Val::px(LIST_MIN_HEIGHT);
    list.row_gap = engine::Val::px(LIST_GAP);
    list.margin.top = engine::Val::px(LIST_MARGIN_ABOVE);
    b.spawn(std::move(list), AccountListRoot{});
    spawn_action_button(b, "Back", MenuAction::Back);
    spawn_notice(b);
  });
}

void update_accounts(MenuActionQuery buttons, GrantToggleQuery toggles, AccountsEnv env,
                     engine::Commands commands, engine::ResMut<Session> session,
                     engine::ResMut<NetClient> net, engine::Res<AdminAccounts> accounts,
                     engine::ResMut<engine::NextState<AppState>> next,
                     engine::Local<std::uint64_t> last_seen) {
  // Losing the admin right while the screen is open leads back to the characters. The early return
  // also keeps this frame's presses from sending admin requests.
  if (!session.read().is_admin) {
    next->set(AppState::Characters);
    return;
  }

  // Comparing revisions spares the rows from being respawned every frame, which would also discard
  // their buttons' interaction state.
  if (accounts->rev != *last_seen) {
    *last_seen = accounts->rev;
    for (const engine::Entity root : env.list_roots)
      rebuild_list(commands, root, accounts->accounts);
  }

  for (auto [interaction, toggle] : toggles) {
    if (interaction != engine::Interaction::Pressed) continue;
    net->send(quorvel::ClientMessage::AdminSetAdmin{toggle.account_name, toggle.is_admin});
  }

  for (const MenuAction a : actions(buttons)) {
    switch (a) {
      case MenuAction::Back:
        next->set(AppState::Characters);
        break;
      case MenuAction::AdminSubmitAccount: {
        // With either text empty nothing is sent and the notice explains why.
        if (auto request =
                create_account_request(first_value(env.names), first_value(env.passwords)))
          net->send(std::move(*request));
        else
          session->notice = "Name and password required.";
        break;
      }
      // `MenuAction` is shared by all front-end screens; codes that this screen does not offer are
      // ignored.
      default:
        break;
    }
  }
}

}  // namespace client
