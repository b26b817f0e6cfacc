// The stand-in server program as a process: its command line, its log file and how it stops.

#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_client.hpp"
#include "testsupport/child_process.hpp"

namespace quorvel::standin {
namespace {

using namespace std::chrono_literals;
using support::TestClient;
using testsupport::Child;
using testsupport::eventually;
using testsupport::read_file;
using testsupport::TempDir;

const std::string SERVER = STANDIN_SERVER_BIN;

// Polls until the server has written its port, treating an empty read as "not yet". The result
// stays empty if nothing arrives within ten seconds.
std::optional<std::uint16_t> wait_port(const std::filesystem::path& file) {
  std::optional<std::uint16_t> port;
  eventually(
      [&] {
        const std::string s = read_file(file);
        if (s.empty()) return false;
        port = static_cast<std::uint16_t>(std::stoul(s));
        return true;
      },
      10s);
  return port;
}

// A server that writes its port and request log into `dir` and stops by itself after a minute.
std::optional<Child> spawn_logging_server(const TempDir& dir) {
  // The relative names "port" and "requests.log" resolve inside dir, because it is passed as the
  // child's directory; the tests read both files back from there.
  return Child::spawn(
      {SERVER, "--port", "0", "--port-file", "port", "--log", "requests.log", "--quit-after", "60"},
      {}, dir.path(), dir.path() / "out.txt");
}

TEST(StandinProcess, LogsRequestsToItsFileAndStopsOnTerminate) {
  TempDir dir;
  auto server = spawn_logging_server(dir);
  ASSERT_TRUE(server);
  const auto port = wait_port(dir.path() / "port");
  ASSERT_TRUE(port);
  {
    TestClient c(*port);
    ASSERT_TRUE(c.wait_for<ServerMessage::ConnectOk>());
    c.send(ClientMessage::CreateAccount{"carol", "pw-secret"});
    ASSERT_TRUE(c.wait_for<ServerMessage::CreateAccountOk>());
    c.send(ClientMessage::Login{"carol", "pw-secret"});
    // Waiting for each reply ensures that both requests were handled before the signal is sent.
    ASSERT_TRUE(c.wait_for<ServerMessage::LoginOk>());
  }
  server->signal(SIGTERM);
  EXPECT_EQ(server->wait_exit(10s), 0);
  const std::string log = read_file(dir.path() / "requests.log");
  for (const std::string& line :
       {"standin: listening on 127.0.0.1:" + std::to_string(*port),
        std::string("conn 1: CreateAccount account_name=\"carol\""),
        std::string("conn 1: Login account_name=\"carol\""), std::string("standin: stopped")}) {
    // The added newline ties the match to the end of the line, so a request line with anything
    // after the account name, such as a password, would not match.
    EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("pw-secret"), std::string::npos);
  EXPECT_EQ(read_file(dir.path() / "out.txt").find("pw-secret"), std::string::npos);
}

TEST(StandinProcess, StopsByItselfAfterItsTimeLimit) {
  TempDir dir;
  // The limit accepts fractions of a second. No client connects, so no port file is needed.
  auto server = Child::spawn({SERVER, "--port", "0", "--quit-after", "0.5"}, {}, dir.path(),
                             dir.path() / "out.txt");
  ASSERT_TRUE(server);
  EXPECT_EQ(server->wait_exit(10s), 0);
}

TEST(StandinProcess, ATerminateAsSoonAsThePortIsKnownStillStopsInOrder) {
  TempDir dir;
  auto server = spawn_logging_server(dir);
  ASSERT_TRUE(server);
  ASSERT_TRUE(wait_port(dir.path() / "port"));
  // The port file is the earliest sign of life a caller can act on, so the signal handler must be
  // in place before it is written. Otherwise the default action of SIGTERM would kill the process,
  // with no exit code 0 and no "stopped" line.
  server->signal(SIGTERM);
  EXPECT_EQ(server->wait_exit(10s), 0) << "ended by the signal itself rather than by its handler";
  EXPECT_NE(read_file(dir.path() / "requests.log").find("standin: stopped\n"), std::string::npos);
}

TEST(StandinProcess, RefusesBadCommandLines) {
  // 70000 is past the highest port, 65535. "12ab" starts with a valid number, so the whole text
  // has to be parsed. "nan" is a valid floating-point text but compares false with everything, so
  // a plain test for values at or below zero would let it through.
  const std::vector<std::vector<std::string>> cases = {
      {"--port", "70000"}, {"--port", "-1"},      {"--port", "12ab"},
      {"--port"},          {"--quit-after", "0"}, {"--quit-after", "nan"},
      {"--bogus", "1"},    {"--admin", ""},       {"--admin", "bad\nname"},
  };
  TempDir dir;
  for (const auto& args : cases) {
    std::vector<std::string> argv{SERVER};
    argv.insert(argv.end(), args.begin(), args.end());
    auto server = Child::spawn(argv, {}, dir.path(), dir.path() / "out.txt");
    ASSERT_TRUE(server);
    // Exit code 2 marks a bad command line, apart from the 1 of a start that fails later.
    EXPECT_EQ(server->wait_exit(10s), 2) << args[0];
  }
}

TEST(StandinProcess, APortInUseFailsTheStart) {
  TempDir dir;
  auto first = Child::spawn({SERVER, "--port", "0", "--port-file", "port", "--quit-after", "30"},
                            {}, dir.path(), dir.path() / "first.txt");
  ASSERT_TRUE(first);
  const auto port = wait_port(dir.path() / "port");
  ASSERT_TRUE(port);
  // The port was read from the first server's file, so it is already taken when the second one
  // asks for it. The second must give up at once rather than live until its own time limit.
  auto second = Child::spawn({SERVER, "--port", std::to_string(*port), "--quit-after", "30"}, {},
                             dir.path(), dir.path() / "second.txt");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->wait_exit(10s), 1);
  EXPECT_NE(read_file(dir.path() / "second.txt").find("bind"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::standin
