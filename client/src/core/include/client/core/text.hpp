#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace client {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

// Lower-cases UTF-8 text character by character with the Unicode case mapping; bytes that are not
// valid UTF-8 pass through unchanged.
std::string unicode_lower(std::string_view s);

// U+00A0 in UTF-8: a blank that drawn text never wraps at.
inline constexpr std::string_view NO_BREAK_SPACE = "\u00A0";

// The text with each plain blank (U+0020) made a no-break space, so it is drawn on one line
// whatever the width it gets.
std::string unbreakable(std::string_view s);

// The text without leading and trailing ASCII white space.
std::string_view trim_blank(std::string_view s);

// The whole text as a finite float in decimal notation (a leading "+" allowed), or none: no
// white space is skipped, and "inf" or "nan" do not count as numbers.
std::optional<float> parse_float(std::string_view s);

// `s` in double quotes for one line of the run log: quotes, backslashes and control bytes are
// escaped ("\n", "\t", "\x1b"), so outside text can neither break the line nor fake another.
std::string quoted_for_log(std::string_view s);

}  // namespace client
