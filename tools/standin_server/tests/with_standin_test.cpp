// scripts/with-standin, which scripts/run starts the client through: it starts this server when
// nothing listens on the port, stops it when the client ends, leaves a server that was there
// alone, and ends with the client's exit code. The client here is a small shell command.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testsupport/child_process.hpp"

namespace quorvel::standin {
namespace {

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::eventually;
using testsupport::read_file;
using testsupport::TempDir;

const std::string SERVER = STANDIN_SERVER_BIN;
const std::string SCRIPT = WITH_STANDIN_SCRIPT;

// A loopback port that was free a moment ago.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return 0;
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool listens(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// The script with a fake client: a bash command that records whether the port answers.
std::optional<Child> run_script(const TempDir& dir, int port, const std::string& client) {
  return Child::spawn(
      {SCRIPT, "--server", SERVER, "--port", std::to_string(port), "--log",
       (dir.path() / "logs" / "standin.log").string(), "--", "/bin/bash", "-c", client},
      {}, dir.path(), dir.path() / "script.txt");
}

// Records "up" when something listens on the port while the fake client runs.
std::string probe(int port) {
  return "if (exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) +
         ") 2>/dev/null; then echo up > seen; else echo down > seen; fi; ";
}

TEST(WithStandin, StartsTheServerForTheClientAndStopsItAfter) {
  TempDir dir;
  const int port = free_port();
  ASSERT_NE(port, 0);
  auto script = run_script(dir, port, probe(port) + "exit 7");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->wait_exit(30s), 7)
      << "the client's exit code is the script's" << read_file(dir.path() / "script.txt");
  EXPECT_EQ(read_file(dir.path() / "seen"), "up\n") << "the server listened before the client ran";
  const std::string log = read_file(dir.path() / "logs" / "standin.log");
  EXPECT_NE(log.find("standin: listening on 127.0.0.1:" + std::to_string(port)), std::string::npos)
      << log;
  EXPECT_NE(log.find("standin: stopped"), std::string::npos) << "stopped in order: " << log;
  EXPECT_FALSE(listens(port));
  EXPECT_NE(read_file(dir.path() / "script.txt").find("stops when the client ends"),
            std::string::npos);
}

TEST(WithStandin, LeavesAServerThatListensAlreadyAlone) {
  TempDir dir;
  const int port = free_port();
  ASSERT_NE(port, 0);
  auto first = Child::spawn(
      {SERVER, "--port", std::to_string(port), "--port-file", "port", "--quit-after", "60"}, {},
      dir.path(), dir.path() / "first.txt");
  ASSERT_TRUE(first);
  ASSERT_TRUE(eventually([&] { return !read_file(dir.path() / "port").empty(); }, 10s));
  auto script = run_script(dir, port, probe(port) + "exit 0");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->wait_exit(30s), 0) << read_file(dir.path() / "script.txt");
  EXPECT_EQ(read_file(dir.path() / "seen"), "up\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "logs" / "standin.log"))
      << "no second server was started";
  EXPECT_TRUE(listens(port)) << "the server that was there still runs";
  EXPECT_EQ(first->wait_exit(0ms), std::nullopt);
}

// Ending the script (a terminal closed, a test stopping it) ends the client the same way, then
// the server.
TEST(WithStandin, ATerminateReachesTheClientAndStopsTheServer) {
  TempDir dir;
  const int port = free_port();
  ASSERT_NE(port, 0);
  auto script = run_script(dir, port,
                           "trap 'echo ended > client_end; exit 0' TERM; touch started; " +
                               probe(port) + "while :; do sleep 0.1; done");
  ASSERT_TRUE(script);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir.path() / "started"); }, 30s));
  script->signal(SIGTERM);
  EXPECT_EQ(script->wait_exit(30s), 0)
      << "the client chose to end with 0" << read_file(dir.path() / "script.txt");
  EXPECT_EQ(read_file(dir.path() / "client_end"), "ended\n");
  EXPECT_NE(read_file(dir.path() / "logs" / "standin.log").find("standin: stopped"),
            std::string::npos);
  EXPECT_FALSE(listens(port));
}

}  // namespace
}  // namespace quorvel::standin
