#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace client {

// The value of an environment variable when it exists and is valid UTF-8 (the empty value
// included); a value that is not valid text counts as unset.
std::optional<std::string> env_var(const char* name);

}  // namespace client
