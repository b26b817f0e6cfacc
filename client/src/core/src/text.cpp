/*
 * Checks, converts and prints text held as UTF-8 bytes. Validation and lowercasing step through a
 * string one decoded code point at a time. The other functions go byte by byte, which works
 * because ASCII bytes do not occur inside longer UTF-8 sequences.
 */
#include "client/core/text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cwctype>

#include <locale.h>
#include <wctype.h>

namespace client {

namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is not well-formed.
std::size_t decode_one(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  // Counts the continuation bytes after the first one, so the sequence is n + 1 long.
  std::size_t n = 0;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 1;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 2;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 3;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n >= s.size()) return 0;  // the sequence is cut short
  for (std::size_t k = 1; k <= n; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // The smallest code point that needs each length. It refuses overlong forms: C1 81 decodes to
  // 0x41, which is below 0x80. Surrogates and values past the Unicode range fail in the same test.
  constexpr std::array<std::uint32_t, 4> min_for = {0, 0x80, 0x800, 0x10000};
  if (cp < min_for[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n + 1;
}

// Expects a code point that decode_one would accept and checks nothing itself. 0xE9 becomes C3 A9.
void encode_one(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The C library's Unicode tables, independent of the process's own locale.
locale_t unicode_locale() {
  // Created once and kept for the life of the process. It is null where the system lacks this
  // locale, and lower_one then leaves characters beyond ASCII unchanged.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

std::uint32_t lower_one(std::uint32_t cp) {
  // ASCII is handled without the locale, so it is lowered even when that is not available.
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  const locale_t loc = unicode_locale();
  if (loc == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<std::uint32_t>(towlower_l(static_cast<wint_t>(cp), loc));
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  std::uint32_t cp = 0;
  while (i < s.size()) {
    const std::size_t n = decode_one(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string unicode_lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::uint32_t cp = 0;
    const std::size_t n = decode_one(s, i, cp);
    if (n == 0) {
      // A malformed byte is copied as it stands and the walk resumes at the next one, so any input
      // gives a result.
      out += s[i++];
      continue;
    }
    encode_one(lower_one(cp), out);
    i += n;
  }
  return out;
}

std::string unbreakable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (c == ' ')
      out += NO_BREAK_SPACE;
    else
      out += c;
  }
  return out;
}

// The result points into the caller's text and must not outlive it.
std::string_view trim_blank(std::string_view s) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The whole text must be one finite number: "1.5" and "+1.5" pass, while "", "1.5x", "+-1" and
// "inf" do not.
std::optional<float> parse_float(std::string_view s) {
  // from_chars takes no plus sign; the usual decimal notation allows one.
  if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  float out = 0.0f;
  const auto [end, ec] =
      std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(out))
    return std::nullopt;
  return out;
}

// Keeps the value on one log line with a clear end, since inner quotes and backslashes are
// escaped. Bytes from 0x80 up pass unchanged, so UTF-8 stays readable.
std::string quoted_for_log(std::string_view s) {
  std::string out = "\"";
  out.reserve(s.size() + 2);
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      static constexpr char HEX[] = "0123456789abcdef";
      out += "\\x";
      // High half first: byte 0x1B is written as \x1b.
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

}  // namespace client
