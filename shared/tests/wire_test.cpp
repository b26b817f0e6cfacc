/*
 * Pins down the byte format of the codec: values must encode to bytes given here in hex and read
 * back from them, and malformed bytes must fail with an exact error. Most tests walk a table of
 * cases, sending good values through expect_codec and bad bytes through readers made by reads().
 * The later tests check how much memory a claimed element count may reserve, what happens to a
 * repeated map key, and what an error's text contains. The tests share no state, so they can run
 * in any order or alone.
 */
#include "quorvel/wire.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hex.hpp"
#include "quorvel/records.hpp"
#include "quorvel/types.hpp"
#include "quorvel/wire_codec.hpp"

namespace {

using quorvel::IntMarker;
using quorvel::IntWidth;
using quorvel::WireError;
using quorvel::WireReader;
using testhex::hex;
using testhex::to_hex;

// Encodes `value`, compares with `bytes`, and reads the bytes back to the same value, using all.
template <class T>
void expect_codec(const T& value, const char* bytes) {
  // The literal is parsed and printed again by to_hex, so its spacing plays no part in the
  // comparison and a mismatch shows as hex on both sides.
  const auto expected = hex(bytes);
  EXPECT_EQ(to_hex(quorvel::wire::encode_bytes(value)), to_hex(expected));
  WireReader r(expected);
  T back{};
  // ASSERT leaves this helper but not the test that called it, so a loop over cases goes on with
  // the next one.
  ASSERT_TRUE(quorvel::wire::decode(r, back)) << bytes << ": " << r.error().text();
  // Compares with ==, which a NaN would fail even after a perfect round trip;
  // FloatBitsPassUnchanged covers those by their bits.
  EXPECT_EQ(back, value) << bytes;
  // Catches a decoder that finds the right value but stops short of the last byte.
  EXPECT_EQ(r.remaining(), 0u) << bytes;
}

// Values up to 250 are a single byte. Above that a marker comes first, FB, FC or FD for 16, 32 or
// 64 bits, and the value follows with its lowest byte first: 300 is 0x012C, so FB 2C 01.
TEST(WireCodec, IntegersTakeTheShortestForm) {
  // The cases sit on both sides of each change of form: 250 and 251, 65535 and 65536, 4294967295
  // and 4294967296. 251 needs the 16-bit form because its own byte value, FB, is a marker.
  const struct {
    std::uint64_t v;
    const char* bytes;
  } unsigned_cases[] = {
      {0, "00"},
      {250, "FA"},
      {251, "FB FB 00"},
      {300, "FB 2C 01"},
      {65535, "FB FF FF"},
      {65536, "FC 00 00 01 00"},
      {4294967295ull, "FC FF FF FF FF"},
      {4294967296ull, "FD 00 00 00 00 01 00 00 00"},
      {5000000000ull, "FD 00 F2 05 2A 01 00 00 00"},
  };
  for (const auto& c : unsigned_cases) expect_codec<std::uint64_t>(c.v, c.bytes);

  // Signed values are first folded into unsigned ones so that small negatives stay short: n
  // becomes 2n, and a negative n becomes -2n - 1. So 125 gives 250 and still fits one byte, while
  // -126 gives 251 and needs the 16-bit form. The minimum maps to the largest unsigned value, all
  // FF.
  const struct {
    std::int32_t v;
    const char* bytes;
  } i32_cases[] = {
      {0, "00"},
      {-1, "01"},
      {1, "02"},
      {125, "FA"},
      {-126, "FB FB 00"},
      {2147483647, "FC FE FF FF FF"},
      {std::numeric_limits<std::int32_t>::min(), "FC FF FF FF FF"},
  };
  for (const auto& c : i32_cases) expect_codec<std::int32_t>(c.v, c.bytes);

  // The same folding at 64 bits: 5000000000 is written as 10000000000, or 0x2540BE400. The two
  // limits show that doubling must not lose the top bit.
  const struct {
    std::int64_t v;
    const char* bytes;
  } i64_cases[] = {
      {-1, "01"},
      {5000000000ll, "FD 00 E4 0B 54 02 00 00 00"},
      {std::numeric_limits<std::int64_t>::min(), "FD FF FF FF FF FF FF FF FF"},
      {std::numeric_limits<std::int64_t>::max(), "FD FE FF FF FF FF FF FF FF"},
  };
  for (const auto& c : i64_cases) expect_codec<std::int64_t>(c.v, c.bytes);

  // The largest 32-bit value still fits the 32-bit form; a u32 reader rejects the 64-bit one, as
  // ReaderFaults shows.
  expect_codec<std::uint32_t>(4294967295u, "FC FF FF FF FF");
}

TEST(WireCodec, FloatsTextsAndSmallTypes) {
  // Floats have a fixed width and no marker: four or eight bytes, lowest first.
  expect_codec(1.0f, "00 00 80 3F");
  expect_codec(1.5, "00 00 00 00 00 00 F8 3F");
  expect_codec(std::string("abc"), "03 61 62 63");
  expect_codec(std::string(), "00");
  // The length counts bytes, not characters: three characters of 2, 3 and 4 bytes give 9.
  expect_codec(std::string("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
               "09 C3 A9 E2 82 AC F0 9F 98 80");
  expect_codec(true, "01");
  // An option is a tag byte, 0 for empty or 1 followed by the value, so an empty one takes a
  // single byte.
  expect_codec(std::optional<std::string>(), "00");
  expect_codec(std::optional<std::string>("a"), "01 01 61");
  // The fields follow each other in order, with no count or tag around them.
  expect_codec(quorvel::Vec2{1.0f, -2.5f}, "00 00 80 3F 00 00 20 C0");
  // An enumeration is written as its variant's index in the integer form, hence one byte for these
  // small indexes.
  expect_codec(quorvel::TargetType::None, "03");
  expect_codec(quorvel::TargetType::Corpse, "05");
  expect_codec(quorvel::MobKind::Lich, "0B");
  expect_codec(quorvel::HouseKind::Tavern, "02");
  expect_codec(quorvel::HouseFacing::East, "01");
}

// The writer picks the shortest form but the reader also takes longer ones, up to the width asked
// for. expect_codec cannot test this, since 5 would encode to 05 and not to FB 05 00.
TEST(WireCodec, NonCanonicalIntegerFormsAreAccepted) {
  const struct {
    const char* bytes;
    std::uint32_t v;
  } cases[] = {{"FB 05 00", 5}, {"FC 05 00 00 00", 5}, {"FB FF FF", 65535}};
  for (const auto& c : cases) {
    const auto bytes = hex(c.bytes);
    WireReader r(bytes);
    std::uint32_t v = 0;
    ASSERT_TRUE(r.read_u32(v)) << c.bytes;
    EXPECT_EQ(v, c.v);
    EXPECT_EQ(r.remaining(), 0u);
  }
  // The enumeration tag in a longer form still names its variant.
  auto tt = quorvel::wire::decode_bytes<quorvel::TargetType>(hex("FB 03 00"));
  ASSERT_TRUE(tt.ok());
  EXPECT_EQ(tt.value(), quorvel::TargetType::None);
}

TEST(WireCodec, FloatBitsPassUnchanged) {
  // Quiet and signalling NaNs, both infinities and negative zero: values that arithmetic or a
  // conversion on the way could change.
  const std::uint32_t patterns[] = {0x7FC00000u, 0xFFC00001u, 0x7F800000u,
                                    0xFF800000u, 0x7F800001u, 0x80000000u};
  for (auto bits : patterns) {
    // The two fields differ in their lowest bit, so swapped fields would be noticed.
    const quorvel::Vec2 v{std::bit_cast<float>(bits), std::bit_cast<float>(bits ^ 1u)};
    const auto bytes = quorvel::wire::encode_bytes(v);
    auto back = quorvel::wire::decode_bytes<quorvel::Vec2>(bytes);
    ASSERT_TRUE(back.ok());
    // Compared as integers because NaN is unequal to itself and -0.0 equals 0.0; a float
    // comparison would fail good results and miss a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back.value().x), bits);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back.value().y), bits ^ 1u);
  }
}

using ReadFn = std::function<bool(WireReader&)>;

// Hides the type behind one signature, so a single table can hold reads of different types. The
// decoded value is dropped, as only success and the reader's error matter here.
template <class T>
ReadFn reads() {
  return [](WireReader& r) {
    T v{};
    return quorvel::wire::decode(r, v);
  };
}

// end_of_data carries the number of bytes still missing, not the number wanted: after FD eight
// bytes are due, so FD 01 02 03 lacks 5. A text that claims 2^40 bytes and has one lacks 2^40 - 1.
TEST(WireCodec, ReaderFaults) {
  const struct {
    const char* name;
    const char* bytes;
    ReadFn read;
    // integer_form pairs the width asked for with the marker found, which is refused even when its
    // whole payload is there. The rows also show that enumeration tags are read as u32 and list
    // counts as u64. In the failing list element, offset 0 counts from the start of that text, not
    // of the input.
    WireError error;
  } cases[] = {
      {"empty u32", "", reads<std::uint32_t>(), WireError::end_of_data(1)},
      {"u32 given as 64-bit", "FD 05 00 00 00 00 00 00 00", reads<std::uint32_t>(),
       WireError::integer_form(IntWidth::U32, IntMarker::Bits64)},
      {"i32 given as 64-bit", "FD 05 00 00 00 00 00 00 00", reads<std::int32_t>(),
       WireError::integer_form(IntWidth::I32, IntMarker::Bits64)},
      {"u32 128-bit marker", "FE", reads<std::uint32_t>(),
       WireError::integer_form(IntWidth::U32, IntMarker::Bits128)},
      {"u64 reserved marker", "FF", reads<std::uint64_t>(),
       WireError::integer_form(IntWidth::U64, IntMarker::Reserved)},
      {"i64 128-bit marker", "FE 00", reads<std::int64_t>(),
       WireError::integer_form(IntWidth::I64, IntMarker::Bits128)},
      {"i32 reserved marker", "FF", reads<std::int32_t>(),
       WireError::integer_form(IntWidth::I32, IntMarker::Reserved)},
      {"16-bit form cut short", "FB 05", reads<std::uint32_t>(), WireError::end_of_data(1)},
      {"32-bit form with only its marker", "FC", reads<std::uint32_t>(), WireError::end_of_data(4)},
      {"64-bit form cut short", "FD 01 02 03", reads<std::uint64_t>(), WireError::end_of_data(5)},
      {"bool byte 2", "02", reads<bool>(), WireError::boolean(2)},
      {"bool byte FF", "FF", reads<bool>(), WireError::boolean(255)},
      {"empty bool", "", reads<bool>(), WireError::end_of_data(1)},
      {"option tag 2", "02 01 61", reads<std::optional<std::string>>(), WireError::option_tag(2)},
      {"empty option", "", reads<std::optional<std::string>>(), WireError::end_of_data(1)},
      {"text longer than the bytes", "05 61 62 63", reads<std::string>(),
       WireError::end_of_data(2)},
      {"text length near 2^40", "FD 00 00 00 00 00 01 00 00 61", reads<std::string>(),
       WireError::end_of_data((1ull << 40) - 1)},
      {"f32 cut short", "00 00 80", reads<float>(), WireError::end_of_data(1)},
      {"f64 with nothing", "", reads<double>(), WireError::end_of_data(8)},
      {"Vec2 of six bytes", "00 00 80 3F 00 00", reads<quorvel::Vec2>(), WireError::end_of_data(2)},
      {"TargetType 6", "06", reads<quorvel::TargetType>(), WireError::variant_out_of_range(6, 6)},
      {"MobKind 12", "0C", reads<quorvel::MobKind>(), WireError::variant_out_of_range(12, 12)},
      {"HouseKind 3", "03", reads<quorvel::HouseKind>(), WireError::variant_out_of_range(3, 3)},
      {"HouseFacing 2", "02", reads<quorvel::HouseFacing>(), WireError::variant_out_of_range(2, 2)},
      {"enumeration tag as 64-bit", "FD 00 00 00 00 00 00 00 00", reads<quorvel::HouseKind>(),
       WireError::integer_form(IntWidth::U32, IntMarker::Bits64)},
      {"list count as 128-bit", "FE", reads<std::vector<std::string>>(),
       WireError::integer_form(IntWidth::U64, IntMarker::Bits128)},
      {"list element fails", "02 01 61 01 FF", reads<std::vector<std::string>>(),
       WireError::utf8(0, 1)},
      {"pair cut after its first", "01 61", reads<std::pair<std::string, std::int32_t>>(),
       WireError::end_of_data(1)},
  };
  for (const auto& c : cases) {
    const auto bytes = hex(c.bytes);
    WireReader r(bytes);
    // EXPECT rather than ASSERT, so one wrong case does not hide those after it.
    EXPECT_FALSE(c.read(r)) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name << ": got " << r.error().text();
  }
}

TEST(WireCodec, Utf8FaultsReportValidPrefixAndSequenceLength) {
  const struct {
    const char* bytes;
    // The number of bytes before the faulty sequence: C3 A9 C3 28 has one good two-byte character,
    // so 2.
    std::uint64_t valid_up_to;
    // How many bytes the bad sequence spans, or nothing when the text ends inside a sequence that
    // more bytes could complete. E2 82 41 gives 2, as 41 breaks a good start; E2 82 alone gives
    // nothing.
    std::optional<std::uint8_t> error_len;
  } cases[] = {
      {"FF", 0, 1},
      {"61 C3", 1, std::nullopt},  // two-byte sequence cut at the end
      {"80", 0, 1},                // lone continuation byte
      {"C0 80", 0, 1},             // overlong
      {"C1 BF", 0, 1},             // overlong
      {"E0 80 80", 0, 1},          // overlong three-byte form
      {"ED A0 80", 0, 1},          // surrogate
      {"F0 80 80 80", 0, 1},       // overlong four-byte form
      {"F4 90 80 80", 0, 1},       // above U+10FFFF
      {"F5 80 80 80", 0, 1},
      {"E2 82", 0, std::nullopt},  // could still be completed
      {"F0 9F 98", 0, std::nullopt},
      {"E2 82 41", 0, 2},
      {"F0 9F 98 41", 0, 3},
      {"C3 A9 C3 28", 2, 1},
      {"61 62 63 64 65 66 67 68 FF", 8, 1},  // past the eight-byte ASCII skip
      {"61 62 63 64 65 66 67 68 69 E2 82", 9, std::nullopt},
  };
  for (const auto& c : cases) {
    // Not const, because a length byte is put in front further down.
    auto bytes = hex(c.bytes);
    const auto e = quorvel::check_utf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(e.has_value()) << c.bytes;
    EXPECT_EQ(*e, WireError::utf8(c.valid_up_to, c.error_len)) << c.bytes << ": " << e->text();

    // Inside a text the same fault fails the read.
    bytes.insert(bytes.begin(), static_cast<std::uint8_t>(bytes.size()));
    // Made after the insert, which may move the vector's storage. One length byte is enough, since
    // the longest case has 11 bytes and lengths up to 250 take one byte.
    WireReader r(bytes);
    std::string s;
    EXPECT_FALSE(r.read_text(s));
    // The same offsets as from check_utf8, so the length byte is not counted.
    EXPECT_EQ(r.error(), WireError::utf8(c.valid_up_to, c.error_len)) << c.bytes;
  }
  // The first and last characters of the encoded lengths, and the neighbours of the surrogate
  // range, U+D7FF and U+E000. The last entry has sixteen ASCII bytes before a two-byte character,
  // so the full check must take over after the skip.
  const char* valid[] = {"",
                         "abc",
                         "\xC2\x80",
                         "\xDF\xBF",
                         "\xE0\xA0\x80",
                         "\xED\x9F\xBF",
                         "\xEE\x80\x80",
                         "\xF0\x90\x80\x80",
                         "\xF4\x8F\xBF\xBF",
                         "0123456789abcdef\xC3\xA9xyz"};
  for (const char* v : valid) EXPECT_FALSE(quorvel::check_utf8(v).has_value()) << v;
}

TEST(WireCodec, ANonAsciiByteAnywhereInATextLeavesTheFastPath) {
  // The reader checks plain ASCII several bytes at a time: a byte above 0x7F at any place of a
  // text of any length must still reach the full check.
  for (std::size_t len = 1; len <= 40; ++len) {
    for (std::size_t at = 0; at < len; ++at) {
      // One byte more than the text, for the length in front; 40 still fits the one-byte form.
      std::vector<std::uint8_t> bytes(len + 1, 'a');
      bytes[0] = static_cast<std::uint8_t>(len);
      bytes[1 + at] = 0xFF;
      WireReader r(bytes);
      std::string s;
      ASSERT_FALSE(r.read_text(s)) << "length " << len << ", byte " << at;
      // All bytes before the fault are 'a', so the valid prefix is exactly its position.
      EXPECT_EQ(r.error(), WireError::utf8(at, 1)) << "length " << len << ", byte " << at;
    }
  }
}

TEST(WireCodec, HugeListCountReservesLittleAndFailsAtTheEnd) {
  // A count of 1,000,000 followed by two stacks.
  auto bytes = hex("FC 40 42 0F 00");
  // The count promises far more stacks than the two appended, so the bytes run out where the third
  // should begin.
  const auto stack = quorvel::wire::encode_bytes(quorvel::ItemStack{"Bread", 5, 20, "Food"});
  bytes.insert(bytes.end(), stack.begin(), stack.end());
  bytes.insert(bytes.end(), stack.begin(), stack.end());
  WireReader r(bytes);
  std::vector<quorvel::ItemStack> v;
  EXPECT_FALSE(quorvel::wire::decode(r, v));
  // One byte is missing: the length that opens the third stack's first text.
  EXPECT_EQ(r.error(), WireError::end_of_data(1));
  // Two stacks could be read, yet the failed decode leaves none of them in the target.
  EXPECT_TRUE(v.empty());
  // The reservation was bounded by the bytes that followed the count, far below the count.
  EXPECT_LE(v.capacity(), 2 * stack.size());

  // A count of 2^40 for a map behaves the same.
  const auto map_bytes = hex("FD 00 00 00 00 00 01 00 00 01 61 01 62");
  WireReader mr(map_bytes);
  std::unordered_map<std::string, std::string> m;
  EXPECT_FALSE(quorvel::wire::decode(mr, m));
  // One pair, "a" to "b", is complete; the length of the second key is what is missing.
  EXPECT_EQ(mr.error(), WireError::end_of_data(1));
  // A loose limit, since the standard library chooses the bucket count itself.
  EXPECT_LE(m.bucket_count(), 64u);
}

TEST(WireCodec, ReserveBoundIsTheSmallestOfCountBytesAndOneMebibyte) {
  struct Big {
    char b[4096];
  };
  // 1 MiB holds 256 elements of 4096 bytes, which is less than both the count and the bytes left.
  EXPECT_EQ(quorvel::wire::reserve_bound<Big>(1000, 100000), 256u);
  // With no third argument an element counts as at least one byte, so 10 bytes left allow 10
  // elements.
  EXPECT_EQ(quorvel::wire::reserve_bound<Big>(1000, 10), 10u);
  EXPECT_EQ(quorvel::wire::reserve_bound<Big>(3, 100000), 3u);
  EXPECT_EQ(quorvel::wire::reserve_bound<char>(1ull << 40, 1ull << 30), 1u << 20);
}

// The optional third argument is the least an element takes on the wire; the bytes left are
// divided by it before the smallest bound is chosen.
TEST(WireCodec, ReserveBoundCountsTheFewestBytesAnElementTakes) {
  struct Big {
    char b[4096];
  };
  EXPECT_EQ(quorvel::wire::reserve_bound<Big>(1000, 100000, 50), 256u);  // the 1 MiB bound
  // 100 / 8 is rounded down: a thirteenth element could not be complete.
  EXPECT_EQ(quorvel::wire::reserve_bound<char>(1000, 100, 8), 12u);
  EXPECT_EQ(quorvel::wire::reserve_bound<char>(1000, 100, 0), 100u);  // no size counts as one byte

  // The fewest bytes per element, as the reservations use them.
  using quorvel::wire::min_wire_size;
  EXPECT_EQ(min_wire_size<float>(), 4u);
  EXPECT_EQ(min_wire_size<double>(), 8u);
  // One byte despite the 64-bit type, because small values use the short form.
  EXPECT_EQ(min_wire_size<std::int64_t>(), 1u);
  EXPECT_EQ(min_wire_size<quorvel::Vec2>(), 8u);
  EXPECT_EQ(min_wire_size<quorvel::ItemStack>(), 4u);
  // An empty option is just its tag, whatever the size of the type inside.
  EXPECT_EQ((min_wire_size<std::optional<quorvel::ItemStack>>()), 1u);
  // The sum of both halves: an empty text's length byte and a one-byte integer.
  EXPECT_EQ((min_wire_size<std::pair<std::string, std::int32_t>>()), 2u);
  EXPECT_EQ(min_wire_size<quorvel::CharLook>(), 4u + 6u * 4u);
  // Every value it reports can really be that short: a default record encodes to its minimum.
  EXPECT_EQ(quorvel::wire::encode_bytes(quorvel::CharLook{}).size(),
            min_wire_size<quorvel::CharLook>());
  EXPECT_EQ(quorvel::wire::encode_bytes(quorvel::ItemStack{}).size(),
            min_wire_size<quorvel::ItemStack>());
}

// The input holds two entries for "Head", first "a" and then "b". An insert that keeps an existing
// entry would leave "a" and fail here; the map also ends up smaller than the count it was sent
// with.
TEST(WireCodec, RepeatedMapKeyKeepsTheLaterValue) {
  auto m = quorvel::wire::decode_bytes<quorvel::EquipmentMap>(
      hex("02 04 48 65 61 64 01 61 04 48 65 61 64 01 62"));
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m.value(), (quorvel::EquipmentMap{{"Head", "b"}}));
}

TEST(WireError, TextNamesTheKindAndItsValues) {
  const struct {
    WireError e;
    // Fragments rather than whole messages, so the wording may change as long as the kind and the
    // numbers stay.
    std::vector<std::string> parts;
  } cases[] = {
      {WireError::end_of_data(2), {"end of data", "2"}},
      {WireError::integer_form(IntWidth::U32, IntMarker::Bits64),
       {"integer", "unsigned 32-bit", "64-bit"}},
      {WireError::integer_form(IntWidth::I64, IntMarker::Reserved),
       {"integer", "signed 64-bit", "reserved"}},
      {WireError::boolean(2), {"boolean", "2"}},
      {WireError::utf8(1, std::nullopt), {"UTF-8", "1"}},
      {WireError::utf8(3, 2), {"UTF-8", "3", "2"}},
      {WireError::option_tag(2), {"option", "0 to 1", "2"}},
      {WireError::variant_out_of_range(34, 34), {"variant", "34", "variant index 0 <= i < 34"}},
  };
  for (const auto& c : cases) {
    const std::string t = c.e.text();
    // The text must stay on one line.
    EXPECT_EQ(t.find('\n'), std::string::npos);
    for (const auto& p : c.parts) EXPECT_NE(t.find(p), std::string::npos) << t << " lacks " << p;
  }
  EXPECT_NE(
      WireError::variant_out_of_range(6, 6).variant_message().find("variant index 0 <= i < 6"),
      std::string::npos);
}

}  // namespace
