/*
 * Supplies the build label, window title, state names and the key that finds a session's character
 * in a snapshot.
 */
#include "client/core/state.hpp"

#include "client/core/text.hpp"

namespace client {

std::string build_label() {
  std::string out = "C";
  out += quorvel::build_num(CLIENT_VERSION);
  out += "S";
  out += quorvel::build_num(quorvel::SHARED_VERSION);
  return out;
}

std::string window_title() {
  return "QuorvelGame (" + build_label() + ")";
}

std::string_view app_state_name(AppState s) {
  // The enum value is the index, so the order must match AppState.
  constexpr std::array<std::string_view, 9> names = {"Intro",      "JoinServer",      "Login",
                                                     "Characters", "CreateCharacter", "Settings",
                                                     "Info",       "Accounts",        "Game"};
  const auto i = static_cast<std::size_t>(s);
  return i < names.size() ? names[i] : std::string_view("Unknown");
}

// Both parts are lowercased, so "Ann" and "Bob" give "ann:bob" however they were typed.
std::string Session::char_key() const {
  return unicode_lower(account) + ":" + unicode_lower(character);
}

}  // namespace client
