/*
 * Table tests for small text helpers: strict number parsing, quoting for the log, replacing blanks
 * with no-break spaces, and trimming. Each helper gets one text and its result is compared
 * directly, with no state between cases. UTF-8 characters must come through all the text changes
 * unharmed.
 */
#include "client/core/text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace client {
namespace {

TEST(Text, FloatsParseFromTheWholeTextAndOnlyWhenFinite) {
  // One leading plus is allowed, but "+-1" is not. Blanks or letters around the number refuse the
  // whole text, and 1e39 is refused because it exceeds the largest float, about 3.4e38.
  const struct {
    const char* text;
    std::optional<float> want;
  } cases[] = {
      {"5", 5.0f},           {"+3", 3.0f},           {"-1.5", -1.5f},        {"1e1", 10.0f},
      {".5", 0.5f},          {"", std::nullopt},     {" 5", std::nullopt},   {"5 ", std::nullopt},
      {"+", std::nullopt},   {"+-1", std::nullopt},  {"0x10", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt}, {"1e39", std::nullopt}, {"5s", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_float(c.text), c.want) << '"' << c.text << '"';
}

TEST(Text, LogQuotingKeepsOutsideTextOnOneLine) {
  // Newline and tab get their short escapes; other control characters become \x and two lower-case
  // hex digits, so 7 is written \x07. Quotes and backslashes are escaped too, which keeps the end
  // of the quoted text unambiguous.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain words", "\"plain words\""},
      {"two\nlines", "\"two\\nlines\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {"bell\a tab\t esc\x1b del\x7f", "\"bell\\x07 tab\\t esc\\x1b del\\x7f\""},
      {"Björn €", "\"Björn €\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quoted_for_log(in), want) << in;
}

TEST(Text, UnbreakableTextHasNoPlainBlanksLeft) {
  // Blanks are replaced one for one and not merged, so two in a row stay two. Each grows from one
  // byte to two.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"Trade Chest", "Trade\u00A0Chest"},
      {" Bo  [3] ", "\u00A0Bo\u00A0\u00A0[3]\u00A0"},
      {"a\tb\nc", "a\tb\nc"},  // only blanks: a line break stays one
      {"Björn €", "Björn\u00A0€"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(unbreakable(in), want) << in;
}

TEST(Text, TrimmingTakesAsciiBlanksFromBothEnds) {
  EXPECT_EQ(trim_blank(" \t a b \r\n"), "a b");
  // A text of nothing but blanks must not make the two ends run past each other.
  EXPECT_EQ(trim_blank("   "), "");
  EXPECT_EQ(trim_blank("\xc2\xa0x"), "\xc2\xa0x") << "a no-break space is not ASCII white space";
}

}  // namespace
}  // namespace client
