#pragma once
// The single-line text field's data and its typing and display rules, free of the ECS so the
// rules can be checked on their own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace client {

// The set of the front-end's text-field system, so that other areas can order after typing.
enum class TextInputSet : std::uint8_t { Fields };

enum class TextFieldKind : std::uint8_t {
  Plain = 0,     // any character
  Address = 1,   // ASCII letters, digits, "-", "." and ":"
  Password = 2,  // any character, shown as one "*" per character
};

// The state of one single-line text input.
struct TextField {
  std::string value;        // UTF-8
  std::string placeholder;  // shown dimmed while the value is empty
  std::size_t max_len = 0;  // characters are accepted while the value is shorter (in bytes)
  TextFieldKind kind = TextFieldKind::Plain;
};

// Whether the field's kind admits this one character (a whole UTF-8 sequence).
bool field_accepts(TextFieldKind kind, std::string_view character);

// Appends the characters of a key's text one by one, each under the kind and length tests. The
// length test is made before each character, so the last accepted one may pass the limit.
// Malformed UTF-8 bytes are dropped so the value always stays well-formed text.
void type_text(TextField& field, std::string_view text);

// Removes the last character (its whole UTF-8 sequence); an empty value stays empty.
void erase_last_char(std::string& value);

// Number of characters (code points) in well-formed UTF-8.
std::size_t char_count(std::string_view utf8);

// The label text of a field: the placeholder while empty (no cursor mark even when focused),
// else the value (or one "*" per character for passwords) with "_" appended while focused.
std::string field_label(const TextField& field, bool focused);

// The label's alpha: dimmed for the placeholder, opaque for a value.
inline constexpr float PLACEHOLDER_ALPHA = 0.4f;
float field_label_alpha(const TextField& field);

}  // namespace client
