#pragma once

#include <string_view>

namespace quorvel {

// Version of the shared rules and protocol library.
inline constexpr std::string_view SHARED_VERSION = "0.0.62";

// The build number of a version text: the text without a leading "0.0.", else the text unchanged.
constexpr std::string_view build_num(std::string_view version) noexcept {
  constexpr std::string_view prefix = "0.0.";
  if (version.substr(0, prefix.size()) == prefix) return version.substr(prefix.size());
  return version;
}

}  // namespace quorvel
