/*
 * Passes requests of many kinds through describe_request and compares each result with an exact
 * line, so a change in wording, field order or number format shows up here. The same loop checks
 * that no password and no raw newline reaches the text.
 */
#include "request_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::standin {
namespace {

TEST(StandinRequestLog, DescribesRequestsOnOneLine) {
  // Passwords in the table are always s3cret or n3w, so two searches cover them all. Quotes and
  // control bytes inside texts come out escaped, enums print as numbers, and 1.0f prints as 1.
  const std::vector<std::pair<ClientMessage, std::string>> cases = {
      {ClientMessage::Login{"alice", "s3cret"}, "Login account_name=\"alice\""},
      {ClientMessage::CreateAccount{"al\"ice", "s3cret"},
       "CreateAccount account_name=\"al\\\"ice\""},
      {ClientMessage::AdminCreateAccount{"bob", "s3cret"},
       "AdminCreateAccount account_name=\"bob\""},
      {ClientMessage::ChangePassword{"s3cret", "n3w"}, "ChangePassword"},
      {ClientMessage::ListCharacters{}, "ListCharacters"},
      {ClientMessage::CreateCharacter{
           "Hero", "Warrior", {"m", "hair_long", "", "", {1, 1, 1}, {0.5f, 1, 1}}},
       "CreateCharacter character_name=\"Hero\" class=\"Warrior\" "
       "look={\"m\" \"hair_long\" \"\" \"\" [1, 1, 1] [0.5, 1, 1]}"},
      {ClientMessage::SelectCharacter{"Hero"}, "SelectCharacter character_name=\"Hero\""},
      {ClientMessage::DeleteCharacter{"Hero"}, "DeleteCharacter character_name=\"Hero\""},
      {ClientMessage::Move{{1.0f, -0.5f}}, "Move (1, -0.5)"},
      {ClientMessage::Chat{"a\nb\x7f"}, "Chat \"a\\x0Ab\\x7F\""},
      {ClientMessage::SetTarget{TargetType::Mob, "3", true}, "SetTarget 1 \"3\" true"},
      {ClientMessage::PlaceHouse{10, -3, HouseKind::Chapel, HouseFacing::East},
       "PlaceHouse 10 -3 1 1"},
      {ClientMessage::CheatAddCoins{-5}, "CheatAddCoins -5"},
      {ClientMessage::Logout{}, "Logout"},
  };
  for (const auto& [msg, line] : cases) {
    const std::string got = describe_request(msg);
    EXPECT_EQ(got, line);
    // These checks do not depend on the expected lines, so they still fail if a password is copied
    // into the table.
    EXPECT_EQ(got.find("s3cret"), std::string::npos) << got;
    EXPECT_EQ(got.find("n3w"), std::string::npos) << got;
    EXPECT_EQ(got.find('\n'), std::string::npos) << got;
  }
}

}  // namespace
}  // namespace quorvel::standin
