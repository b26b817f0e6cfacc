/*
 * Builds the screen for choosing a server and starts the connection. A button or the Enter key
 * leads to connect_to, which only begins the attempt; update_join_server then looks at the
 * NetClient each frame and moves on to Login once it is connected, or shows the error. Session
 * carries the chosen address and the notice text between frames.
 */
#include "client/frontend/join/join_server.hpp"

#include <string>

#include "client/frontend/join/address.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {
namespace {

constexpr float SCREEN_TITLE_SIZE = 48.0f;

}  // namespace

void setup_join_server(engine::Commands commands) {
  const engine::Entity root = spawn_screen_root(commands);
  commands.entity(root).with_children([](engine::ChildBuilder& b) {
    spawn_title(b, "Join Server", SCREEN_TITLE_SIZE);
    spawn_action_button(b, public_server_host(), MenuAction::ConnectPublic);
    spawn_action_button(b, "Local Server", MenuAction::ConnectLocal);
    const engine::Entity field =
        spawn_text_field(b, "server ip (e.g. 127.0.0.1)", ADDRESS_MAX_LEN, TextFieldKind::Address);
    // The tag is what lets update_join_server find this field again.
    b.commands().entity(field).insert(IpField{});
    spawn_action_button(b, "Connect", MenuAction::ConnectAddress);
    spawn_action_button(b, "Back", MenuAction::Back);
    spawn_notice(b);
  });
}

// The address is kept in the session because the login screen prints it.
void connect_to(NetClient& net, Session& session, std::string_view address) {
  session.server_addr = std::string(address);
  session.notice = "Connecting...";
  net.connect(address);
}

void update_join_server(MenuActionQuery buttons,
                        engine::Query<const TextField&, engine::With<IpField>> address_field,
                        engine::ResMut<NetClient> net, engine::ResMut<Session> session,
                        engine::ResMut<engine::NextState<AppState>> next,
                        engine::Res<engine::ButtonInput<engine::KeyCode>> keys) {
  // Evaluated only when a connection is asked for. A missing field is treated like an empty one,
  // so form_address falls back to the local server.
  const auto typed_address = [&] {
    auto it = address_field.begin();
    return form_address(it == address_field.end() ? std::string_view{}
                                                  : std::string_view((*it).value));
  };

  for (const MenuAction a : actions(buttons)) {
    switch (a) {
      case MenuAction::ConnectAddress:
        connect_to(*net, *session, typed_address());
        break;
      case MenuAction::ConnectLocal:
        connect_to(*net, *session, local_server_address());
        break;
      case MenuAction::ConnectPublic:
        connect_to(*net, *session, public_server_address());
        break;
      case MenuAction::Back:
        next->set(AppState::Intro);
        break;
      default:
        break;
    }
  }

  // Only the main Enter key; the keypad's Enter is a different key.
  if (keys->just_pressed(engine::KeyCode::Enter)) connect_to(*net, *session, typed_address());

  // Checked every frame, since the connection comes up some time after connect_to has returned.
  if (net.read().connected) {
    next->set(AppState::Login);
    return;
  }
  // Taking the error also overwrites the "Connecting..." notice.
  if (auto e = net->take_error()) session->notice = "Connection failed: " + *e;
}

// Runs on every exit from the screen, including the one to Login. Only an attempt still under way
// is dropped; a finished connection has to survive, because the login request is sent over it.
void cleanup_join_server(engine::ResMut<NetClient> net) {
  if (net.read().connecting) net->disconnect();
}

}  // namespace client
