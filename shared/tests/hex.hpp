/*
 * Converts between readable hex text and bytes for the wire tests, and makes GoogleTest print a
 * wire error as its text.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/wire.hpp"

namespace testhex {

// "0C 02 68 69" -> bytes; whitespace is ignored.
inline std::vector<std::uint8_t> hex(std::string_view s) {
  std::vector<std::uint8_t> out;
  // Holds the first digit of a pair, or -1 when none is waiting: "0C" keeps 0, then pushes 0 * 16
  // + 12.
  int hi = -1;
  for (char c : s) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else
      continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

inline std::string to_hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // Two digits, a space and the terminating zero fill it exactly.
  char buf[4];
  for (auto b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  // Drops the last separator; the check matters because pop_back on an empty string is undefined.
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace testhex

namespace quorvel {
// Lets test failures show the error's text instead of its bytes.
inline void PrintTo(const WireError& e, std::ostream* os) {
  *os << e.text();
}
}  // namespace quorvel
