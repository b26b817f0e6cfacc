#pragma once
// Server addresses of the join-server screen.

#include <string>
#include <string_view>

#include "client/core/net.hpp"

namespace client {

// The public game server's host name, fixed at build time (CMake cache variable
// QUORVEL_PUBLIC_SERVER_HOST).
std::string_view public_server_host();

// The public host followed by ":25000".
std::string public_server_address();

// The address typed into the join screen's field: empty means the local server; a text without
// ":" gets the default port appended; a text with ":" anywhere is used as typed.
std::string form_address(std::string_view typed);

}  // namespace client
