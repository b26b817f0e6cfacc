#include "quorvel/flat_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "hex.hpp"
#include "quorvel/records.hpp"
#include "quorvel/wire_codec.hpp"

namespace {

using Map = quorvel::FlatMap<std::string, std::string>;

template <class M>
std::string keys_of(const M& m) {
  std::string out;
  for (const auto& [k, v] : m) out += k + "=" + v + ";";
  return out;
}

TEST(FlatMap, StaysSortedWithUniqueKeys) {
  Map m{{"b", "1"}, {"a", "2"}, {"b", "3"}};  // the first of repeated keys is kept, as in std::map
  EXPECT_EQ(keys_of(m), "a=2;b=1;");
  EXPECT_FALSE(m.try_emplace("a", "x").second);
  EXPECT_TRUE(m.try_emplace("c", "4").second);
  m["aa"] = "5";
  m.insert_or_assign(std::string("b"), "6");
  EXPECT_EQ(keys_of(m), "a=2;aa=5;b=6;c=4;");
  EXPECT_EQ(m.find(std::string_view("aa"))->second, "5");
  EXPECT_EQ(m.find("zz"), m.end());
  EXPECT_TRUE(m.contains("c"));
  EXPECT_EQ(m.count("d"), 0u);
  EXPECT_EQ(m.erase("aa"), 1u);
  EXPECT_EQ(m.erase("aa"), 0u);
  EXPECT_EQ(m.at("c"), "4");
  EXPECT_THROW((void)m.at("q"), std::out_of_range);
  EXPECT_EQ(m, (Map{{"c", "4"}, {"b", "6"}, {"a", "2"}}));
}

TEST(FlatMap, DecodesKeysInAnyOrderAndTheLaterRepeatWins) {
  // Entries "c"->"1", "a"->"2", "c"->"3", "b"->"4".
  auto m = quorvel::wire::decode_bytes<quorvel::EquipmentMap>(
      testhex::hex("04 01 63 01 31 01 61 01 32 01 63 01 33 01 62 01 34"));
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(keys_of(m.value()), "a=2;b=4;c=3;");
}

// A key that counts how often entries are moved, to see how much work filing them takes.
struct MovedKey {
  std::uint32_t v = 0;
  static inline std::size_t moves = 0;

  MovedKey() = default;
  MovedKey(const MovedKey&) = default;
  MovedKey& operator=(const MovedKey&) = default;
  MovedKey(MovedKey&& o) noexcept : v(o.v) { ++moves; }
  MovedKey& operator=(MovedKey&& o) noexcept {
    v = o.v;
    ++moves;
    return *this;
  }
  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.v);
  }
  bool operator<(const MovedKey& o) const { return v < o.v; }
  bool operator==(const MovedKey& o) const { return v == o.v; }
};

TEST(FlatMap, DecodesLikeAnOrderedMapInAnyOrderAndLength) {
  // Keys as sent: ascending, descending and shuffled with repeats, short and long. The decoded map
  // must hold what an ordered map that lets the later repeat win holds.
  const auto ascending = [](std::uint32_t n) {
    std::vector<std::uint32_t> k;
    for (std::uint32_t i = 0; i < n; ++i) k.push_back(i * 3);
    return k;
  };
  const auto descending = [](std::uint32_t n) {
    std::vector<std::uint32_t> k;
    for (std::uint32_t i = n; i > 0; --i) k.push_back(i * 3);
    return k;
  };
  const auto repeats = [](std::uint32_t n) {
    std::vector<std::uint32_t> k;
    for (std::uint32_t i = 0; i < n; ++i) k.push_back((i * 7919u) % (n / 3 + 1));
    return k;
  };
  const struct {
    const char* name;
    std::vector<std::uint32_t> keys;
  } cases[] = {
      {"12 ascending", ascending(12)},     {"12 descending", descending(12)},
      {"12 with repeats", repeats(12)},    {"500 ascending", ascending(500)},
      {"500 descending", descending(500)}, {"500 with repeats", repeats(500)},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes;
    quorvel::WireWriter w(bytes);
    w.put_u64(c.keys.size());
    std::map<std::uint32_t, std::int32_t> expected;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      w.put_u32(c.keys[i]);
      w.put_i32(static_cast<std::int32_t>(i));
      expected[c.keys[i]] = static_cast<std::int32_t>(i);
    }
    auto m = quorvel::wire::decode_bytes<quorvel::FlatMap<std::uint32_t, std::int32_t>>(bytes);
    ASSERT_TRUE(m.ok()) << c.name;
    EXPECT_EQ(m.value().size(), expected.size()) << c.name;
    EXPECT_TRUE(std::equal(
        m.value().begin(), m.value().end(), expected.begin(), expected.end(),
        [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }))
        << c.name;
  }
}

TEST(FlatMap, ALongMapInReverseOrderIsFiledWithoutMovingEveryEntryEachTime) {
  // Filing each entry of a reversed map in turn would move all before it: 8 million moves here,
  // which a hostile reply could use to stall the client for a minute.
  constexpr std::uint32_t n = 4096;
  std::vector<std::uint8_t> bytes;
  quorvel::WireWriter w(bytes);
  w.put_u64(n);
  for (std::uint32_t i = n; i > 0; --i) {
    w.put_u32(i);
    w.put_i32(0);
  }
  MovedKey::moves = 0;
  auto m = quorvel::wire::decode_bytes<quorvel::FlatMap<MovedKey, std::int32_t>>(bytes);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m.value().size(), n);
  EXPECT_EQ(m.value().begin()->first.v, 1u);
  EXPECT_LE(MovedKey::moves, 64u * n);
}

}  // namespace
