// The stand-in server over real loopback sockets, spoken to with the client's own encoder and
// decoder.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server_loop.hpp"
#include "test_client.hpp"

namespace quorvel::standin {
namespace {

using namespace std::chrono_literals;
using support::TestClient;

// Each test gets its own server, which runs on thread_ while the test body talks to it over a
// socket. The log callback can fire on that thread while the test reads, so lines_ is touched only
// under mutex_, and lines() hands out a copy that can be walked without holding the lock. A fresh
// server also means connection numbers start at 1 in each test, which the expected "conn N" texts
// rely on.
class Loopback : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, which port() reads back, so parallel runs do not
    // collide.
    auto opened = ServerLoop::open(0, [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
    // A failed open leaves an error text at index 1. The assertion then returns before the thread
    // starts, which is why TearDown checks joinable().
    ASSERT_EQ(opened.index(), 0u) << std::get<1>(opened);
    server_ = std::move(std::get<0>(opened));
    thread_ = std::thread([this] { server_->run(stop_, 30s); });
  }
  void TearDown() override {
    // The flag must be set before the join, or the join would wait on a loop that has not been
    // told to end. Joining here also keeps the thread from using members that are about to be
    // destroyed.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Waits a bounded time for a log line equal to `line` (or holding it, when `part` is set).
  bool logged(const std::string& line, bool part = false) {
    // 100 rounds of 20 ms give a line about two seconds to appear.
    for (int i = 0; i < 100; ++i) {
      for (const auto& l : lines()) {
        if (part ? l.find(line) != std::string::npos : l == line) return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  std::uint16_t port() const { return server_->port(); }

  std::unique_ptr<ServerLoop> server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(Loopback, APlayerWalksTheRoadFromGreetingIntoTheWorld) {
  TestClient c(port());
  ASSERT_TRUE(c.connected());
  auto hello = c.wait_for<ServerMessage::ConnectOk>();
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->protocol_version, "0.19.0");

  c.send(ClientMessage::CreateAccount{"alice", "hunter2"});
  ASSERT_TRUE(c.wait_for<ServerMessage::CreateAccountOk>());
  c.send(
      ClientMessage::CreateCharacter{"Hero", "Warrior", {"f", "", "", "", {1, 1, 1}, {1, 1, 1}}});
  ASSERT_TRUE(c.wait_for<ServerMessage::CreateCharacterOk>());
  c.send(ClientMessage::ListCharacters{});
  auto list = c.wait_for<ServerMessage::CharacterList>();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->characters.size(), 1u);
  EXPECT_EQ(list->characters[0].name, "Hero");

  c.send(ClientMessage::SelectCharacter{"Hero"});
  // wait_for throws away what it skips, so these waits must follow the order in which the server
  // sends: the acknowledgement, the player data, then the full snapshot.
  ASSERT_TRUE(c.wait_for<ServerMessage::SelectCharacterOk>());
  ASSERT_TRUE(c.wait_for<ServerMessage::PlayerData>());
  auto full = c.wait_for<ServerMessage::WorldState>();
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->data.full);
  auto partial = c.wait_for<ServerMessage::WorldState>();  // pushed by the server's clock
  ASSERT_TRUE(partial);
  EXPECT_FALSE(partial->data.full);

  c.send(ClientMessage::Chat{"hi all"});
  auto chat = c.wait_for<ServerMessage::Chat>();
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->text, "hi all");

  EXPECT_TRUE(logged("conn 1: CreateAccount account_name=\"alice\""));
  EXPECT_TRUE(logged("conn 1: SelectCharacter character_name=\"Hero\""));
  EXPECT_TRUE(logged("conn 1: Chat \"hi all\""));
  // This runs after the CreateAccount line is known to be logged, so the request that carried the
  // password is among the lines searched.
  for (const auto& l : lines()) EXPECT_EQ(l.find("hunter2"), std::string::npos) << l;

  // A move is followed by where the player stands as it starts.
  c.send(ClientMessage::Move{{1, 0}});
  ASSERT_TRUE(c.wait_for<ServerMessage::WorldState>());
  EXPECT_TRUE(logged("conn 1: Move (1, 0)"));
  EXPECT_TRUE(logged("conn 1: player at (160, 500)"));
}

TEST_F(Loopback, RequestsThatArriveTogetherAreAllAnswered) {
  TestClient c(port());
  ASSERT_TRUE(c.wait_for<ServerMessage::ConnectOk>());
  std::vector<std::uint8_t> both = TestClient::frame(ClientMessage::CreateAccount{"bob", "pw"});
  const auto second = TestClient::frame(ClientMessage::ListCharacters{});
  both.insert(both.end(), second.begin(), second.end());
  // The first half of the pair alone, then the rest: framing waits for whole payloads.
  c.raw({both.begin(), both.begin() + 5});
  // Five bytes are the 4-byte length and one byte of payload. The pause lets the server read them
  // on their own; the second write then brings the end of the first frame together with the whole
  // second one.
  std::this_thread::sleep_for(50ms);
  c.raw({both.begin() + 5, both.end()});
  ASSERT_TRUE(c.wait_for<ServerMessage::CreateAccountOk>());
  auto list = c.wait_for<ServerMessage::CharacterList>();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->characters.empty());
}

TEST_F(Loopback, BadFramesCloseOnlyTheirOwnConnection) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  // The first header reads 0x00100001, which is 1048577 or one more than 1 << 20, and no payload
  // follows, so the length alone must be enough to refuse it. The other headers match their
  // payloads, so those fail in decoding: the text claims 5 bytes where one is left.
  const std::vector<Case> cases = {
      {"length over the cap", {0x00, 0x10, 0x00, 0x01}, "frame length over cap"},
      {"unknown tag", {0x00, 0x00, 0x00, 0x01, 0x63}, "undecodable request"},
      {"cut short inside a text",
       {0x00, 0x00, 0x00, 0x03, 0x0C, 0x05, 0x61},
       "undecodable request"},
      {"bad bool", {0x00, 0x00, 0x00, 0x02, 0x26, 0x02}, "undecodable request"},
  };
  TestClient bystander(port());
  ASSERT_TRUE(bystander.wait_for<ServerMessage::ConnectOk>());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    TestClient bad(port());
    ASSERT_TRUE(bad.wait_for<ServerMessage::ConnectOk>()) << c.what;
    bad.raw(c.bytes);
    EXPECT_TRUE(bad.closed_by_server()) << c.what;
    // Each round opens one connection and numbers are not reused, so case 0 is conn 2 and case 3
    // is conn 5.
    const std::string conn = "conn " + std::to_string(i + 2) + ": closed (";  // the bystander is 1
    EXPECT_TRUE(logged(conn + c.reason, true)) << c.what;
  }
  bystander.send(ClientMessage::Login{"nobody", "pw"});
  EXPECT_TRUE(bystander.wait_for<ServerMessage::LoginFail>());
}

TEST_F(Loopback, AClosedConnectionTakesItsCharacterOutOfTheWorld) {
  TestClient a(port());
  ASSERT_TRUE(a.wait_for<ServerMessage::ConnectOk>());
  // These requests go out without waiting for each answer; the wait for SelectCharacterOk skips
  // the earlier replies.
  a.send(ClientMessage::CreateAccount{"alice", "pw"});
  a.send(
      ClientMessage::CreateCharacter{"Hero", "Warrior", {"m", "", "", "", {1, 1, 1}, {1, 1, 1}}});
  a.send(ClientMessage::SelectCharacter{"Hero"});
  ASSERT_TRUE(a.wait_for<ServerMessage::SelectCharacterOk>());
  {
    // Leaving this block destroys b and closes its socket, which is the disconnect under test.
    TestClient b(port());
    ASSERT_TRUE(b.wait_for<ServerMessage::ConnectOk>());
    b.send(ClientMessage::CreateAccount{"bob", "pw"});
    b.send(ClientMessage::CreateCharacter{
        "Bobby", "Warrior", {"m", "", "", "", {1, 1, 1}, {1, 1, 1}}});
    b.send(ClientMessage::SelectCharacter{"Bobby"});
    ASSERT_TRUE(b.wait_for<ServerMessage::SelectCharacterOk>());
  }
  ASSERT_TRUE(logged("conn 2: closed", true));
  // The next full snapshot holds only Hero.
  for (int i = 0; i < 40; ++i) {
    // Snapshots sent while Bobby was still present may be waiting in the socket, so a full one
    // with two characters is passed over rather than failed.
    auto s = a.wait_for<ServerMessage::WorldState>();
    ASSERT_TRUE(s);
    if (!s->data.full) continue;
    if (s->data.characters.size() == 1u) {
      // The key is the account name, a colon and the character name in lower case.
      EXPECT_EQ(s->data.characters.count("alice:hero"), 1u);
      return;
    }
  }
  FAIL() << "Bobby stayed in the world";
}

}  // namespace
}  // namespace quorvel::standin
