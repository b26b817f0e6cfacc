#pragma once
// The end-to-end fixture shared by the client's e2e tests: the stand-in server and the real client
// program side by side on a private virtual X display, driven from outside as a player would be:
// the pointer clicks what the screenshots show, the keyboard types, and the server's request log
// tells what arrived. `enter_world` walks the quickest road into the world.

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/child_process.hpp"
#include "testsupport/screen_probe.hpp"
#include "testsupport/x_display.hpp"

#include <chrono>
#include <optional>
#include <thread>

namespace quorvel::standin::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::Box;
using testsupport::Child;
using testsupport::describe;
using testsupport::eventually;
using testsupport::Image;
using testsupport::read_file;
using testsupport::Rgb;
using testsupport::srgb;
using testsupport::TempDir;
using testsupport::XDisplay;

const fs::path SERVER = STANDIN_SERVER_BIN;
const fs::path CLIENT = QUORVEL_CLIENT_BIN;
// Screenshots stay in the test's working directory for a person to look at, one folder per test:
// tests run side by side and their steps share names.
inline fs::path shots() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string test =
      info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("outside");
  return fs::current_path() / "e2e_shots" / test;
}
constexpr int SCREEN_W = 1920, SCREEN_H = 1080;

// The front-end palette, as the screens draw it.
const Rgb BUTTON = srgb(0.25, 0.28, 0.30);
const Rgb HOVERED = srgb(0.35, 0.40, 0.42);
const Rgb CHOSEN = srgb(0.20, 0.60, 0.70);  // also a pressed button and the selected row
const Rgb FIELD = srgb(0.15, 0.15, 0.18);
const Rgb NOTICE = srgb(0.9, 0.3, 0.3);
const std::vector<Rgb> CLICKABLE = {BUTTON, HOVERED, CHOSEN};
// The in-world display's button colour with its hover and press feedback.
const std::vector<Rgb> HUD_BUTTON = {srgb(0.25, 0.28, 0.30), srgb(0.415, 0.4384, 0.454),
                                     srgb(0.175, 0.196, 0.21)};
// Flat colours come out of the renderer within a step or two of the palette.
constexpr int TOLERANCE = 3;

// The widgets of the front-end screens, found by colour and size on a screenshot, in reading order.
struct Widgets {
  std::vector<Box> menu_buttons;   // 240 x 64: intro, join, login, creation
  std::vector<Box> small_buttons;  // 170 x 48: the character list's buttons
  std::vector<Box> fields;         // 300 x 40 text fields
  std::vector<Box> class_buttons;  // 130 x 40, the available classes (a locked one is dimmed)
  std::vector<Box> rows;           // 400 x 44 character rows
  // The preview frames, found by the 4 px ring of field colour between their 1 px border (too thin
  // to find when it falls between pixels) and the picture: 288 x 288 on the character list,
  // 268 x 268 on the creation screen, less the border.
  std::vector<Box> list_preview;
  std::vector<Box> create_preview;

  explicit Widgets(const Image& img)
      : menu_buttons(img.boxes(CLICKABLE, TOLERANCE, 240, 64, 3)),
        small_buttons(img.boxes(CLICKABLE, TOLERANCE, 170, 48, 3)),
        // A focused field's border is drawn over its edge, so its flat inside is a little smaller.
        fields(img.boxes({FIELD}, TOLERANCE, 298, 38, 4)),
        class_buttons(img.boxes(CLICKABLE, TOLERANCE, 130, 40, 3)),
        rows(img.boxes(CLICKABLE, TOLERANCE, 400, 44, 3)),
        list_preview(img.boxes({FIELD}, TOLERANCE, 286, 286, 3)),
        create_preview(img.boxes({FIELD}, TOLERANCE, 266, 266, 3)) {}

  std::string text() const {
    return "menu buttons " + describe(menu_buttons) + ", small buttons " + describe(small_buttons) +
           ", fields " + describe(fields) + ", class buttons " + describe(class_buttons) +
           ", rows " + describe(rows) + ", previews " + describe(list_preview) +
           describe(create_preview);
  }
};

// What each screen shows, by its widgets (the texts cannot be read from pixels, the boxes can).
struct ScreenShape {
  const char* name;
  std::function<bool(const Widgets&)> shown;
};

const ScreenShape INTRO{"intro: four menu buttons in a column, no field", [](const Widgets& w) {
                          return w.menu_buttons.size() == 4 && w.fields.empty();
                        }};
const ScreenShape JOIN{
    "join server: four menu buttons and the address field between the second and the third",
    [](const Widgets& w) {
      return w.menu_buttons.size() == 4 && w.fields.size() == 1 &&
             w.fields[0].y > w.menu_buttons[1].y && w.fields[0].y < w.menu_buttons[2].y;
    }};
const ScreenShape LOGIN{"login: account and password fields above Login, Create Account and Back",
                        [](const Widgets& w) {
                          return w.menu_buttons.size() == 3 && w.fields.size() == 2 &&
                                 w.fields[1].y < w.menu_buttons[0].y;
                        }};
// The character list with `rows` rows (the rows are drawn a frame after the list arrives) and
// `buttons` small buttons (an administrator's list has "Accounts" too).
inline ScreenShape characters(std::size_t rows, std::size_t buttons = 5) {
  return {
      rows == 0
          ? "character list: the small buttons in a row, the preview frame, no row"
          : "character list: the small buttons in a row, the preview frame and the character rows",
      [rows, buttons](const Widgets& w) {
        return w.small_buttons.size() == buttons && w.list_preview.size() == 1 &&
               w.menu_buttons.empty() && w.rows.size() == rows;
      }};
}
const ScreenShape CREATE{
    "character creation: the name field, class buttons, the preview frame, Create and Back",
    [](const Widgets& w) {
      return w.fields.size() == 1 && w.class_buttons.size() >= 2 && w.create_preview.size() == 1 &&
             w.menu_buttons.size() == 2;
    }};
const ScreenShape NO_SCREEN{
    "the front-end screens gone: no button, field or preview frame", [](const Widgets& w) {
      return w.menu_buttons.empty() && w.small_buttons.empty() && w.fields.empty() &&
             w.list_preview.empty() && w.create_preview.empty();
    }};

inline std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++n;
  return n;
}

// Typed text is drawn at full opacity; a placeholder is dimmed and the empty field flat.
inline bool shows_typed_text(const Image& img, const Box& field) {
  return img.share_near(field, srgb(0.95, 0.95, 0.95), 40) > 0.002;
}

// The inside of a preview frame, where the stage's picture is shown.
inline Box inside(const Box& frame) {
  return {frame.x + 6, frame.y + 6, frame.w - 12, frame.h - 12};
}

// A picture with something drawn in it, not one flat colour (an empty stage is nearly flat).
inline bool shows_a_figure(const Image& img, const Box& frame) {
  const Box area = inside(frame);
  return img.share_near(area, img.dominant(area), 24) < 0.995;
}

// "(r, g, b)", for what a screenshot showed instead.
inline std::string describe(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

inline bool coloured(const Image& img, const Box& b, Rgb c) {
  return testsupport::distance(img.dominant(b), c) <= TOLERANCE;
}

// The notice line: the strip below a screen's last menu button, across the screen.
inline Box notice_area(const Widgets& w) {
  const Box& last = w.menu_buttons.back();
  return {0, last.y + last.h, SCREEN_W, 48};
}

class ClientRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(shots());
    std::string why;
    auto display = XDisplay::start(dir_.path(), SCREEN_W, SCREEN_H, why);
    ASSERT_TRUE(display) << why;
    display_.emplace(std::move(*display));

    // The client keeps its run log and options beside it, so it runs from a copy in the test
    // folder, with the generated asset folder linked in.
    fs::copy_file(CLIENT, dir_.path() / "quorvelgame");
    const fs::path assets = CLIENT.parent_path() / "assets";
    if (fs::exists(assets)) fs::create_directory_symlink(assets, dir_.path() / "assets");

    std::vector<std::string> args = {SERVER.string(), "--port",       "0",
                                     "--port-file",   "port",         "--log",
                                     "requests.log",  "--quit-after", "600"};
    for (std::string& a : extra_server_args()) args.push_back(std::move(a));
    auto server = Child::spawn(args, {}, dir_.path(), dir_.path() / "server.txt");
    ASSERT_TRUE(server);
    server_.emplace(std::move(*server));
    ASSERT_TRUE(eventually([&] { return !read_file(dir_.path() / "port").empty(); }, 10s))
        << read_file(dir_.path() / "server.txt");
    port_ = std::stoi(read_file(dir_.path() / "port"));
  }

  void TearDown() override {
    // Children end before the display they draw on.
    client_.reset();
    server_.reset();
  }

  // Starts the client on the display; `env` ("NAME=value") adds developer switches.
  void start_client(std::vector<std::string> env = {}) {
    for (std::string& e : extra_client_env()) env.push_back(std::move(e));
    env.push_back(display_->env());
    auto client = Child::spawn({(dir_.path() / "quorvelgame").string()}, env, dir_.path(),
                               dir_.path() / "client.txt");
    ASSERT_TRUE(client);
    client_.emplace(std::move(*client));
    // Polled rather than waited on, so that a client that ends early fails the test at once.
    std::optional<std::string> window;
    std::optional<int> ended;
    eventually(
        [&] {
          window = display_->find_window("^QuorvelGame \\(");
          if (!window) ended = client_->wait_exit(0ms);
          return window || ended;
        },
        90s);
    ASSERT_FALSE(ended) << "the client ended with " << *ended << " before its window appeared:\n"
                        << read_file(dir_.path() / "client.txt") << client_log();
    ASSERT_TRUE(window) << "the client's window did not appear: " << display_->last_error() << "\n"
                        << read_file(dir_.path() / "client.txt") << client_log();
    ASSERT_TRUE(display_->park_pointer()) << display_->last_error();
  }

  std::string server_log() { return read_file(dir_.path() / "requests.log"); }

  std::string client_log() {
    std::string all;
    if (!fs::exists(dir_.path() / "logs")) return all;
    for (const auto& e : fs::directory_iterator(dir_.path() / "logs")) all += read_file(e.path());
    return all;
  }

  // Waits until the server has logged a line containing `text`.
  bool wait_request(const std::string& text, std::chrono::milliseconds bound = 30s) {
    return eventually([&] { return server_log().find(text) != std::string::npos; }, bound);
  }

  // Takes screenshots (kept as `name`.png) until `done` holds for one, within a bound; that one.
  // `what` describes the wait for the failure message, `seen` what a screenshot showed instead.
  std::optional<Image> wait_shot(const std::string& name, const std::string& what,
                                 const std::function<bool(const Image&)>& done,
                                 const std::function<std::string(const Image&)>& seen,
                                 std::chrono::milliseconds bound = 60s) {
    const auto end = std::chrono::steady_clock::now() + bound;
    std::string last = "no screenshot";
    for (;;) {
      auto img = display_->screenshot(shots() / (name + ".png"));
      if (img) {
        if (done(*img)) {
          // How long each step waited, for a person reading a slow run's output.
          const auto waited = bound - std::chrono::duration_cast<std::chrono::milliseconds>(
                                          end - std::chrono::steady_clock::now());
          std::printf("%s after %lld ms\n", name.c_str(), static_cast<long long>(waited.count()));
          return img;
        }
        last = seen(*img);
      } else {
        last = display_->last_error();
      }
      if (std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(300ms);
    }
    ADD_FAILURE() << name << ": expected " << what << ", found " << last << "\nserver log:\n"
                  << server_log() << "client log:\n"
                  << client_log();
    return std::nullopt;
  }

  std::optional<Image> wait_screen(const std::string& name, const ScreenShape& shape,
                                   std::chrono::milliseconds bound = 60s) {
    return wait_shot(
        name, shape.name, [&](const Image& img) { return shape.shown(Widgets(img)); },
        [](const Image& img) { return Widgets(img).text(); }, bound);
  }

  void click(const Box& b) {
    ASSERT_TRUE(display_->click(b.cx(), b.cy())) << display_->last_error();
  }
  void type(const std::string& text) {
    ASSERT_TRUE(display_->type(text)) << display_->last_error();
  }

  // Rests the pointer on a menu button until a screenshot (kept as `name`.png) shows it hovered;
  // that one. The client takes the window's events in order, so by then it has also taken every
  // key typed before: clicking elsewhere sooner could take the focus away in the frame of the last
  // keys, and a screen may read a field without the keys of the current frame.
  std::optional<Image> hover(const std::string& name, const Box& button) {
    EXPECT_TRUE(display_->move(button.cx(), button.cy())) << display_->last_error();
    return wait_shot(
        name, "the button under the pointer drawn hovered at " + describe(button),
        [&](const Image& img) { return coloured(img, button, HOVERED); },
        [&](const Image& img) { return Widgets(img).text(); });
  }

  // Clicks into a field and types, then waits on `button` (see `hover`); the screenshot then.
  std::optional<Image> fill(const Box& field, const std::string& text, const Box& button,
                            const std::string& name) {
    click(field);
    type(text);
    return hover(name, button);
  }

  // Options a test's own fixture adds to the stand-in server's command line, and switches
  // ("NAME=value") to every start of the client.
  virtual std::vector<std::string> extra_server_args() const { return {}; }
  virtual std::vector<std::string> extra_client_env() const { return {}; }
  // The small buttons of the character list: an administrator's has one more.
  virtual std::size_t list_buttons() const { return 5; }

  // The quickest road into the world, checked step by step: join this server, create the account,
  // create a character of the first class, select it, and wait until the front-end is gone. The
  // screenshots are kept as `prefix` + step name.
  void enter_world(const std::string& account, const std::string& character,
                   const std::string& prefix = "road-") {
    start_client();
    if (::testing::Test::HasFatalFailure()) return;
    auto intro = wait_screen(prefix + "intro", INTRO);
    ASSERT_TRUE(intro);
    click(Widgets(*intro).menu_buttons[0]);  // "Join Server"
    auto join = wait_screen(prefix + "join", JOIN);
    ASSERT_TRUE(join);
    const Widgets choice(*join);
    ASSERT_TRUE(fill(choice.fields[0], "127.0.0.1:" + std::to_string(port_), choice.menu_buttons[2],
                     prefix + "join-typed"));
    click(choice.menu_buttons[2]);  // "Connect"
    auto login = wait_screen(prefix + "login", LOGIN);
    ASSERT_TRUE(login);
    const Widgets form(*login);
    ASSERT_TRUE(fill(form.fields[0], account, form.menu_buttons[1], prefix + "login-typed"));
    ASSERT_TRUE(fill(form.fields[1], "road-pw", form.menu_buttons[1], prefix + "login-typed"));
    click(form.menu_buttons[1]);  // "Create Account"
    auto list = wait_screen(prefix + "characters-none", characters(0, list_buttons()));
    ASSERT_TRUE(list);
    click(Widgets(*list).small_buttons[1]);  // "Create New"
    auto create = wait_screen(prefix + "create", CREATE);
    ASSERT_TRUE(create);
    const Widgets design(*create);
    ASSERT_TRUE(fill(design.fields[0], character, design.menu_buttons[0], prefix + "create-typed"));
    click(design.menu_buttons[0]);  // "Create"
    list = wait_screen(prefix + "characters-one", characters(1, list_buttons()));
    ASSERT_TRUE(list);
    const Widgets chars(*list);
    click(chars.rows[0]);
    ASSERT_TRUE(wait_shot(
        prefix + "selected", "the row selected",
        [&](const Image& img) { return coloured(img, chars.rows[0], CHOSEN); },
        [](const Image& img) { return Widgets(img).text(); }));
    click(chars.small_buttons[0]);  // "Join Server"
    ASSERT_TRUE(wait_request("SelectCharacter character_name=\"" + character + "\""))
        << server_log();
    ASSERT_TRUE(wait_screen(prefix + "in-the-world", NO_SCREEN));
  }

  TempDir dir_;
  std::optional<XDisplay> display_;
  std::optional<Child> server_;
  std::optional<Child> client_;
  int port_ = 0;
};

// The road with the stand-in's monsters standing still, so a test can aim at them.
class StillRoad : public ClientRoad {
 protected:
  std::vector<std::string> extra_server_args() const override { return {"--wander", "0"}; }
};

}  // namespace quorvel::standin::e2e
