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

// Lengths around the inline limit (30 bytes) and well past it.
const std::size_t kLengths[] = {0, 1, 15, 16, 29, 30, 31, 32, 100};

std::string text_of(std::size_t n, char first) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

TEST(CompactText, KeepsEveryLengthThroughCopiesMovesAndAssignments) {
  for (const std::size_t a : kLengths) {
    for (const std::size_t b : kLengths) {
      SCOPED_TRACE(testing::Message() << a << " then " << b);
      const std::string sa = text_of(a, 'a'), sb = text_of(b, 'A');
      CompactText t(sa);
      EXPECT_EQ(t.view(), sa);
      EXPECT_EQ(t.size(), a);
      EXPECT_EQ(std::string(t.c_str()), sa);  // terminated
      CompactText copy = t;
      copy = sb;  // from inline or heap to inline or heap
      EXPECT_EQ(copy, sb);
      EXPECT_EQ(t, sa);
      CompactText moved = std::move(copy);
      EXPECT_EQ(moved, sb);
      EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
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
  EXPECT_LT(CompactText("ab"), "abc");
  EXPECT_EQ(a + "!", "Skeleton Warrior!");
  EXPECT_EQ("[" + a, "[Skeleton Warrior");
}

// A text decoded over a value that already holds one, short or long, and texts that end the
// payload so that fewer than 32 bytes follow their start.
TEST(CompactText, DecodesOverAnyPreviousValueAndAtThePayloadsEnd) {
  for (const std::size_t before : kLengths) {
    for (const std::size_t n : kLengths) {
      SCOPED_TRACE(testing::Message() << before << " then " << n);
      const std::string s = text_of(n, 'a');
      std::vector<std::uint8_t> bytes;
      quorvel::WireWriter w(bytes);
      w.put_text(s);
      quorvel::WireReader r(bytes);
      CompactText t(text_of(before, 'A'));
      ASSERT_TRUE(quorvel::wire::decode(r, t));
      EXPECT_EQ(t, s);
      EXPECT_EQ(r.remaining(), 0u);

      bytes.resize(bytes.size() + 40, 0xAA);  // room to read ahead
      quorvel::WireReader r2(bytes);
      CompactText t2(text_of(before, 'A'));
      ASSERT_TRUE(quorvel::wire::decode(r2, t2));
      EXPECT_EQ(t2, s);
      EXPECT_STREQ(t2.c_str(), s.c_str());
    }
  }
}

TEST(CompactText, RefusesTheSameBytesAStringRefuses) {
  for (const char* payload : {"\x05\x61\x62", "\x01\xff", "\x02\x61\xc3"}) {
    const std::string_view p(payload);
    const std::vector<std::uint8_t> bytes(p.begin(), p.end());
    const auto as_string = quorvel::wire::decode_bytes<std::string>(bytes);
    const auto as_text = quorvel::wire::decode_bytes<CompactText>(bytes);
    ASSERT_FALSE(as_string.ok());
    ASSERT_FALSE(as_text.ok());
    EXPECT_EQ(as_text.error(), as_string.error());
  }
}

}  // namespace
