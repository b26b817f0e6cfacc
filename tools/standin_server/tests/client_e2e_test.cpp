// End to end: the stand-in server and the real client program side by side on a (virtual) X
// display, driven from outside as a player would be, with screenshots along the way.

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace quorvel::standin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::Child;
using support::eventually;
using support::read_file;
using support::TempDir;

const fs::path SERVER = STANDIN_SERVER_BIN;
const fs::path CLIENT = CLIENT_BIN;
// Screenshots stay in the test's working directory for a person to look at.
const fs::path SHOTS = fs::current_path() / "e2e_shots";

// Runs a helper program (xdotool, ImageMagick) to its end within a bound; its output text or nothing.
std::optional<std::string> run_tool(const std::vector<std::string>& argv, const fs::path& dir) {
  const fs::path out = dir / "tool.txt";
  fs::remove(out);
  std::vector<std::string> args = argv;
  for (const char* bin : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    if (fs::exists(bin + argv[0])) {
      args[0] = bin + argv[0];
      break;
    }
  }
  auto child = Child::spawn(args, {}, dir, out);
  if (!child) return std::nullopt;
  const auto code = child->wait_exit(20s);
  if (code != 0) return std::nullopt;
  return read_file(out);
}

class ClientE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "end-to-end tests run on an X display (xvfb-run)";
    fs::create_directories(SHOTS);
    // The client keeps its run log beside the program, so it runs from a copy in the test folder,
    // with the generated asset folder linked in.
    fs::copy_file(CLIENT, dir_.path() / "quorvelgame");
    const fs::path assets = CLIENT.parent_path() / "assets";
    if (fs::exists(assets)) fs::create_directory_symlink(assets, dir_.path() / "assets");

    auto server = Child::spawn({SERVER.string(), "--port", "0", "--port-file", "port", "--log",
                                "requests.log", "--quit-after", "300"},
                               {}, dir_.path(), dir_.path() / "server.txt");
    ASSERT_TRUE(server);
    server_.emplace(std::move(*server));
    ASSERT_TRUE(eventually([&] { return !read_file(dir_.path() / "port").empty(); }, 10s));
    port_ = std::stoi(read_file(dir_.path() / "port"));
  }

  std::string server_log() { return read_file(dir_.path() / "requests.log"); }

  // A screenshot of the whole display, checked to be a PNG of the display's size.
  void screenshot(const std::string& name) {
    const fs::path file = SHOTS / (name + ".png");
    ASSERT_TRUE(run_tool({"import", "-window", "root", file.string()}, dir_.path())) << name;
    const auto size = run_tool({"identify", "-format", "%m %w %h", file.string()}, dir_.path());
    ASSERT_TRUE(size) << name;
    EXPECT_EQ(*size, "PNG 1920 1080") << name;
  }

  std::string client_log() {
    std::string all;
    if (!fs::exists(dir_.path() / "logs")) return all;
    for (const auto& e : fs::directory_iterator(dir_.path() / "logs")) all += read_file(e.path());
    return all;
  }

  TempDir dir_;
  std::optional<Child> server_;
  int port_ = 0;
};

TEST_F(ClientE2E, ClientStartsBesideTheStandinServerAndEndsCleanly) {
  auto client = Child::spawn({(dir_.path() / "quorvelgame").string()}, {}, dir_.path(),
                             dir_.path() / "client.txt");
  ASSERT_TRUE(client);
  EXPECT_TRUE(eventually([&] { return client_log().find("starting") != std::string::npos; }, 20s))
      << read_file(dir_.path() / "client.txt");
  std::this_thread::sleep_for(2s);
  screenshot("01-start");

  // A console interrupt asks for an orderly exit; a client that already ended must have ended well.
  client->signal(SIGINT);
  EXPECT_EQ(client->wait_exit(30s), 0) << read_file(dir_.path() / "client.txt");
  EXPECT_EQ(client_log().find("panic"), std::string::npos) << client_log();

  server_->signal(SIGTERM);
  EXPECT_EQ(server_->wait_exit(10s), 0);
  const std::string log = server_log();
  EXPECT_NE(log.find("standin: listening on 127.0.0.1:" + std::to_string(port_)), std::string::npos);
  EXPECT_NE(log.find("standin: stopped"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::standin
