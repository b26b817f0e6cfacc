/*
 * Builds the "host:port" texts used for connecting, adding the default port where none is given.
 */
#include "client/frontend/join/address.hpp"

#ifndef QUORVEL_PUBLIC_SERVER_HOST
#define QUORVEL_PUBLIC_SERVER_HOST "play.quorvel.example"
#endif

namespace client {

std::string_view public_server_host() {
  return QUORVEL_PUBLIC_SERVER_HOST;
}

std::string public_server_address() {
  return std::string(public_server_host()) + ":" + std::to_string(DEFAULT_PORT);
}

// Empty input means the local server. Any colon counts as a port, so "myhost:7" is kept as typed.
std::string form_address(std::string_view typed) {
  std::string addr = typed.empty() ? std::string(LOCAL_SERVER_HOST) : std::string(typed);
  if (addr.find(':') == std::string::npos) addr += ":" + std::to_string(DEFAULT_PORT);
  return addr;
}

}  // namespace client
