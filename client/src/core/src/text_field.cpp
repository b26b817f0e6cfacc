/*
 * Edits and displays text fields whose values are UTF-8 strings. Typed input is cut into whole
 * sequences by utf8_sequence_len, and type_text appends those that field_accepts admits while the
 * value's byte size is below max_len. Because only complete sequences go in this way,
 * erase_last_char and char_count can find characters by looking at continuation bits alone.
 */
#include "client/core/text_field.hpp"

namespace client {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is malformed.
std::size_t utf8_sequence_len(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len = 0;
  std::uint32_t min = 0;
  if (b0 < 0x80) return 1;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  // The shift leaves just the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // Bytes C3 A9 give 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  std::uint32_t cp = b0 & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. Surrogates and values past
  // 0x10FFFF are also malformed.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool is_address_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == ':';
}

}  // namespace

bool field_accepts(TextFieldKind kind, std::string_view character) {
  if (kind != TextFieldKind::Address) return true;
  return character.size() == 1 && is_address_char(character[0]);
}

void type_text(TextField& field, std::string_view text) {
  while (!text.empty()) {
    const std::size_t len = utf8_sequence_len(text);
    if (len == 0) {
      // Dropping a single byte lets decoding resume at the next valid sequence.
      text.remove_prefix(1);
      continue;
    }
    const std::string_view ch = text.substr(0, len);
    text.remove_prefix(len);
    if (field_accepts(field.kind, ch) && field.value.size() < field.max_len) field.value.append(ch);
  }
}

void erase_last_char(std::string& value) {
  if (value.empty()) return;
  std::size_t i = value.size() - 1;
  // Step back over continuation bytes to the sequence's first byte.
  while (i > 0 && (static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) --i;
  value.erase(i);
}

std::size_t char_count(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string field_label(const TextField& field, bool focused) {
  if (field.value.empty()) return field.placeholder;
  // One star per code point, so a two-byte letter shows as one star.
  std::string shown = field.kind == TextFieldKind::Password
                          ? std::string(char_count(field.value), '*')
                          : field.value;
  if (focused) shown += '_';
  return shown;
}

float field_label_alpha(const TextField& field) {
  return field.value.empty() ? PLACEHOLDER_ALPHA : 1.0f;
}

}  // namespace client
