/*
 * Tests the compact text types as replacements for a string, in memory and on the wire. The typed
 * tests run for both sizes and pair every length with every other, so that values change between
 * short and long storage in both directions. Decoding is compared with what std::string accepts
 * and refuses.
 */
#include "quorvel/compact_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/wire.hpp"
#include "quorvel/wire_codec.hpp"

namespace {

using quorvel::CompactText;

// Each size of text, with lengths around its inline limit and well past it.
template <class T>
class CompactTexts : public testing::Test {
 protected:
  static constexpr std::size_t kLimit = T::kInline;
  // Taken from each type's own limit, so the edge cases follow if that limit changes.
  const std::vector<std::size_t> lengths = {0,      1,          15,         16,        kLimit - 1,
                                            kLimit, kLimit + 1, kLimit + 2, 3 * kLimit};
};
using TextSizes = testing::Types<quorvel::CompactText, quorvel::LineText>;
TYPED_TEST_SUITE(CompactTexts, TextSizes);

// Runs through 26 letters and starts over. Starting one text at 'a' and the other at 'A' makes
// leftover bytes from an earlier value visible.
std::string text_of(std::size_t n, char first) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

TYPED_TEST(CompactTexts, KeepsEveryLengthThroughCopiesMovesAndAssignments) {
  // The fixture is a template here, so its members are found only through this->.
  for (const std::size_t a : this->lengths) {
    for (const std::size_t b : this->lengths) {
      SCOPED_TRACE(testing::Message() << a << " then " << b);
      const std::string sa = text_of(a, 'a'), sb = text_of(b, 'A');
      TypeParam t(sa);
      EXPECT_EQ(t.view(), sa);
      EXPECT_EQ(t.size(), a);
      EXPECT_EQ(std::string(t.c_str()), sa);  // terminated
      TypeParam copy = t;
      copy = sb;  // from inline or heap to inline or heap
      EXPECT_EQ(copy, sb);
      // The source must keep its value after the copy is overwritten, which would fail if both
      // shared one buffer.
      EXPECT_EQ(t, sa);
      TypeParam moved = std::move(copy);
      EXPECT_EQ(moved, sb);
      EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
      // Assigns to an object that already holds text, unlike the move construction above.
      moved = std::move(t);
      EXPECT_EQ(moved, sa);
      moved.assign(sb.data(), sb.size());
      EXPECT_EQ(moved.str(), sb);
      moved.clear();
      EXPECT_EQ(moved, "");
      EXPECT_STREQ(moved.c_str(), "");
    }
  }
}

TEST(CompactText, ComparesAndOrdersAsItsBytes) {
  const CompactText a("Skeleton Warrior"), b(text_of(40, 'a'));
  EXPECT_EQ(a, std::string("Skeleton Warrior"));
  EXPECT_EQ(std::string_view("Skeleton Warrior"), a);
  EXPECT_NE(a, "Skeleton");
  EXPECT_LT(a, b);  // 'S' < 'a'
  // A text that is a prefix of another sorts before it.
  EXPECT_LT(CompactText("ab"), "abc");
  EXPECT_EQ(a + "!", "Skeleton Warrior!");
  EXPECT_EQ("[" + a, "[Skeleton Warrior");
}

// A text decoded over a value that already holds one, short or long, and texts that end the
// payload so that fewer bytes than the text's own size follow their start.
TYPED_TEST(CompactTexts, DecodesOverAnyPreviousValueAndAtThePayloadsEnd) {
  for (const std::size_t before : this->lengths) {
    for (const std::size_t n : this->lengths) {
      SCOPED_TRACE(testing::Message() << before << " then " << n);
      const std::string s = text_of(n, 'a');
      std::vector<std::uint8_t> bytes;
      quorvel::WireWriter w(bytes);
      w.put_text(s);
      quorvel::WireReader r(bytes);
      TypeParam t(text_of(before, 'A'));
      ASSERT_TRUE(quorvel::wire::decode(r, t));
      EXPECT_EQ(t, s);
      // The decoder must consume the length and the text exactly, leaving nothing over.
      EXPECT_EQ(r.remaining(), 0u);

      // The same text is decoded again with filler behind it; none of the 0xAA bytes may show up
      // in the result.
      bytes.resize(bytes.size() + TypeParam::kBytes + 8, 0xAA);  // room to read ahead
      quorvel::WireReader r2(bytes);
      TypeParam t2(text_of(before, 'A'));
      ASSERT_TRUE(quorvel::wire::decode(r2, t2));
      EXPECT_EQ(t2, s);
      EXPECT_STREQ(t2.c_str(), s.c_str());
    }
  }
}

// Compares the error values too, so both types must report the same kind and position.
TYPED_TEST(CompactTexts, RefusesTheSameBytesAStringRefuses) {
  // In turn: a length of 5 with only two bytes, an invalid byte, and a sequence cut off at the
  // end. The payloads cannot contain a zero byte, because the view is measured up to the first
  // one.
  for (const char* payload : {"\x05\x61\x62", "\x01\xff", "\x02\x61\xc3"}) {
    const std::string_view p(payload);
    const std::vector<std::uint8_t> bytes(p.begin(), p.end());
    const auto as_string = quorvel::wire::decode_bytes<std::string>(bytes);
    const auto as_text = quorvel::wire::decode_bytes<TypeParam>(bytes);
    ASSERT_FALSE(as_string.ok());
    ASSERT_FALSE(as_text.ok());
    EXPECT_EQ(as_text.error(), as_string.error());
  }
}

}  // namespace
