// The client's window: the composed app in-process, and the real program started beside the test,
// found on the display by its title, ended by its timed exit or by a close request.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/dev/dev.hpp"
#include "engine/asset/png.hpp"
#include "engine/asset/server.hpp"
#include "engine/window/window.hpp"
#include "support/client_render_fixture.hpp"
#include "support/temp_dir.hpp"
#include "testsupport/child_process.hpp"

// Last: Xlib defines macros (None, Status, Bool) that clash with names in the headers above.
#include <X11/Xlib.h>

namespace client {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ClientRenderApp;
using testing::Rgb;
using testsupport::Child;
using testsupport::read_file;

const std::string TITLE = "QuorvelGame (C162S62)";

TEST(ClientWindow, ComposedAppOpensTheTitledWindowAndDrawsTheIntroScreen) {
  ClientRenderApp app;
  ASSERT_TRUE(app.started()) << app.start_error();
  const auto& window = *app.world().resource<engine::PrimaryWindow>()->window;
  EXPECT_EQ(window.title(), TITLE);
  EXPECT_EQ(window.logical_size(), glm::uvec2(1920, 1080));
  EXPECT_EQ(window.mode(), engine::WindowMode::Windowed);
  EXPECT_EQ(window.present_mode(), engine::PresentMode::AutoNoVsync);
  // The asset server loads from the folder it was given; the developer timers are off by default.
  EXPECT_EQ(app.res<engine::AssetServer>().root(), fs::path(QUORVEL_TEST_ASSET_ROOT));
  if (std::getenv("QUORVEL_QUIT_AFTER") == nullptr) {
    EXPECT_EQ(app.res<QuitAfter>().secs, 0.0f);
  }
  if (std::getenv("QUORVEL_SCREENSHOT") == nullptr) {
    EXPECT_EQ(app.res<ShotAfter>().secs, 0.0f);
  }

  ASSERT_TRUE(app.settle());
  EXPECT_EQ(app.state(), AppState::Intro);
  const auto pic = app.capture();
  ASSERT_FALSE(pic.empty());
  ASSERT_EQ(pic.width, 1920);
  ASSERT_EQ(pic.height, 1080);
  app.save_png(pic, "window_intro.png");

  // The screen root covers the window: its background shows in every corner.
  const Rgb bg = Rgb::srgb(0.10, 0.10, 0.15);
  for (glm::vec2 p :
       {glm::vec2(2, 2), glm::vec2(1917, 2), glm::vec2(2, 1077), glm::vec2(1917, 1077)})
    EXPECT_TRUE(pic.near(p, bg, 6)) << p.x << "," << p.y << " " << pic.at(p);
  // Button faces, left of their centred labels; the display's own pointer hovers none of them.
  for (const char* label : {"Join Server", "Info", "Settings", "Quit Game"}) {
    const auto box = app.box_of(app.button(label));
    const glm::vec2 face{box.min.x + 8, box.center().y};
    EXPECT_TRUE(pic.near(face, Rgb::srgb(0.25, 0.28, 0.30), 8)) << label << " " << pic.at(face);
  }

  // A click goes through the window's UI hit testing to the screen.
  app.click(app.button("Join Server"));
  EXPECT_TRUE(app.frames_until([&] { return app.state() == AppState::JoinServer; }, 5s));
}

TEST(ClientWindow, FullScreenAndVsyncComeFromTheOptions) {
  Options options = ClientRenderApp::test_options();
  options.fullscreen = true;
  options.vsync = true;
  ClientRenderApp app(AppState::Intro, options);
  ASSERT_TRUE(app.started()) << app.start_error();
  const auto& window = *app.world().resource<engine::PrimaryWindow>()->window;
  EXPECT_EQ(window.mode(), engine::WindowMode::BorderlessFullscreen);
  EXPECT_EQ(window.present_mode(), engine::PresentMode::AutoVsync);
}

// ---- the program itself ----

// The text of every run log in the folder.
std::string run_logs(const fs::path& dir) {
  std::string all;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir / "logs", ec)) all += read_file(e.path());
  return all;
}

// Ids of the process' windows whose name matches the pattern, as xdotool finds them. Other tests
// may run the client on the same display at the same time, hence the process id.
std::vector<unsigned long> find_windows(pid_t pid, const std::string& pattern) {
  std::vector<unsigned long> ids;
  const std::string cmd =
      "xdotool search --all --pid " + std::to_string(pid) + " --name '" + pattern + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return ids;
  char line[64];
  while (std::fgets(line, sizeof line, p) != nullptr) ids.push_back(std::stoul(line));
  pclose(p);
  return ids;
}

std::vector<unsigned long> wait_for_window(Child& program, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until && !program.wait_exit(0ms)) {
    auto ids = find_windows(program.pid(), "^QuorvelGame \\(C162S62\\)$");
    if (!ids.empty()) return ids;
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

// Asks the window to close the way a window manager does (WM_DELETE_WINDOW).
bool request_close(unsigned long window) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  const Status ok = XSendEvent(d, window, False, NoEventMask, &ev);
  XFlush(d);
  XCloseDisplay(d);
  return ok != 0;
}

class ClientProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // A copy of the program in its own folder keeps its run logs and options out of the build.
    fs::copy_file(QUORVEL_CLIENT_BIN, dir_.path() / "quorvelgame");
    fs::create_directory_symlink(QUORVEL_TEST_ASSET_ROOT, dir_.path() / "assets");
  }
  fs::path exe() const { return dir_.path() / "quorvelgame"; }
  std::string output() const { return read_file(dir_.path() / "output.txt"); }
  // The program runs in its own folder, where it keeps its options and logs.
  std::optional<Child> start(const std::vector<std::string>& env_set,
                             const std::vector<std::string>& env_unset) {
    return Child::spawn({exe().string()}, env_set, dir_.path(), dir_.path() / "output.txt",
                        env_unset);
  }

  testing::TempDir dir_;
};

TEST_F(ClientProgram, TimedScreenshotThenTimedExitWithCodeZero) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  // The profiler on (an empty value is set) as well: its file outlives the hard exit.
  auto program = start({"QUORVEL_SCREENSHOT=1", "QUORVEL_QUIT_AFTER=4", "QUORVEL_PROFILE="}, {});
  ASSERT_TRUE(program);
  EXPECT_FALSE(wait_for_window(*program, 30s).empty()) << output();
  EXPECT_EQ(program->wait_exit(60s), std::optional<int>(0)) << output();
  const std::string log = run_logs(dir_.path());
  EXPECT_NE(log.find("QuorvelGame client build C162S62 starting"), std::string::npos) << log;
  EXPECT_NE(log.find("[dev] screenshot -> shot.png"), std::string::npos) << log;
  EXPECT_NE(log.find("[dev] quit after"), std::string::npos) << log;
  EXPECT_EQ(log.find("panic"), std::string::npos) << log;
  const std::string profile = read_file(dir_.path() / "profile.txt");
  EXPECT_EQ(profile.rfind("[profile] ", 0), 0u) << profile;
  EXPECT_NE(profile.find(" ms total "), std::string::npos) << profile;
  EXPECT_EQ(profile.back(), '\n') << "whole lines only";

  // The one screenshot, in the working folder: the whole window with the intro screen on it.
  const std::string png = read_file(dir_.path() / "shot.png");
  const auto shot =
      engine::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
  ASSERT_TRUE(shot) << "no readable shot.png";
  EXPECT_EQ(shot->width, 1920u);
  EXPECT_EQ(shot->height, 1080u);
  const std::uint8_t* corner = shot->pixels.data();
  EXPECT_TRUE((Rgb{corner[0], corner[1], corner[2]}.near(Rgb::srgb(0.10, 0.10, 0.15), 6)));
}

TEST_F(ClientProgram, CloseRequestEndsTheProgramCleanly) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  auto program = start({}, {"QUORVEL_QUIT_AFTER"});
  ASSERT_TRUE(program);
  const auto windows = wait_for_window(*program, 30s);
  ASSERT_EQ(windows.size(), 1u) << output();
  std::this_thread::sleep_for(1s);  // some frames drawn
  ASSERT_TRUE(request_close(windows[0]));
  const pid_t pid = program->pid();
  EXPECT_EQ(program->wait_exit(30s), std::optional<int>(0)) << output();
  const std::string log = run_logs(dir_.path());
  EXPECT_EQ(log.find("panic"), std::string::npos) << log;
  EXPECT_TRUE(find_windows(pid, ".*").empty());
}

TEST_F(ClientProgram, WithoutADisplayItSaysWhyAndFails) {
  auto program = start({}, {"DISPLAY", "WAYLAND_DISPLAY", "QUORVEL_QUIT_AFTER"});
  ASSERT_TRUE(program);
  const auto code = program->wait_exit(30s);
  ASSERT_TRUE(code.has_value()) << output();
  EXPECT_EQ(*code, 1) << output();
  const std::string log = run_logs(dir_.path());
  EXPECT_NE(log.find("QuorvelGame cannot start: no window could be opened"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("panic"), std::string::npos) << log;
}

TEST_F(ClientProgram, CrashTestSwitchStopsAtStartWithTheReportInTheRunLog) {
  // Set to the empty text: still set. The stop comes before the window, so no display is needed.
  auto program = start({"QUORVEL_CRASH_TEST="}, {"DISPLAY", "WAYLAND_DISPLAY"});
  ASSERT_TRUE(program);
  const auto code = program->wait_exit(30s);
  ASSERT_TRUE(code.has_value()) << output();
  EXPECT_EQ(*code, 128 + SIGABRT) << output();
  const std::string log = run_logs(dir_.path());
  EXPECT_NE(log.find("===== PANIC =====\n"), std::string::npos) << log;
  EXPECT_NE(log.find("crash test"), std::string::npos) << log;
  EXPECT_NE(log.find("===== BACKTRACE =====\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("starting"), std::string::npos) << "nothing after the crash test runs";
}

}  // namespace
}  // namespace client
