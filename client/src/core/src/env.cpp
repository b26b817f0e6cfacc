/*
 * Reads an environment variable, treating one that is unset or not valid UTF-8 as absent.
 */
#include "client/core/env.hpp"

#include <cstdlib>

#include "client/core/text.hpp"

namespace client {

std::optional<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace client
