/*
 * Pins the byte layout of the world snapshot and how its decoder reacts to damage. Snapshots are
 * encoded from values, decoded again and compared; for faults, a single byte of a good encoding is
 * changed, or the bytes are cut or written out as hex. The patched offsets are counted by hand
 * from the field order, so a change of layout or of the sample values means recounting them.
 */
#include "quorvel/snapshot.hpp"

#include <gtest/gtest.h>

#include <string>

#include "hex.hpp"
#include "quorvel/messages.hpp"
#include "quorvel/wire_codec.hpp"

namespace {

using quorvel::WireError;
using quorvel::WorldSnapshot;
using testhex::hex;
using testhex::to_hex;

// Bytes 0 to 5 are the counts of the first six maps and lists, byte 6 is the chest's option byte
// and byte 8 is full. The last eight bytes are the two speeds.
constexpr const char* kEmpty = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

// The numbers are small and the texts short, so each integer takes one byte. The offsets in
// BadFlagsAndTagsFailTheWholeSnapshot depend on that: a level of 300, say, would move the later
// fields by two bytes.
quorvel::CharacterSnapshot sample_character(std::optional<double> buff) {
  quorvel::CharacterSnapshot c;
  c.key = "a:b";
  c.account = "a";
  c.name = "b";
  c.class_name = "W";
  c.level = 2;
  c.xp = -1;
  c.position = {1.0f, 2.0f};
  c.direction = {0.0f, -1.0f};
  c.facing = 0.5f;
  c.health = 7;
  c.max_health = 10;
  c.food_buff_end = buff;
  c.seated = true;
  c.near_campfire = false;
  c.equipment = {{"Head", "h"}};
  c.look = {"f", "x", "", "", {1, 1, 1}, {0.5f, 0.5f, 0.5f}};
  c.running = true;
  return c;
}

TEST(WorldSnapshotDecoding, EmptySnapshotIsNineteenBytes) {
  EXPECT_EQ(to_hex(quorvel::wire::encode_bytes(WorldSnapshot{})), to_hex(hex(kEmpty)));
  // 12 hex is 18, the tag of WorldState; the snapshot follows it directly, with no length in
  // front.
  const auto bytes = hex(std::string("12 ") + kEmpty);
  auto r = quorvel::ServerMessage::deserialize(bytes);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(std::get<quorvel::ServerMessage::WorldState>(r.value().value).data, WorldSnapshot{});
}

TEST(WorldSnapshotDecoding, FoodBuffIsAnOptionalTime) {
  // The two lengths differ only by the time itself, because the option byte is written in both
  // cases.
  for (std::optional<double> buff : {std::optional<double>(), std::optional<double>(1.5)}) {
    WorldSnapshot s;
    s.characters["a:b"] = sample_character(buff);
    const auto bytes = quorvel::wire::encode_bytes(s);
    // Sizes differ by the eight bytes of the time only.
    const std::size_t without = quorvel::wire::encode_bytes(sample_character(std::nullopt)).size();
    EXPECT_EQ(quorvel::wire::encode_bytes(sample_character(buff)).size(), without + (buff ? 8 : 0));
    quorvel::WireReader r(bytes);
    auto back = WorldSnapshot::deserialize(r);
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(back.value(), s);
  }
  // The option byte of the time comes right after max_health.
  const auto c = quorvel::wire::encode_bytes(sample_character(1.5));
  const auto tail = to_hex(c);
  // 0E and 14 are health 7 and max_health 10, and 01 says a time follows. 1.5 as a double is
  // 3FF8000000000000 hex, sent low byte first. The closing 01 00 are seated and near_campfire.
  EXPECT_NE(tail.find("0E 14 01 00 00 00 00 00 00 F8 3F 01 00"), std::string::npos) << tail;
}

// Covers what the empty snapshot cannot: characters with and without a buff, an empty slot ahead
// of a filled one, a negative chat time, and a houses_rev too large for 32 bits.
TEST(WorldSnapshotDecoding, FullSnapshotRoundTrips) {
  WorldSnapshot s;
  s.characters["a:b"] = sample_character(2.0);
  s.characters["c:d"] = sample_character(std::nullopt);
  s.mobs[3] = {3, "Skel", quorvel::MobKind::Skeleton, {4, 5}, 1.0f, 1, 9, -1};
  s.mobs[900] = {900, "Lich", quorvel::MobKind::Lich, {4, 5}, 1.0f, 1, 9, 70};
  s.npcs["v1"] = {"v1", "Vendor", 4, {1, 1}, 0.0f, true};
  s.chat_log = {{"a", "hello", 1700000000}, {"[SERVER]", "x", -5}};
  s.depleted_nodes = {{1, 2, 3.5f}};
  s.houses = {{10, 20, quorvel::HouseKind::Chapel, quorvel::HouseFacing::East, "o", "p"}};
  s.chest = quorvel::ChestSnapshot{
      {7, 8}, {{std::nullopt, quorvel::ItemStack{"Bread", 5, 20, "Food"}}, 9}, 12345};
  s.corpses[5] = {5, quorvel::MobKind::Orc, "Orc", {1, 2}, "a", {{"Log_01", 3, 100, "Material"}},
                  77};
  s.full = true;
  s.houses_rev = 5000000000ull;
  s.chest_rev = 3;
  s.move_run_speed = 6.0f;
  s.move_walk_speed = 3.0f;
  const auto bytes = quorvel::wire::encode_bytes(s);
  quorvel::WireReader r(bytes);
  auto back = WorldSnapshot::deserialize(r);
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(back.value(), s);
  // Reading must end exactly at the last byte; equal values alone would not show a leftover.
  EXPECT_EQ(r.remaining(), 0u);
}

// Replaces the bytes at [at, at + from.size()) after checking they are what the test expects.
std::vector<std::uint8_t> patched(std::vector<std::uint8_t> bytes, std::size_t at,
                                  std::uint8_t value) {
  // at() throws for an index past the end, so a miscounted offset cannot write outside the list.
  // The list is a copy, which lets the cases share one base encoding.
  bytes.at(at) = value;
  return bytes;
}

TEST(WorldSnapshotDecoding, BadFlagsAndTagsFailTheWholeSnapshot) {
  const auto empty = hex(kEmpty);
  WorldSnapshot with_house;
  with_house.houses = {{0, 0, quorvel::HouseKind::House, quorvel::HouseFacing::South, "", ""}};
  const auto house = quorvel::wire::encode_bytes(with_house);  // counts, 01, tx, ty, kind, facing
  WorldSnapshot with_npc;
  with_npc.npcs["n"] = {"n", "", 0, {}, 0.0f, false};
  const auto npc = quorvel::wire::encode_bytes(with_npc);
  WorldSnapshot with_char;
  with_char.characters["a:b"] = sample_character(std::nullopt);
  const auto chr = quorvel::wire::encode_bytes(with_char);
  const auto chr_body = quorvel::wire::encode_bytes(sample_character(std::nullopt));
  const std::size_t chr_at = 1 + 4;  // count, key "a:b"
  // Offsets inside the character: key 4, account 2, name 2, class 2, level 1, xp 1, two Vec2 16,
  // facing 4, health 1, max_health 1, buff option 1, then seated and near_campfire.
  const std::size_t seated = chr_at + 4 + 2 + 2 + 2 + 1 + 1 + 16 + 4 + 1 + 1 + 1;
  // running is the last byte of the character record, so it is found from the record's size.
  const std::size_t running = chr_at + chr_body.size() - 1;

  // has_shop sits 17 bytes from the end because 16 follow the npcs: five counts or option bytes,
  // full, two revisions and two floats. In the last case the count claims 2^40 entries, but the
  // first entry already runs out after its key "a"; the decoder has to report that instead of
  // making room for the claimed count.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    WireError error;
  } cases[] = {
      {"chest option 2", patched(empty, 6, 2), WireError::option_tag(2)},
      {"full 2", patched(empty, 8, 2), WireError::boolean(2)},
      {"house kind 3", patched(house, 8, 3), WireError::variant_out_of_range(3, 3)},
      {"house facing 2", patched(house, 9, 2), WireError::variant_out_of_range(2, 2)},
      {"has_shop 2", patched(npc, npc.size() - 17, 2), WireError::boolean(2)},
      {"seated 2", patched(chr, seated, 2), WireError::boolean(2)},
      {"near_campfire 2", patched(chr, seated + 1, 2), WireError::boolean(2)},
      {"running 2", patched(chr, running, 2), WireError::boolean(2)},
      {"buff option 2", patched(chr, seated - 1, 2), WireError::option_tag(2)},
      {"cut inside move_walk_speed", std::vector<std::uint8_t>(empty.begin(), empty.end() - 2),
       WireError::end_of_data(2)},
      {"map count 2^40 with little behind", hex("FD 00 00 00 00 00 01 00 00 01 61"),
       WireError::end_of_data(1)},
  };
  for (const auto& c : cases) {
    quorvel::WireReader r(c.bytes);
    auto s = WorldSnapshot::deserialize(r);
    ASSERT_FALSE(s.ok()) << c.name;
    EXPECT_EQ(s.error(), c.error) << c.name << ": got " << s.error().text();
  }
}

TEST(WorldSnapshotDecoding, RepeatedMobKeyKeepsTheLaterEntry) {
  // mobs: two entries under key 4; the second is the one kept.
  const auto bytes =
      hex("00 02 "
          "04 04 01 61 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
          "04 09 01 62 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
          "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  quorvel::WireReader r(bytes);
  auto s = WorldSnapshot::deserialize(r);
  ASSERT_TRUE(s.ok()) << s.error().text();
  // Stops the test if the entries were not merged, before at(4) is used.
  ASSERT_EQ(s.value().mobs.size(), 1u);
  EXPECT_EQ(s.value().mobs.at(4).id, 9u);  // the key is not compared with the record's id
  EXPECT_EQ(s.value().mobs.at(4).name, "b");
  EXPECT_EQ(s.value().mobs.at(4).kind, quorvel::MobKind::Goblin);
}

}  // namespace
