// Feeds arbitrary bytes to the decoder of server messages: it must refuse or decode them without
// touching memory it does not own, and whatever it decodes must encode and decode again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "quorvel/messages.hpp"
#include "quorvel/testsupport/mirror.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto decoded = quorvel::ServerMessage::deserialize(std::span(data, size));
  if (!decoded.ok()) return 0;
  const auto again = quorvel::testsupport::serialize_server(decoded.value());
  if (!quorvel::ServerMessage::deserialize(again).ok()) {
    std::fputs("a decoded message does not decode after encoding it again\n", stderr);
    std::abort();
  }
  return 0;
}
