#include "quorvel/dense_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hex.hpp"
#include "quorvel/testsupport/alloc_probe.hpp"
#include "quorvel/wire_codec.hpp"

namespace {

using Texts = quorvel::DenseMap<std::string, std::string>;
using Ids = quorvel::DenseMap<std::uint32_t, int>;

std::string entries_of(const Texts& m) {
  std::string out;
  for (const auto& [k, v] : m) out += k + "=" + v + ";";
  return out;
}

TEST(DenseMap, KeepsInsertionOrderAndUniqueKeys) {
  Texts m{{"b", "1"}, {"a", "2"}, {"b", "3"}};  // the first of repeated keys is kept
  EXPECT_EQ(entries_of(m), "b=1;a=2;");
  EXPECT_FALSE(m.try_emplace("a", "x").second);
  EXPECT_TRUE(m.try_emplace("c", "4").second);
  m["aa"] = "5";
  m.insert_or_assign(std::string("b"), "6");
  EXPECT_EQ(entries_of(m), "b=6;a=2;c=4;aa=5;");
  EXPECT_EQ(m.find(std::string_view("aa"))->second, "5");
  EXPECT_EQ(m.find("zz"), m.end());
  EXPECT_TRUE(m.contains("c"));
  EXPECT_EQ(m.count("d"), 0u);
  EXPECT_EQ(m.at("c"), "4");
  EXPECT_THROW((void)m.at("q"), std::out_of_range);
  EXPECT_EQ(m.erase("aa"), 1u);
  EXPECT_EQ(m.erase("aa"), 0u);
  EXPECT_EQ(m.size(), 3u);
  // Equality ignores order, as for unordered maps.
  EXPECT_EQ(m, (Texts{{"c", "4"}, {"a", "2"}, {"b", "6"}}));
  EXPECT_NE(m, (Texts{{"c", "4"}, {"a", "2"}, {"b", "7"}}));
  EXPECT_NE(m, (Texts{{"c", "4"}, {"a", "2"}}));
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_FALSE(m.contains("b"));
  m["b"] = "again";
  EXPECT_EQ(entries_of(m), "b=again;");
}

TEST(DenseMap, EmptyMapFindsNothing) {
  const Ids m;
  EXPECT_EQ(m.find(7u), m.end());
  EXPECT_FALSE(m.contains(0u));
  EXPECT_THROW((void)m.at(0u), std::out_of_range);
}

// Erasing shifts later members of a probe run back; every pattern of erasures must leave the rest
// findable and the erased keys gone, through growth of the index as well.
TEST(DenseMap, ErasuresKeepEveryOtherKeyFindable) {
  struct Case {
    const char* name;
    std::uint32_t count;
    std::uint32_t stride;  // keys are i * stride: strides of powers of two crowd a plain index
    std::uint32_t erase_every;
  };
  const Case cases[] = {
      {"sequential, every other erased", 1000, 1, 2},
      {"stride 1024, every third erased", 700, 1024, 3},
      {"stride 2^20, all erased", 300, 1u << 20, 1},
      {"sparse, every seventh erased", 2000, 2654435761u, 7},
      {"eight, kept without an index", 8, 5, 2},
      {"nine, indexed from the ninth on", 9, 5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ids m;
    std::set<std::uint32_t> kept;
    for (std::uint32_t i = 0; i < c.count; ++i) {
      m[i * c.stride] = static_cast<int>(i);
      kept.insert(i * c.stride);
    }
    for (std::uint32_t i = 0; i < c.count; i += c.erase_every) {
      ASSERT_EQ(m.erase(i * c.stride), 1u);
      kept.erase(i * c.stride);
    }
    ASSERT_EQ(m.size(), kept.size());
    for (std::uint32_t i = 0; i < c.count; ++i) {
      const auto it = m.find(i * c.stride);
      if (kept.contains(i * c.stride)) {
        ASSERT_NE(it, m.end()) << i;
        EXPECT_EQ(it->second, static_cast<int>(i));
      } else {
        EXPECT_EQ(it, m.end()) << i;
      }
    }
    // Insert again after the erasures: no stale index entry may shadow the new ones.
    for (std::uint32_t i = 0; i < c.count; i += c.erase_every) m[i * c.stride] = -1;
    EXPECT_EQ(m.size(), c.count);
    for (std::uint32_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(m.at(i * c.stride), i % c.erase_every == 0 ? -1 : static_cast<int>(i));
    }
  }
}

TEST(DenseMap, EraseByIteratorMovesTheLastEntryIntoTheHole) {
  Texts m{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}};
  auto it = m.erase(m.find("b"));
  EXPECT_EQ(it->first, "d");
  EXPECT_EQ(entries_of(m), "a=1;d=4;c=3;");
  EXPECT_EQ(m.at("d"), "4");
  it = m.erase(m.find("c"));  // the last entry: nothing moves
  EXPECT_EQ(it, m.end());
  EXPECT_EQ(entries_of(m), "a=1;d=4;");
}

TEST(DenseMap, DecodesInWireOrderAndTheLaterRepeatWins) {
  // Entries "c"->"1", "a"->"2", "c"->"3", "b"->"4".
  auto m = quorvel::wire::decode_bytes<Texts>(
      testhex::hex("04 01 63 01 31 01 61 01 32 01 63 01 33 01 62 01 34"));
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(entries_of(m.value()), "c=3;a=2;b=4;");
  EXPECT_EQ(quorvel::wire::encode_bytes(m.value()),
            testhex::hex("03 01 63 01 33 01 61 01 32 01 62 01 34"));
}

TEST(DenseMap, ARepeatedKeyReadsItsTextOverTheHeldOne) {
  // A long text read over a short one and the other way round: the held buffer is reused or
  // replaced without a leak (the sanitizer build checks).
  const std::string long_a(40, 'a');
  const std::string long_b(30, 'b');
  Texts source;
  source["k"] = long_a;
  source["j"] = "s";
  auto bytes = quorvel::wire::encode_bytes(source);
  const auto again = quorvel::wire::encode_bytes(Texts{{"k", "t"}, {"j", long_b}});
  bytes[0] += 2;  // four entries: the two above, then "k" -> "t" and "j" -> long_b
  bytes.insert(bytes.end(), again.begin() + 1, again.end());
  auto m = quorvel::wire::decode_bytes<Texts>(bytes);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(entries_of(m.value()), "k=t;j=" + long_b + ";");
}

// Entries and index share nothing with the entry count; a map of a few entries has no index.
TEST(DenseMap, DecodingTakesAtMostTwoAllocationsWhateverTheEntryCount) {
  const struct {
    std::uint32_t entries;
    std::uint64_t allocations;
  } cases[] = {{500, 2}, {9, 2}, {8, 1}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    Ids source;
    for (std::uint32_t i = 0; i < c.entries; ++i) source[i * 3] = static_cast<int>(i);
    const auto bytes = quorvel::wire::encode_bytes(source);
    const auto before = quorvel::testsupport::allocation_count();
    auto m = quorvel::wire::decode_bytes<Ids>(bytes);
    EXPECT_EQ(quorvel::testsupport::allocation_count() - before, c.allocations);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m.value(), source);
  }
}

// Keys a hostile server could send: all in one home slot of a 4096-slot index hashed without a
// secret (the key times a fixed odd constant, high bits). Under the per-process key they must
// spread, or each lookup walks a run of thousands.
std::vector<std::uint32_t> keys_aimed_at_an_unkeyed_index(std::size_t count) {
  std::vector<std::uint32_t> keys;
  for (std::uint32_t k = 0; keys.size() < count; ++k) {
    if (((std::uint64_t{k} * 0x9E3779B97F4A7C15ull) >> 52) == 0x5A5) keys.push_back(k);
  }
  return keys;
}

TEST(DenseMap, KeysAimedAtAFixedHashSpreadOverTheIndex) {
  const auto keys = keys_aimed_at_an_unkeyed_index(2048);
  const auto& seed = quorvel::dense_detail::process_hash_seed();
  std::set<std::uint32_t> homes;
  for (auto k : keys) homes.insert(quorvel::dense_detail::index_hash(k, seed) >> 20);
  // 2048 random picks of 4096 slots land on about 1600 distinct ones.
  EXPECT_GT(homes.size(), 1400u);

  Ids m;
  for (std::size_t i = 0; i < keys.size(); ++i) m[keys[i]] = static_cast<int>(i);
  ASSERT_EQ(m.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(m.at(keys[i]), static_cast<int>(i));
}

TEST(DenseMap, TheIndexHashDependsOnTheSecret) {
  const quorvel::dense_detail::HashSeed a{1, 3, 5}, b{2, 3, 5}, c{1, 3, 7};
  using quorvel::dense_detail::index_hash;
  for (const std::string_view text : {"", "a", "account7:adventurer7", "sixteen-bytes-ab"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(index_hash(text, a), index_hash(text, b));
    EXPECT_NE(index_hash(text, a), index_hash(text, c));
  }
  for (const std::uint32_t id : {0u, 1u, 1000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_NE(index_hash(id, a), index_hash(id, b));
    EXPECT_NE(index_hash(id, a), index_hash(id, c));
  }
  // Texts that differ only in their last, partial word, or only in length, still differ.
  EXPECT_NE(index_hash(std::string_view("account1:x"), a),
            index_hash(std::string_view("account1:y"), a));
  EXPECT_NE(index_hash(std::string_view("ab"), a), index_hash(std::string_view("ab\0", 3), a));
}

}  // namespace
