#pragma once
// The intro screen and the join-server screen.

#include <string_view>

#include "engine/ecs/ecs.hpp"
#include "engine/input/input.hpp"
#include "net.hpp"
#include "state.hpp"
#include "ui/screens/menu_actions.hpp"
#include "ui/widgets/text_field.hpp"

namespace client {

// The join screen's address field.
struct IpField {};

inline constexpr std::size_t ADDRESS_MAX_LEN = 64;

void setup_intro(engine::Commands commands);
void update_intro(MenuActionQuery buttons, engine::ResMut<engine::NextState<AppState>> next,
                  engine::MessageWriter<engine::AppExit> exit, engine::ResMut<SettingsReturn> settings_return);

void setup_join_server(engine::Commands commands);
void update_join_server(MenuActionQuery buttons, engine::Query<const TextField&, engine::With<IpField>> address_field,
                        engine::ResMut<NetClient> net, engine::ResMut<Session> session,
                        engine::ResMut<engine::NextState<AppState>> next,
                        engine::Res<engine::ButtonInput<engine::KeyCode>> keys);
void cleanup_join_server(engine::ResMut<NetClient> net);

// Starts a connection attempt and says so in the notice line.
void connect_to(NetClient& net, Session& session, std::string_view address);

}  // namespace client
