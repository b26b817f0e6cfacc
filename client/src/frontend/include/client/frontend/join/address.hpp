#pragma once
// Server addresses of the join-server screen.

#include <cstdint>
#include <string>
#include <string_view>

namespace client {

inline constexpr std::uint16_t DEFAULT_PORT = 25000;
inline constexpr std::string_view LOCAL_SERVER_HOST = "127.0.0.1";

// The public game server's host name, fixed at build time (CMake cache variable
// QUORVEL_PUBLIC_SERVER_HOST).
std::string_view public_server_host();

// "127.0.0.1:25000".
std::string local_server_address();
// The public host followed by ":25000".
std::string public_server_address();

// The address typed into the join screen's field: empty means the local server; a text without
// ":" gets the default port appended; a text with ":" anywhere is used as typed.
std::string form_address(std::string_view typed);

}  // namespace client
