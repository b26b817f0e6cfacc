#include "quorvel/flat_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "hex.hpp"
#include "quorvel/records.hpp"
#include "quorvel/wire_codec.hpp"

namespace {

using Map = quorvel::FlatMap<std::string, std::string>;

std::string keys_of(const Map& m) {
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

}  // namespace
