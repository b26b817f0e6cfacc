/*
 * Sends the sample messages through the codec and back, using the testsupport mirror for the
 * halves that the message types are not asked for here: reading requests and writing replies.
 */
#include <gtest/gtest.h>

#include "quorvel/testsupport/mirror.hpp"
#include "samples.hpp"

namespace {

using quorvel::ClientMessage;
using quorvel::ServerMessage;

TEST(MirrorRoundTrip, EveryRequestReadsBackEqual) {
  const auto msgs = samples::client_messages();
  // Ties the samples to the variant, so a message type added without a sample fails here.
  ASSERT_EQ(msgs.size(), std::variant_size_v<ClientMessage::Variant>);
  for (std::size_t i = 0; i < msgs.size(); ++i) {
    ASSERT_EQ(msgs[i].value.index(), i) << "samples out of tag order";
    std::vector<std::uint8_t> bytes;
    msgs[i].serialize(bytes);
    // Comparing one byte with i works because the tags stay below 251, where a number takes a
    // single byte.
    EXPECT_EQ(bytes.at(0), i) << "the first byte is the tag";
    auto back = quorvel::testsupport::deserialize_client(bytes);
    ASSERT_TRUE(back.ok()) << i << ": " << back.error().text();
    EXPECT_TRUE(back.value() == msgs[i]) << "tag " << i;
  }
}

TEST(MirrorRoundTrip, EveryReplyReadsBackEqual) {
  const auto msgs = samples::server_messages();
  ASSERT_EQ(msgs.size(), std::variant_size_v<ServerMessage::Variant>);
  for (std::size_t i = 0; i < msgs.size(); ++i) {
    ASSERT_EQ(msgs[i].value.index(), i) << "samples out of tag order";
    const auto bytes = quorvel::testsupport::serialize_server(msgs[i]);
    EXPECT_EQ(bytes.at(0), i) << "the first byte is the tag";
    auto back = ServerMessage::deserialize(bytes);
    ASSERT_TRUE(back.ok()) << i << ": " << back.error().text();
    EXPECT_TRUE(back.value() == msgs[i]) << "tag " << i;
  }
}

TEST(MirrorRoundTrip, MirrorRefusesUnknownRequestTags) {
  // The last request, Logout, has index 40, so 41 is the first tag that must be refused.
  const std::vector<std::uint8_t> bytes{41};
  auto r = quorvel::testsupport::deserialize_client(bytes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), quorvel::WireError::variant_out_of_range(41, 41));
}

}  // namespace
