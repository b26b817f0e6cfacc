/*
 * Builds the login form and sends its contents to the server as a login or a new account request.
 * setup_login spawns the fields with tag types, by which update_login finds them again each frame.
 * Options holds the remembered name and its toggle, and is saved whenever either is changed here;
 * Session receives the account name before a request goes out. Two small systems keep the toggle's
 * dot and the "Create Account" button in step with those resources. Leaving the form after a
 * successful login is not decided here.
 */
#include "client/frontend/login/login.hpp"

#include <string>

#include "client/frontend/widgets/theme.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {
namespace {

constexpr float SCREEN_TITLE_SIZE = 48.0f;
constexpr float SERVER_LINE_SIZE = 14.0f;
constexpr float SERVER_LINE_ALPHA = 0.6f;
constexpr float REMEMBER_GAP = 10.0f;
constexpr float REMEMBER_PADDING = 4.0f;
constexpr float REMEMBER_RADIUS = 4.0f;
constexpr float REMEMBER_BOX = 20.0f;
constexpr float REMEMBER_BOX_BORDER = 2.0f;
constexpr float REMEMBER_DOT = 10.0f;
constexpr float REMEMBER_TEXT_SIZE = 16.0f;
constexpr float REMEMBER_TEXT_ALPHA = 0.8f;

// None takes the node out of the layout altogether, so a hidden button leaves no gap.
engine::Display display_for(bool shown) {
  return shown ? engine::Display::Flex : engine::Display::None;
}

// Returns a copy of the first match's text, or an empty string if the query matches nothing, so
// callers need no check of their own.
template <class Q>
std::string first_value(const Q& fields) {
  auto it = fields.begin();
  return it == fields.end() ? std::string() : (*it).value;
}

// The row itself is the button: it carries the Interaction and the ToggleRemember action, so a
// click on the text counts as well as one on the box.
void spawn_remember_row(engine::ChildBuilder& parent, bool remember) {
  engine::Node row;
  row.align_items = engine::AlignItems::Center;
  row.column_gap = engine::Val::px(REMEMBER_GAP);
  row.padding = engine::UiRect::all(engine::Val::px(REMEMBER_PADDING));
  auto r = parent.spawn(std::move(row), engine::Interaction::None, MenuButton{},
                        MenuAction::ToggleRemember, engine::BorderRadius::all(REMEMBER_RADIUS),
                        engine::BackgroundColor{TRANSPARENT});
  r.with_children([remember](engine::ChildBuilder& b) {
    engine::Node box;
    box.width = engine::Val::px(REMEMBER_BOX);
    box.height = engine::Val::px(REMEMBER_BOX);
    box.border = engine::UiRect::all(engine::Val::px(REMEMBER_BOX_BORDER));
    box.justify_content = engine::JustifyContent::Center;
    box.align_items = engine::AlignItems::Center;
    b.spawn(std::move(box), engine::BackgroundColor{ui_colour(theme::FIELD_BG)},
            engine::NodeBorderColor{ui_colour(theme::FRAME_BORDER)})
        .with_children([remember](engine::ChildBuilder& inner) {
          engine::Node dot;
          dot.width = engine::Val::px(REMEMBER_DOT);
          dot.height = engine::Val::px(REMEMBER_DOT);
          // The dot is spawned even when the toggle is off and is merely hidden, which lets
          // update_remember_dot show it later without building anything.
          dot.display = display_for(remember);
          inner.spawn(std::move(dot), RememberDot{},
                      engine::BackgroundColor{ui_colour(theme::TEXT)});
        });
    b.spawn(engine::Node{}, engine::Text{"Remember Name", REMEMBER_TEXT_SIZE,
                                         ui_colour(theme::TEXT.with_alpha(REMEMBER_TEXT_ALPHA))});
  });
}

// Remembers the name in the options file when the toggle is on.
void remember_name(Options& options, const std::string& name) {
  options.saved_name = name;
  options.save();
}

}  // namespace

void setup_login(engine::Commands commands, engine::Res<Session> session,
                 engine::Res<Options> options) {
  const engine::Entity root = spawn_screen_root(commands);
  const bool remember = options->remember_name;
  const std::string saved = options->saved_name;
  const std::string server_line = "Server: " + session->server_addr;
  commands.entity(root).with_children([&](engine::ChildBuilder& b) {
    spawn_title(b, "Login", SCREEN_TITLE_SIZE);
    b.spawn(engine::Node{}, engine::Text{server_line, SERVER_LINE_SIZE,
                                         ui_colour(theme::TEXT.with_alpha(SERVER_LINE_ALPHA))});
    const engine::Entity account =
        spawn_text_field(b, "account name", ACCOUNT_MAX_LEN, TextFieldKind::Plain);
    auto account_cmds = b.commands().entity(account);
    account_cmds.insert(AccountField{});
    // Both conditions count: the toggle may be on before any name has been stored, and then the
    // field keeps its placeholder.
    if (remember && !saved.empty()) {
      // This component takes the place of the one spawn_text_field made, so the placeholder,
      // length limit and kind have to be set again along with the value.
      TextField filled;
      filled.value = saved;
      filled.placeholder = "account name";
      filled.max_len = ACCOUNT_MAX_LEN;
      filled.kind = TextFieldKind::Plain;
      account_cmds.insert(std::move(filled));
    }
    spawn_remember_row(b, remember);
    const engine::Entity pw =
        spawn_text_field(b, "password", PASSWORD_MAX_LEN, TextFieldKind::Password);
    b.commands().entity(pw).insert(PasswordField{});
    spawn_action_button(b, "Login", MenuAction::SubmitLogin);
    const engine::Entity create =
        spawn_action_button(b, "Create Account", MenuAction::SubmitNewAccount);
    // The tag lets update_create_button hide the button while the server does not accept new
    // accounts.
    b.commands().entity(create).insert(CreateAccountButton{});
    spawn_action_button(b, "Back", MenuAction::Back);
    spawn_notice(b);
  });
}

void update_login(
    MenuActionQuery buttons, engine::Query<const TextField&, engine::With<AccountField>> account,
    engine::Query<const TextField&, engine::With<PasswordField>, engine::Without<AccountField>>
        password,
    engine::ResMut<NetClient> net, engine::ResMut<Session> session, engine::ResMut<Options> options,
    engine::ResMut<engine::NextState<AppState>> next,
    engine::Res<engine::ButtonInput<engine::KeyCode>> keys) {
  // Both texts are read before the actions are handled, so every request made in this call uses
  // the same name and password.
  const std::string name = first_value(account);
  const std::string pass = first_value(password);
  bool login_asked = false;

  for (const MenuAction a : actions(buttons)) {
    switch (a) {
      case MenuAction::Back:
        // The connection was made on the previous screen, so going back there closes it first.
        net->disconnect();
        next->set(AppState::JoinServer);
        break;
      case MenuAction::SubmitLogin:
        // The click is only noted here. Sending waits until the loop is done, so a ToggleRemember
        // in the same frame has already taken effect when the name is saved.
        login_asked = true;
        break;
      case MenuAction::SubmitNewAccount:
        session->account = name;
        // An empty name is not saved, so it cannot replace a name remembered earlier.
        if (options.read().remember_name && !name.empty()) remember_name(*options, name);
        net->send(quorvel::ClientMessage::CreateAccount{name, pass});
        break;
      case MenuAction::ToggleRemember: {
        Options& o = *options;
        o.remember_name = !o.remember_name;
        // Turning the toggle off also forgets the stored name, and the save below writes both
        // changes at once. Turning it on stores no name yet; that happens with the next request.
        if (!o.remember_name) o.saved_name.clear();
        o.save();
        break;
      }
      default:
        break;
    }
  }

  // Only the main Enter key; "Login" and Enter together send one request.
  const bool enter = keys->just_pressed(engine::KeyCode::Enter);
  // With an empty name nothing is sent, whether the button or the key was used.
  if ((enter || login_asked) && !name.empty()) {
    session->account = name;
    if (options.read().remember_name) remember_name(*options, name);
    net->send(quorvel::ClientMessage::Login{name, pass});
  }
}

// Follows the option rather than the click, so the dot is right no matter what changed the
// setting. The node is written only when its display differs.
void update_remember_dot(engine::Res<Options> options,
                         engine::Query<engine::Node&, engine::With<RememberDot>> dots) {
  const engine::Display wanted = display_for(options->remember_name);
  for (auto node : dots)
    if (node.read().display != wanted) node->display = wanted;
}

// The button is spawned visible and corrected here, so it can appear or vanish while the form is
// open if account_creation_open changes.
void update_create_button(engine::Res<Session> session,
                          engine::Query<engine::Node&, engine::With<CreateAccountButton>> buttons) {
  const engine::Display wanted = display_for(session->account_creation_open);
  for (auto node : buttons)
    if (node.read().display != wanted) node->display = wanted;
}

}  // namespace client
