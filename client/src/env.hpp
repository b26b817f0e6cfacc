#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace client {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

// The value of an environment variable when it exists and is valid UTF-8 (the empty value
// included); a value that is not valid text counts as unset.
std::optional<std::string> env_var(const char* name);

}  // namespace client
