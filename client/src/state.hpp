#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvel/build.hpp"

namespace client {

inline constexpr std::string_view CLIENT_VERSION = "0.0.162";

// "C" + client build + "S" + shared build.
std::string build_label();
// "QuorvelGame (" + build label + ")".
std::string window_title();

// The application state; the order is used in comparisons.
enum class AppState : std::uint8_t {
  Intro,
  JoinServer,
  Login,
  Characters,
  CreateCharacter,
  Settings,
  Info,
  Accounts,
  Game,
};

std::string_view app_state_name(AppState s);

// Login and every later state: where a lost connection sends the player back to the server choice.
constexpr bool is_connected_state(AppState s) {
  return static_cast<std::uint8_t>(s) >= static_cast<std::uint8_t>(AppState::Login);
}

}  // namespace client
