// Every valid payload, cut at every length and with single bytes changed, must decode or fail with
// a WireError: no crash, no read past the end (the sanitizer build checks), and no allocation sized
// by a count or length that the payload cannot hold.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "quorvel/testsupport/alloc_probe.hpp"
#include "quorvel/testsupport/mirror.hpp"
#include "quorvel/wire_codec.hpp"
#include "samples.hpp"

namespace {

using quorvel::ClientMessage;
using quorvel::ServerMessage;
using quorvel::WireErrorKind;

constexpr std::size_t kMiB = 1u << 20;

struct Payload {
  std::size_t tag;
  std::vector<std::uint8_t> bytes;
};

std::vector<Payload> server_payloads() {
  std::vector<Payload> out;
  for (const auto& m : samples::server_messages()) {
    out.push_back({m.value.index(), quorvel::testsupport::serialize_server(m)});
  }
  return out;
}

std::vector<Payload> client_payloads() {
  std::vector<Payload> out;
  for (const auto& m : samples::client_messages()) {
    std::vector<std::uint8_t> bytes;
    m.serialize(bytes);
    out.push_back({m.value.index(), std::move(bytes)});
  }
  return out;
}

// Values written over each byte: neighbours, the integer markers, and bytes that break flags,
// option tags, UTF-8 and counts.
constexpr std::uint8_t kReplacements[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0xC3, 0xED,
                                          0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

template <class Decode>
void check_damaged(const std::vector<Payload>& payloads, Decode decode) {
  for (const auto& p : payloads) {
    // A strict prefix of a message always lacks bytes: only the end-of-data kind fits.
    for (std::size_t len = 0; len < p.bytes.size(); ++len) {
      const std::vector<std::uint8_t> cut(p.bytes.begin(), p.bytes.begin() + len);
      auto r = decode(cut);
      ASSERT_FALSE(r.ok()) << "tag " << p.tag << " cut at " << len;
      EXPECT_EQ(r.error().kind, WireErrorKind::EndOfData) << "tag " << p.tag << " cut at " << len;
      EXPECT_GT(r.error().additional, 0u);
    }
    auto damaged = p.bytes;
    for (std::size_t at = 0; at < p.bytes.size(); ++at) {
      for (std::uint8_t v : {static_cast<std::uint8_t>(p.bytes[at] ^ 0x01),
                             static_cast<std::uint8_t>(p.bytes[at] ^ 0x80)}) {
        damaged[at] = v;
        auto r = decode(damaged);
        if (!r.ok()) {
          EXPECT_FALSE(r.error().text().empty());
        }
      }
      for (std::uint8_t v : kReplacements) {
        damaged[at] = v;
        auto r = decode(damaged);
        if (!r.ok()) {
          EXPECT_FALSE(r.error().text().empty());
        }
      }
      damaged[at] = p.bytes[at];
    }
  }
}

class DamagedPayloads : public ::testing::Test {
 protected:
  void SetUp() override { quorvel::testsupport::track_largest_allocation(true); }
  void TearDown() override {
    quorvel::testsupport::track_largest_allocation(false);
    // Every payload here is a few kilobytes: no single allocation may come near a hostile count.
    EXPECT_LE(quorvel::testsupport::largest_allocation(), kMiB);
  }
};

TEST_F(DamagedPayloads, RepliesDecodeOrFailCleanly) {
  const auto payloads = server_payloads();
  check_damaged(payloads,
                [](const std::vector<std::uint8_t>& b) { return ServerMessage::deserialize(b); });
}

TEST_F(DamagedPayloads, RequestsDecodeOrFailCleanlyInTheMirror) {
  const auto payloads = client_payloads();
  check_damaged(payloads, [](const std::vector<std::uint8_t>& b) {
    return quorvel::testsupport::deserialize_client(b);
  });
}

TEST_F(DamagedPayloads, HostileCountsAndLengthsClaimNoMemory) {
  // Counts and lengths up to 2^64 - 1 in the places a snapshot reply holds them.
  const char* const payloads[] = {
      "12 FD FF FF FF FF FF FF FF FF",           // characters count
      "12 01 FD FF FF FF FF FF FF FF FF",        // first key's length
      "12 00 FD 00 00 00 00 00 01 00 00 01",     // mobs count 2^40
      "12 00 00 00 FD 00 00 00 00 00 01 00 00",  // chat_log count
      "02 FC FF FF FF FF 01",                    // LoginOk characters
      "17 FD FF FF FF FF FF FF FF 7F 00",        // PlayerData inventory slots
      "1D 00 FD FF FF FF FF FF FF FF 7F",        // VendorStock stock
      "0B 00 05 FC FF FF FF FF",                 // CharacterList classes
  };
  for (const char* hexbytes : payloads) {
    std::vector<std::uint8_t> bytes;
    for (const char* c = hexbytes; *c;) {
      if (*c == ' ') {
        ++c;
        continue;
      }
      bytes.push_back(
          static_cast<std::uint8_t>(std::strtoul(std::string(c, 2).c_str(), nullptr, 16)));
      c += 2;
    }
    auto r = ServerMessage::deserialize(bytes);
    ASSERT_FALSE(r.ok()) << hexbytes;
    EXPECT_EQ(r.error().kind, WireErrorKind::EndOfData) << hexbytes << ": " << r.error().text();
  }
  EXPECT_LE(quorvel::testsupport::largest_allocation(), 4096u);
}

TEST_F(DamagedPayloads, ACountReservesNoMoreThanTheBytesBehindItCouldHold) {
  // A snapshot claiming 2^32 - 1 characters, followed by 4,000 zero bytes: they decode as empty
  // characters of about 60 bytes each until the bytes run out. The reservation may cover the few
  // dozen characters the bytes could hold, not thousands of them.
  std::vector<std::uint8_t> bytes = {0x12, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF};
  bytes.resize(bytes.size() + 4000, 0x00);
  auto r = ServerMessage::deserialize(bytes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, WireErrorKind::EndOfData);
  EXPECT_LE(quorvel::testsupport::largest_allocation(), 64u * 1024u);
}

TEST_F(DamagedPayloads, AHostileCountReservesAtMostOneMebibytePerContainer) {
  // A frame-sized snapshot whose container claims 2^40 entries, with bytes enough behind it for
  // thousands of them, and whose first entry fails at once: everything taken before the failure is
  // the up-front reservation, index included, and must stay within 1 MiB.
  const struct {
    const char* name;
    std::vector<std::uint8_t> head;  // tag, the counts before the container, then its count
  } cases[] = {
      {"characters", {0x12}},
      {"mobs", {0x12, 0x00}},
      {"npcs", {0x12, 0x00, 0x00}},
      {"chat_log", {0x12, 0x00, 0x00, 0x00}},
      {"corpses", {0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    auto bytes = c.head;
    for (std::uint8_t b : {0xFD, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00})
      bytes.push_back(b);
    bytes.resize(kMiB, 0xFF);  // the reserved integer marker: the first key or text fails
    const auto before = quorvel::testsupport::allocated_bytes();
    auto r = ServerMessage::deserialize(bytes);
    const auto taken = quorvel::testsupport::allocated_bytes() - before;
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().kind, WireErrorKind::IntegerForm) << c.name << ": " << r.error().text();
    EXPECT_LE(taken, kMiB) << c.name;
  }
}

}  // namespace
