#pragma once

// The mirror codec: writes `ServerMessage` values and reads `ClientMessage` values, with the same
// rules as the library's own directions. For tests and the stand-in server only.

#include <cstdint>
#include <span>
#include <vector>

#include "quorvel/messages.hpp"
#include "quorvel/wire.hpp"

namespace quorvel::testsupport {

// Appends the payload of a reply (no frame length) to `out`.
void serialize_server(const ServerMessage& msg, std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> serialize_server(const ServerMessage& msg);

// Reads one request from the front of a payload; bytes after it are ignored.
WireResult<ClientMessage> deserialize_client(std::span<const std::uint8_t> payload);

}  // namespace quorvel::testsupport
