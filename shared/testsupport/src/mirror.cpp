/*
 * Runs the library's own codec in the opposite directions, writing replies and reading requests;
 * the form that returns a vector calls the appending one, so their bytes agree.
 */
#include "quorvel/testsupport/mirror.hpp"

#include "quorvel/wire_codec.hpp"

namespace quorvel::testsupport {

void serialize_server(const ServerMessage& msg, std::vector<std::uint8_t>& out) {
  WireWriter w(out);
  wire::encode(w, msg);
}

std::vector<std::uint8_t> serialize_server(const ServerMessage& msg) {
  std::vector<std::uint8_t> out;
  serialize_server(msg, out);
  return out;
}

WireResult<ClientMessage> deserialize_client(std::span<const std::uint8_t> payload) {
  return wire::decode_bytes<ClientMessage>(payload);
}

}  // namespace quorvel::testsupport
