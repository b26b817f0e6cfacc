/*
 * Watches the connection for two troubles: a server that has gone silent, and a snapshot without a
 * usable own character. Each run works out new flags, logs just the changes against the stored
 * ones and then stores them for notice to put into words.
 */
#include "client/core/server_watch.hpp"

#include "client/core/bounds.hpp"
#include "engine/log/log.hpp"

namespace client {

// Silence comes first, since an old snapshot says little about the character. An empty view means
// no trouble.
std::string_view ServerWatch::notice() const {
  if (silent) return SILENT_SERVER_NOTICE;
  if (player_missing) return MISSING_PLAYER_NOTICE;
  return {};
}

// A character at an implausible position counts as absent.
bool local_character_present(const WorldState& world, const Session& session) {
  const auto it = world.snapshot.characters.find(session.char_key());
  return it != world.snapshot.characters.end() && plausible_ground(it->second.position);
}

void watch_server_system(engine::Res<NetClient> net, engine::Res<WorldState> world,
                         engine::Res<Session> session, engine::ResMut<ServerWatch> watch) {
  // Working on a copy lets player_missing keep its value while the world is unchanged.
  ServerWatch now = watch.read();
  now.silent =
      net->connected && net->last_received && net->clock() - *net->last_received > SERVER_SILENCE;
  // Only a received snapshot can say the character is missing; and only a changed one can say
  // anything new.
  if (world.is_changed())
    now.player_missing = world->received && !local_character_present(*world, *session);

  if (now.silent && !watch.read().silent)
    engine::log::warn("[net] the server has sent nothing for {} s with the connection open",
                      SERVER_SILENCE.count());
  if (!now.silent && watch.read().silent) engine::log::info("[net] the server sends again");
  if (now.player_missing && !watch.read().player_missing)
    engine::log::warn("[net] the snapshot holds no usable place for the own character '{}'",
                      session->char_key());
  if (!now.player_missing && watch.read().player_missing)
    engine::log::info("[net] the own character is back in the snapshot");
  // Stored only when different, so an unchanged watch is not written every time.
  if (now != watch.read()) *watch = now;
}

void reset_server_watch(engine::ResMut<ServerWatch> watch) {
  if (watch.read() != ServerWatch{}) *watch = ServerWatch{};
}

}  // namespace client
