/*
 * Pins the byte form of requests, replies and the records inside them. Requests are encoded here
 * and replies decoded, while expect_record takes the records both ways. A payload is a tag, equal
 * to the message's position in its variant, followed by the fields in order with no names or
 * padding. The tables pair a value with hex text, and hex and to_hex convert between that text and
 * bytes so a mismatch prints readably. Bad payloads are checked for the exact WireError, not
 * merely for failing.
 */
#include "quorvel/messages.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "hex.hpp"
#include "quorvel/wire_codec.hpp"

namespace {

using quorvel::ClientMessage;
using quorvel::HouseFacing;
using quorvel::HouseKind;
using quorvel::IntMarker;
using quorvel::IntWidth;
using quorvel::ServerMessage;
using quorvel::TargetType;
using quorvel::WireError;
using testhex::hex;
using testhex::to_hex;

// Shared by many cases below. kWhiteMBytes is the encoding of this very value, so the two have to
// be changed together.
quorvel::CharLook white_m() {
  return {"m", "", "", "", {1, 1, 1}, {1, 1, 1}};
}
// Length 1 and "m", three zero lengths for the empty texts, then six floats. 1.0f is 3F800000 in
// hex and goes out low byte first as 00 00 80 3F, so the whole comes to 5 + 24 = 29 bytes.
constexpr const char* kWhiteMBytes =
    "01 6D 00 00 00 00 00 80 3F 00 00 80 3F 00 00 80 3F 00 00 80 3F 00 00 80 3F 00 00 80 3F";

// Hex text is returned instead of bytes so that a failed comparison shows the payload in the
// notation of the tables.
std::string serialized(const ClientMessage& m) {
  std::vector<std::uint8_t> out;
  m.serialize(out);
  return to_hex(out);
}

// Unsigned numbers up to 250 take one byte; larger ones get a marker, FB for two bytes, FC for
// four or FD for eight, low byte first. Signed numbers are folded first: n >= 0 becomes 2n and n <
// 0 becomes -2n - 1. So PlaceHouse turns 10 into 14 hex and -3 into 05. SellItem's 300 is unsigned
// and gives FB 2C 01, while 100000 coins are doubled to 200000 and give FC 40 0D 03 00.
TEST(ClientMessageEncoding, PayloadsByteForByte) {
  const struct {
    ClientMessage msg;
    const char* bytes;
  } cases[] = {
      {ClientMessage::AttackTarget{}, "0E"},
      {ClientMessage::Logout{}, "28"},
      {ClientMessage::AdminListAccounts{}, "03"},
      {ClientMessage::ListCharacters{}, "06"},
      {ClientMessage::LeaveWorld{}, "09"},
      {ClientMessage::Chat{"hi"}, "0C 02 68 69"},
      {ClientMessage::Login{"ab", ""}, "00 02 61 62 00"},
      {ClientMessage::Move{{1.0f, 0.0f}}, "0B 00 00 80 3F 00 00 00 00"},
      {ClientMessage::SetRunning{true}, "26 01"},
      {ClientMessage::PlaceHouse{10, -3, HouseKind::Chapel, HouseFacing::East}, "18 14 05 01 01"},
      {ClientMessage::InventoryMove{3, 40, 0}, "12 03 28 00"},
      {ClientMessage::CheatAddCoins{100000}, "14 FC 40 0D 03 00"},
      {ClientMessage::SetTarget{TargetType::None, "", false}, "0D 03 00 00"},
      {ClientMessage::SetTarget{TargetType::Node, "12,7", false}, "0D 04 04 31 32 2C 37 00"},
      {ClientMessage::SetTarget{TargetType::Mob, "9", true}, "0D 01 01 39 01"},
      {ClientMessage::EquipItem{0, ""}, "15 00 00"},
      {ClientMessage::CreateCharacter{"a", "W", white_m()},
       "07 01 61 01 57 01 6D 00 00 00 00 00 80 3F 00 00 80 3F 00 00 80 3F 00 00 80 3F 00 00 80 3F "
       "00 00 80 3F"},
      {ClientMessage::AdminSetAdmin{"x", true}, "05 01 78 01"},
      {ClientMessage::BuyItem{"v", "i", -1}, "0F 01 76 01 69 01"},
      {ClientMessage::SellItem{"v", 300}, "10 01 76 FB 2C 01"},
      {ClientMessage::LootCorpseItem{7, 2}, "20 07 02"},
      {ClientMessage::HouseChestWithdrawCoins{-1, 2, 5000000000ll},
       "25 01 04 FD 00 E4 0B 54 02 00 00 00"},
      {ClientMessage::CheatSetMoveSpeed{1.0f, 1.5f}, "27 00 00 80 3F 00 00 C0 3F"},
  };
  // The expected text also passes through hex and to_hex, which gives both sides the same spacing
  // and letter case.
  for (const auto& c : cases) EXPECT_EQ(serialized(c.msg), to_hex(hex(c.bytes))) << c.bytes;
}

TEST(ClientMessageEncoding, AppendsToWhatTheListHolds) {
  // serialize must add to the list without clearing it: the AA already there has to survive in
  // front of the tag, 40 or 28 hex.
  std::vector<std::uint8_t> out{0xAA};
  ClientMessage(ClientMessage::Logout{}).serialize(out);
  EXPECT_EQ(to_hex(out), "AA 28");
}

TEST(CharLookEncoding, WritesFourTextsThenSixFloats) {
  std::vector<std::uint8_t> out;
  // The writer puts its bytes into the list it was given, so out can be read as soon as serialize
  // returns. A look has no tag of its own, unlike a message.
  quorvel::WireWriter w(out);
  white_m().serialize(w);
  EXPECT_EQ(to_hex(out), to_hex(hex(kWhiteMBytes)));
}

// Besides the usual forms, the decoder must accept some looser ones. "07 00" shows that bytes left
// after a complete message are ignored, and "FB 07 00" that a small tag may arrive in the two-byte
// form. An optional field starts with 00 for absent or 01 for present, as in the two GatherEnd
// cases. Chat's 1700000000 is signed, so it travels doubled as 3400000000, which is CAA7E200 hex
// behind an FC marker.
TEST(ServerMessageDecoding, PayloadsByteForByte) {
  const struct {
    const char* bytes;
    ServerMessage msg;
  } cases[] = {
      {"07", ServerMessage::PasswordChangeOk{}},
      {"07 00", ServerMessage::PasswordChangeOk{}},
      {"FB 07 00", ServerMessage::PasswordChangeOk{}},
      {"0C", ServerMessage::CreateCharacterOk{}},
      {"0E", ServerMessage::SelectCharacterOk{}},
      {"10", ServerMessage::DeleteCharacterOk{}},
      {"00 06 30 2E 31 39 2E 30 01", ServerMessage::ConnectOk{"0.19.0", true}},
      {"06 00", ServerMessage::AdminStatus{false}},
      {"02 00 00 03", ServerMessage::LoginOk{{}, false, 3}},
      {"04 00 01 FC FF FF FF FF", ServerMessage::CreateAccountOk{{}, true, 4294967295u}},
      {"0B 00 03 00", ServerMessage::CharacterList{{}, 3, {}}},
      {"0B 00 03 02 01 57 00", ServerMessage::CharacterList{{}, 3, {"W", ""}}},
      {"19 0A 03 00 00 40 40", ServerMessage::GatherStart{5, -2, 3.0f}},
      {"1C 00 00", ServerMessage::GatherEnd{std::nullopt, 0}},
      {"1C 01 03 61 62 63 04", ServerMessage::GatherEnd{"abc", 2}},
      {"13 01 61 01 62 FC 00 E2 A7 CA 01", ServerMessage::Chat{"a", "b", 1700000000, true}},
      {"1E 07 00 00", ServerMessage::CorpseLoot{7, {}, 0}},
      {"01 03 6E 6F 21", ServerMessage::ConnectFail{"no!"}},
      {"21 00", ServerMessage::HouseChestFail{""}},
      {"09 00", ServerMessage::AdminAccounts{}},
      {"09 01 01 78 01 02", ServerMessage::AdminAccounts{{{"x", true, 2}}}},
      {"16 01 00 00 80 3F 00 00 20 C0", ServerMessage::Xp{-1, {1.0f, -2.5f}}},
      {"15 05 01 37 06 00 00 80 3F 00 00 80 3F",
       ServerMessage::Heal{TargetType::Corpse, "7", 3, {1.0f, 1.0f}}},
      {"14 00 01 61 01 01 31 0A 01 73 00 00 80 3F 00 00 00 00 00 00 00 00 00 00 80 3F",
       ServerMessage::Attack{
           TargetType::Player, "a", TargetType::Mob, "1", 5, "s", {1.0f, 0.0f}, {0.0f, 1.0f}}},
      {"1D 01 76 01 03 61 62 63 C8 01 01 01 64 04 01 03 61 62 63 02 64",
       ServerMessage::VendorStock{"v", {{"abc", 100, true, {{"d", 2}}}}, {{"abc", 1, 50}}}},
      {"20 02 01 03 00 00 00 00 05",
       ServerMessage::HouseChest{1, -1, {{std::nullopt, std::nullopt, std::nullopt}, 0}, -3}},
  };
  for (const auto& c : cases) {
    const auto bytes = hex(c.bytes);
    auto r = ServerMessage::deserialize(bytes);
    // ASSERT ends the test here when decoding fails, because the lines below read the decoded
    // value.
    ASSERT_TRUE(r.ok()) << c.bytes << ": " << r.error().text();
    // The variant index is compared on its own since the EXPECT_TRUE below would not print which
    // reply came out.
    EXPECT_EQ(r.value().value.index(), c.msg.value.index()) << c.bytes;
    EXPECT_TRUE(r.value() == c.msg) << c.bytes;
  }
}

TEST(ServerMessageDecoding, LoginOkCarriesCharacterSummaries) {
  // One character: "abc", "W", level 3 and one equipment pair, Head to h, then the look. The two
  // bytes after the look belong to the reply again, 01 for is_admin and 05 for max_characters. The
  // first piece is made a std::string because + cannot join two char pointers.
  const auto bytes = hex(std::string("02 01 03 61 62 63 01 57 03 01 04 48 65 61 64 01 68 ") +
                         kWhiteMBytes + " 01 05");
  auto r = ServerMessage::deserialize(bytes);
  ASSERT_TRUE(r.ok()) << r.error().text();
  const auto& ok = std::get<ServerMessage::LoginOk>(r.value().value);
  // Has to stop the test on a wrong count, since element 0 is read next.
  ASSERT_EQ(ok.characters.size(), 1u);
  EXPECT_EQ(ok.characters[0],
            (quorvel::CharacterSummary{"abc", "W", 3, {{"Head", "h"}}, white_m()}));
  EXPECT_TRUE(ok.is_admin);
  EXPECT_EQ(ok.max_characters, 5u);
}

// The four parts lie end to end without separators, so a wrong length in one would shift those
// after it. The stack's 5 and 20 are signed and appear as 0A and 28, ten zero bytes are the
// default stats, and the last 02 is a signed 1.
TEST(ServerMessageDecoding, PlayerDataCarriesInventoryEquipmentStatsAndCoins) {
  // Inventory of three slots (5 Bread in the first), one equipped item, default stats, 1 copper.
  const auto bytes =
      hex("17 03 01 05 42 72 65 61 64 0A 28 04 46 6F 6F 64 00 00 00 "
          "01 08 4D 61 69 6E 48 61 6E 64 01 73 "
          "00 00 00 00 00 00 00 00 00 00 02");
  auto r = ServerMessage::deserialize(bytes);
  ASSERT_TRUE(r.ok()) << r.error().text();
  // pd refers into r, so r has to stay alive for as long as pd is used.
  const auto& pd = std::get<ServerMessage::PlayerData>(r.value().value);
  EXPECT_EQ(pd.inventory,
            (quorvel::Inventory{
                {quorvel::ItemStack{"Bread", 5, 20, "Food"}, std::nullopt, std::nullopt}, 0}));
  EXPECT_EQ(pd.equipment, (quorvel::EquipmentMap{{"MainHand", "s"}}));
  EXPECT_EQ(pd.stats, quorvel::Stats{});
  EXPECT_EQ(pd.coins, 1);
}

// end_of_data carries the number of bytes still missing: a float needs four, so one byte present
// gives 3 and three give 1. variant_out_of_range carries the index read and the number of choices.
// A marker too wide for the field is refused even if the value would fit, as with tag 7 sent in
// eight bytes. The level case ends right after FD and still reports integer_form, so the marker is
// judged before the bytes behind it are asked for.
TEST(ServerMessageDecoding, FaultsGiveTheirWireError) {
  const struct {
    const char* name;
    const char* bytes;
    WireError error;
  } cases[] = {
      {"empty payload", "", WireError::end_of_data(1)},
      {"tag 34", "22", WireError::variant_out_of_range(34, 34)},
      {"tag 250", "FA", WireError::variant_out_of_range(250, 34)},
      {"tag in 64-bit form", "FD 07 00 00 00 00 00 00 00",
       WireError::integer_form(IntWidth::U32, IntMarker::Bits64)},
      {"tag with 128-bit marker", "FE", WireError::integer_form(IntWidth::U32, IntMarker::Bits128)},
      {"tag with reserved marker", "FF",
       WireError::integer_form(IntWidth::U32, IntMarker::Reserved)},
      {"AdminStatus without its flag", "06", WireError::end_of_data(1)},
      {"AdminStatus flag 2", "06 02", WireError::boolean(2)},
      {"Chat private flag 2", "13 01 61 01 62 00 02", WireError::boolean(2)},
      {"GatherStart with 1 byte of duration", "19 0A 03 00", WireError::end_of_data(3)},
      {"GatherStart with 3 bytes of duration", "19 0A 03 00 00 40", WireError::end_of_data(1)},
      {"GatherEnd option byte 2", "1C 02 00", WireError::option_tag(2)},
      {"Attack attacker type 6", "14 06", WireError::variant_out_of_range(6, 6)},
      {"Heal target type 7", "15 07", WireError::variant_out_of_range(7, 6)},
      {"reason not UTF-8", "03 02 61 FF", WireError::utf8(1, 1)},
      {"LoginOk max_characters as 64-bit", "02 00 00 FD 00 00 00 00 00 00 00 00",
       WireError::integer_form(IntWidth::U32, IntMarker::Bits64)},
      {"inventory slot option byte 2", "17 01 02", WireError::option_tag(2)},
      {"StockEntry buyable 2", "1D 01 76 01 01 61 00 02", WireError::boolean(2)},
      {"AdminAccountInfo is_admin 2", "09 01 01 78 02", WireError::boolean(2)},
      {"CharacterSummary level as 64-bit", "0B 01 01 61 01 57 FD",
       WireError::integer_form(IntWidth::U32, IntMarker::Bits64)},
      {"CorpseLoot cut inside a stack", "1E 07 01 01 61 02", WireError::end_of_data(1)},
  };
  for (const auto& c : cases) {
    auto r = ServerMessage::deserialize(hex(c.bytes));
    ASSERT_FALSE(r.ok()) << c.name;
    // The numbers inside the error are compared too, so failing for the right kind of reason but
    // at another byte count or index still shows up.
    EXPECT_EQ(r.error(), c.error) << c.name << ": got " << r.error().text();
  }
  // 22 hex is 34, the first index past the last reply; the text has to spell out the allowed
  // range.
  auto r = ServerMessage::deserialize(hex("22"));
  EXPECT_NE(r.error().text().find("34"), std::string::npos);
  EXPECT_NE(r.error().text().find("variant index 0 <= i < 34"), std::string::npos);
}

// After the tag both payloads read 00 01 03: no characters, is_admin true, max_characters 3. A
// layout change to one of the two replies must be made to the other as well to keep this test
// passing.
TEST(ServerMessageDecoding, LoginOkAndCreateAccountOkDifferOnlyByTag) {
  auto a = ServerMessage::deserialize(hex("02 00 01 03"));
  auto b = ServerMessage::deserialize(hex("04 00 01 03"));
  ASSERT_TRUE(a.ok() && b.ok());
  const auto& la = std::get<ServerMessage::LoginOk>(a.value().value);
  const auto& lb = std::get<ServerMessage::CreateAccountOk>(b.value().value);
  EXPECT_EQ(la.characters, lb.characters);
  EXPECT_EQ(la.is_admin, lb.is_admin);
  EXPECT_EQ(la.max_characters, lb.max_characters);
}

// Byte forms of the records, checked both ways.
template <class T>
void expect_record(const T& value, const std::string& bytes) {
  // Both directions are held against the same fixed bytes, so a mistake made equally in writing
  // and reading cannot cancel itself out.
  const auto expected = hex(bytes);
  EXPECT_EQ(to_hex(quorvel::wire::encode_bytes(value)), to_hex(expected));
  quorvel::WireReader r(expected);
  auto back = T::deserialize(r);
  // ASSERT in a helper returns from the helper only; the calling test goes on with its next
  // record.
  ASSERT_TRUE(back.ok()) << bytes << ": " << back.error().text();
  EXPECT_EQ(back.value(), value) << bytes;
  // A record must consume its bytes exactly, because inside a message the next field starts where
  // the record stops.
  EXPECT_EQ(r.remaining(), 0u) << bytes;
}

// Tells signed fields from unsigned ones: AdminAccountInfo's 2 stays 02, while BuybackEntry's 1
// and 50 become 02 and 64 hex. Level 300 needs FB 2C 01, and 5000000000, or 12A05F200 hex, needs
// FD and eight bytes. A Stats list starts with its count, and its pair {1, 6} becomes 02 0C. In
// MobSnapshot the twelve zero bytes after kind 0B are the position's two floats and the facing.
TEST(RecordEncoding, ByteForms) {
  expect_record(quorvel::ChatEntry{"a", "b", 0}, "01 61 01 62 00");
  expect_record(quorvel::AdminAccountInfo{"x", true, 2}, "01 78 01 02");
  expect_record(quorvel::AdminAccountInfo{"x", false, 5000000000ull},
                "01 78 00 FD 00 F2 05 2A 01 00 00 00");
  expect_record(quorvel::BuybackEntry{"abc", 1, 50}, "03 61 62 63 02 64");
  expect_record(quorvel::StockEntry{"abc", 100, true, {{"d", 2}}}, "03 61 62 63 C8 01 01 01 64 04");
  expect_record(quorvel::StockEntry{"abc", -1, false, {}}, "03 61 62 63 01 00 00");
  expect_record(white_m(), kWhiteMBytes);
  expect_record(quorvel::CharacterSummary{"abc", "W", 3, {}, white_m()},
                std::string("03 61 62 63 01 57 03 00 ") + kWhiteMBytes);
  expect_record(quorvel::CharacterSummary{"abc", "W", 300, {}, white_m()},
                std::string("03 61 62 63 01 57 FB 2C 01 00 ") + kWhiteMBytes);
  expect_record(
      quorvel::Inventory{{quorvel::ItemStack{"Bread", 5, 20, "Food"}, std::nullopt, std::nullopt},
                         0},
      "03 01 05 42 72 65 61 64 0A 28 04 46 6F 6F 64 00 00 00");
  expect_record(quorvel::Inventory{{}, 5000000000ull}, "00 FD 00 F2 05 2A 01 00 00 00");
  expect_record(quorvel::Stats{}, "00 00 00 00 00 00 00 00 00 00");
  expect_record(quorvel::Stats{10, 5, 3, 12, {{1, 6}, {2, 4}}, 50, 1.0f},
                "14 0A 06 18 02 02 0C 04 08 64 00 00 80 3F");
  expect_record(quorvel::MobSnapshot{1, "s", quorvel::MobKind::Lich, {}, 0.0f, 10, 10, -1},
                "01 01 73 0B 00 00 00 00 00 00 00 00 00 00 00 00 14 14 01");
  expect_record(quorvel::NpcSnapshot{"v", "V", 2, {}, 0.0f, true},
                "01 76 01 56 02 00 00 00 00 00 00 00 00 00 00 00 00 01");
  expect_record(quorvel::HouseSnapshot{-2, 3, HouseKind::Tavern, HouseFacing::East, "o", "p"},
                "03 06 02 01 01 6F 01 70");
  expect_record(quorvel::DepletedNode{1, 2, 1.0f}, "02 04 00 00 80 3F");
}

// Two slots are announced; the first is empty and the second has an option byte that is neither 00
// nor 01. One bad slot fails the whole inventory instead of being read as empty.
TEST(RecordEncoding, InventorySlotOptionByteTwoFails) {
  const auto bytes = hex("02 00 02");
  quorvel::WireReader r(bytes);
  auto inv = quorvel::Inventory::deserialize(r);
  ASSERT_FALSE(inv.ok());
  EXPECT_EQ(inv.error(), WireError::option_tag(2));
}

// A NaN does not compare equal to itself, so expect_record cannot cover this and the bit patterns
// are compared. The low bits 1234 would vanish if some step swapped the value for a standard NaN.
TEST(RecordEncoding, NanColourFactorKeepsItsBits) {
  quorvel::CharLook look = white_m();
  look.skin[1] = std::bit_cast<float>(0x7FC01234u);
  const auto bytes = quorvel::wire::encode_bytes(look);
  quorvel::WireReader r(bytes);
  auto back = quorvel::CharLook::deserialize(r);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(std::bit_cast<std::uint32_t>(back.value().skin[1]), 0x7FC01234u);
}

// The equipment count is 2, but both entries name Head, first with a and then with b. That is not
// an error: the map ends up with one entry, the later one.
TEST(RecordEncoding, CharacterSummaryRepeatedSlotKeepsTheSecondItem) {
  const auto bytes = hex(
      std::string("01 61 01 57 01 02 04 48 65 61 64 01 61 04 48 65 61 64 01 62 ") + kWhiteMBytes);
  quorvel::WireReader r(bytes);
  auto cs = quorvel::CharacterSummary::deserialize(r);
  ASSERT_TRUE(cs.ok()) << cs.error().text();
  EXPECT_EQ(cs.value().equipment, (quorvel::EquipmentMap{{"Head", "b"}}));
}

}  // namespace
