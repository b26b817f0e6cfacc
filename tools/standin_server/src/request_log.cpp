/*
 * Turns a decoded request into one line of text. describe_request takes the name from the
 * variant's index, then writes the fields: a few request types have hand-picked, labelled fields,
 * and the others go through put, which walks any message field by its type and calls itself for
 * lists and nested structures. All texts pass through quote, which keeps line breaks out of the
 * log.
 */
#include "request_log.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "quorvel/wire_codec.hpp"

namespace quorvel::standin {
namespace {

// The variant's index picks the name, so the order here must be that of the alternatives in
// ClientMessage::Variant. The assertion below compares only the counts; two swapped names would
// still compile and mislabel requests.
constexpr std::array<std::string_view, 41> NAMES{"Login",
                                                 "CreateAccount",
                                                 "ChangePassword",
                                                 "AdminListAccounts",
                                                 "AdminCreateAccount",
                                                 "AdminSetAdmin",
                                                 "ListCharacters",
                                                 "CreateCharacter",
                                                 "SelectCharacter",
                                                 "LeaveWorld",
                                                 "DeleteCharacter",
                                                 "Move",
                                                 "Chat",
                                                 "SetTarget",
                                                 "AttackTarget",
                                                 "BuyItem",
                                                 "SellItem",
                                                 "VendorBuyback",
                                                 "InventoryMove",
                                                 "UseItem",
                                                 "CheatAddCoins",
                                                 "EquipItem",
                                                 "UnequipItem",
                                                 "MoveEquipment",
                                                 "PlaceHouse",
                                                 "DemolishHouse",
                                                 "ChestDeposit",
                                                 "ChestWithdraw",
                                                 "ChestDepositCoins",
                                                 "ChestWithdrawCoins",
                                                 "OpenVendor",
                                                 "LootCorpse",
                                                 "LootCorpseItem",
                                                 "OpenHouseChest",
                                                 "HouseChestDeposit",
                                                 "HouseChestWithdraw",
                                                 "HouseChestDepositCoins",
                                                 "HouseChestWithdrawCoins",
                                                 "SetRunning",
                                                 "CheatSetMoveSpeed",
                                                 "Logout"};
static_assert(NAMES.size() == std::variant_size_v<ClientMessage::Variant>);

// Escaping the backslash as well keeps the result unambiguous: a real line break becomes \x0A,
// while a typed backslash followed by x0A becomes \\x0A.
void quote(std::string& out, const std::string& s) {
  out += '"';
  // Unsigned matters: where char is signed, bytes from 0x80 up would be negative, pass the test
  // for control bytes and be escaped. As it is, UTF-8 text goes through unchanged.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      // The longest result is four characters and the closing zero, so eight bytes are enough.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// %g drops trailing zeros and keeps six significant digits: 1.0 gives 1, 0.25 stays 0.25, and
// 1234567 becomes 1.23457e+06. Tests that compare lines depend on this form.
void number(std::string& out, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  out += buf;
}

// Picks the format at compile time, and the first matching branch wins. bool has to come before
// the integers, since it is an integral type too and would print as 1 or 0. A type that matches
// none of the named branches must offer fields() returning a tuple, or it does not compile.
template <class T>
void put(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    quote(out, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_floating_point_v<T>) {
    number(out, v);
  } else if constexpr (std::is_integral_v<T>) {
    // Byte-sized integers come out as numbers too, not as characters: a std::uint8_t of 65 gives
    // 65, not A.
    out += std::to_string(v);
  } else if constexpr (std::is_enum_v<T>) {
    // Enums are logged by their numeric value, so renumbering one changes the log lines.
    out += std::to_string(static_cast<std::uint32_t>(v));
  } else if constexpr (std::is_same_v<T, Vec2>) {
    out += '(';
    number(out, v.x);
    out += ", ";
    number(out, v.y);
    out += ')';
  } else if constexpr (wire::is_array<T>::value) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      put(out, v[i]);
    }
    out += ']';
  } else {
    out += '{';
    bool first = true;
    // The comma fold runs from left to right, so fields keep the order of fields(), and first
    // holds back the space before the first one. The fields 3, "x" and true give {3 "x" true}.
    std::apply(
        [&](const auto&... f) { ((out += first ? "" : " ", first = false, put(out, f)), ...); },
        T::fields(v));
    out += '}';
  }
}

}  // namespace

// Uses the same put as the requests, so a position reads alike in both: x 156 and y 505.5 give
// (156, 505.5).
std::string describe_position(Vec2 at) {
  std::string out;
  put(out, at);
  return out;
}

std::string describe_request(const ClientMessage& msg) {
  std::string out(NAMES[msg.value.index()]);
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        // These types name the fields they log, so whatever else the message carries stays out of
        // the line.
        if constexpr (std::is_same_v<M, ClientMessage::Login> ||
                      std::is_same_v<M, ClientMessage::CreateAccount> ||
                      std::is_same_v<M, ClientMessage::AdminCreateAccount>) {
          out += " account_name=";
          quote(out, m.account_name);
        } else if constexpr (std::is_same_v<M, ClientMessage::ChangePassword>) {
          // Nothing but the request itself.
        } else if constexpr (std::is_same_v<M, ClientMessage::CreateCharacter>) {
          out += " character_name=";
          quote(out, m.character_name);
          out += " class=";
          quote(out, m.class_name);
          out += " look=";
          put(out, m.look);
        } else if constexpr (std::is_same_v<M, ClientMessage::SelectCharacter> ||
                             std::is_same_v<M, ClientMessage::DeleteCharacter>) {
          out += " character_name=";
          quote(out, m.character_name);
        } else {
          // Writes every field, unlabelled, each after a space; a request without fields is just
          // its name. A new request type lands here by default, so one that carries a password
          // needs its own branch above.
          std::apply([&](const auto&... f) { ((out += ' ', put(out, f)), ...); }, M::fields(m));
        }
      },
      msg.value);
  return out;
}

}  // namespace quorvel::standin
