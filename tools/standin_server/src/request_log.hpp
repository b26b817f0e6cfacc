#pragma once

// One line per request for tests to assert on. Passwords are never written.

#include <functional>
#include <string>
#include <string_view>

#include "quorvel/messages.hpp"

namespace quorvel::standin {

// The variant name followed by its fields, e.g. `Login account_name="alice"` or `Move (1, 0)`.
// Texts are quoted with control bytes escaped, so one request is always one line.
std::string describe_request(const ClientMessage& msg);

// "(x, y)" as the request lines write positions.
std::string describe_position(Vec2 at);

// Where the server's log lines go; each call is one line without its line break.
using LogSink = std::function<void(std::string_view)>;

}  // namespace quorvel::standin
