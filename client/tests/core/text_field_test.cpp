/*
 * Checks typing into a text field and how the field is shown. The typing table starts from a
 * value, feeds key messages one after another through type_text() or erase_last_char(), and
 * compares the final bytes. The display table builds a field and asks for its label and opacity
 * without changing it. Both treat text as UTF-8: characters are typed, erased and masked whole,
 * whereas the length limit looks at bytes.
 */
#include "client/core/text_field.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace client {
namespace {

struct TypingCase {
  const char* name;
  TextFieldKind kind;
  std::size_t max_len;
  std::string start;
  std::vector<std::string> keys;  // one entry per key message; "\b" stands for Backspace
  std::string want;
};

// Sets the value directly, past the length and kind checks of type_text(), so a case can start
// from any content.
TextField field_with(TextFieldKind kind, std::size_t max_len, std::string value) {
  TextField f;
  f.kind = kind;
  f.max_len = max_len;
  f.value = std::move(value);
  return f;
}

TEST(TextFieldTyping, Table) {
  const std::string s23(23, 'a');
  // A character is accepted while the value is shorter than max_len bytes, whatever its own size.
  // With 23 of 24 bytes used, "é" fits and leaves 25, after which "x" is refused. Each character
  // of a message is tested by itself: from "a" with a limit of 3, "bcd" adds b and c and drops d.
  // In the malformed case the literal is split because "\xffb" would be read as one longer hex
  // escape.
  const std::vector<TypingCase> cases = {
      {"one more ascii at 23 of 24, the next refused",
       TextFieldKind::Plain,
       24,
       s23,
       {"b", "c"},
       s23 + "b"},
      {"two-byte char at 23 of 24 passes the limit",
       TextFieldKind::Plain,
       24,
       s23,
       {"é", "x"},
       s23 + "é"},
      {"four-byte char at the last byte", TextFieldKind::Plain, 4, "abc", {"😀", "d"}, "abc😀"},
      {"full field refuses", TextFieldKind::Plain, 3, "abc", {"d"}, "abc"},
      {"zero limit refuses everything", TextFieldKind::Plain, 0, "", {"a"}, ""},
      {"several chars in one message, each tested", TextFieldKind::Plain, 3, "a", {"bcd"}, "abc"},
      {"several chars, kind test each", TextFieldKind::Address, 64, "", {"a/b_c d"}, "abcd"},
      {"address takes an ip and port",
       TextFieldKind::Address,
       64,
       "",
       {"1", "2", "7", ".", "0", ".", "0", ".", "1", ":", "2", "5", "0", "0", "0"},
       "127.0.0.1:25000"},
      {"address takes a host name",
       TextFieldKind::Address,
       64,
       "",
       {"Play-1.Example.org:9"},
       "Play-1.Example.org:9"},
      {"address refuses slash underscore blanks",
       TextFieldKind::Address,
       64,
       "x",
       {"/", "_", " ", "\t"},
       "x"},
      {"address refuses non-ascii letters", TextFieldKind::Address, 64, "x", {"é", "ß", "Ж"}, "x"},
      {"plain takes blanks and symbols", TextFieldKind::Plain, 64, "", {"a b_/é"}, "a b_/é"},
      {"password takes any char", TextFieldKind::Password, 32, "", {"p", "ä", "!"}, "pä!"},
      {"backspace on empty", TextFieldKind::Plain, 24, "", {"\b"}, ""},
      {"backspace removes ascii", TextFieldKind::Plain, 24, "ab", {"\b"}, "a"},
      {"backspace removes a whole 3-byte char", TextFieldKind::Plain, 24, "a€", {"\b"}, "a"},
      {"backspace removes a whole 4-byte char", TextFieldKind::Plain, 24, "😀", {"\b"}, ""},
      {"backspace then type", TextFieldKind::Plain, 2, "ab", {"\b", "c", "d"}, "ac"},
      {"malformed bytes dropped",
       TextFieldKind::Plain,
       24,
       "",
       {"a\xff"
        "b\xc3"},
       "ab"},
  };
  for (const auto& c : cases) {
    TextField f = field_with(c.kind, c.max_len, c.start);
    for (const auto& k : c.keys) {
      // Backspace is recognised as a whole message; mixed into a longer text it would go to
      // type_text() as a character.
      if (k == "\b")
        erase_last_char(f.value);
      else
        type_text(f, k);
    }
    EXPECT_EQ(f.value, c.want) << c.name;
  }
}

TEST(TextFieldTyping, TwoByteAt23LeavesTwentyFiveBytes) {
  // The limit can be passed by up to three bytes, when a four-byte character is typed at max_len -
  // 1. Code that stores the value in a fixed buffer must allow for that.
  TextField f = field_with(TextFieldKind::Plain, 24, std::string(23, 'a'));
  type_text(f, "é");
  EXPECT_EQ(f.value.size(), 25u);
}

struct DisplayCase {
  const char* name;
  TextFieldKind kind;
  std::string value;
  bool focused;
  std::string want_text;
  float want_alpha;
};

TEST(TextFieldDisplay, Table) {
  // An empty field shows its placeholder and no cursor, even with focus. Masking counts
  // characters: "passwörd" has 9 bytes but gives 8 stars, and the cursor is added after them
  // unmasked.
  const std::vector<DisplayCase> cases = {
      {"empty shows placeholder dimmed", TextFieldKind::Plain, "", false, "hint", 0.4f},
      {"empty and focused: placeholder, no cursor", TextFieldKind::Plain, "", true, "hint", 0.4f},
      {"value unfocused", TextFieldKind::Plain, "ab", false, "ab", 1.0f},
      {"value focused gets cursor", TextFieldKind::Plain, "a", true, "a_", 1.0f},
      {"password: a star per character, not per byte", TextFieldKind::Password, "pässwor", false,
       "*******", 1.0f},
      {"password of 8 chars / 9 bytes focused", TextFieldKind::Password, "passwörd", true,
       "********_", 1.0f},
      {"password with a 4-byte char", TextFieldKind::Password, "😀x", false, "**", 1.0f},
      {"password empty shows placeholder", TextFieldKind::Password, "", true, "hint", 0.4f},
  };
  for (const auto& c : cases) {
    TextField f = field_with(c.kind, 32, c.value);
    f.placeholder = "hint";
    EXPECT_EQ(field_label(f, c.focused), c.want_text) << c.name;
    // Opacity depends on whether the value is empty, not on focus, so the function takes the field
    // alone.
    EXPECT_FLOAT_EQ(field_label_alpha(f), c.want_alpha) << c.name;
  }
}

}  // namespace
}  // namespace client
