#pragma once
// The join-server screen: the public or local server, or an address typed in.

#include <string_view>

#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/core/text_field.hpp"
#include "client/frontend/widgets/menu_actions.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"

namespace client {

// The join screen's address field.
struct IpField {};

inline constexpr std::size_t ADDRESS_MAX_LEN = 64;

void setup_join_server(engine::Commands commands);
void update_join_server(MenuActionQuery buttons,
                        engine::Query<const TextField&, engine::With<IpField>> address_field,
                        engine::ResMut<NetClient> net, engine::ResMut<Session> session,
                        engine::ResMut<engine::NextState<AppState>> next,
                        engine::Res<engine::ButtonInput<engine::KeyCode>> keys);
void cleanup_join_server(engine::ResMut<NetClient> net);

// Starts a connection attempt and says so in the notice line.
void connect_to(NetClient& net, Session& session, std::string_view address);

}  // namespace client
