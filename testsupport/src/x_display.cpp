#include "testsupport/x_display.hpp"

#include <signal.h>
#include <unistd.h>

#include <sstream>

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool all_digits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

std::string find_program(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
    if (fs::exists(dir + name)) return dir + name;
  return name;
}

std::optional<XDisplay> XDisplay::start(const fs::path& dir, int width, int height,
                                        std::string& why) {
  const std::string xvfb = find_program("Xvfb");
  if (!fs::exists(xvfb)) {
    why = "Xvfb is not installed (Debian package xvfb, see scripts/bootstrap)";
    return std::nullopt;
  }
  // Display numbers are taken from a range of our own, starting at a place given by the process
  // id: letting Xvfb pick the lowest free one made parallel tests race for the same numbers, and
  // a server that was just ending could remove the socket of the next one on its number.
  const int first = 200 + static_cast<int>(::getpid() % 700);
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int number = 200 + (first - 200 + attempt * 131) % 700;
    const fs::path out = dir / ("xvfb-" + std::to_string(number) + ".txt");
    // -displayfd writes the number to our output once the server listens. Without -noreset the
    // server resets when its last client leaves (the readiness check below is one), and a client
    // that connects during the reset is refused: the client under test, at times.
    auto child = Child::spawn(
        {xvfb, ":" + std::to_string(number), "-displayfd", "1", "-noreset", "-nolisten", "tcp",
         "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24"},
        {}, dir, out);
    if (!child) {
      why = "Xvfb could not be started";
      return std::nullopt;
    }
    std::optional<int> ended;
    const bool up = eventually(
        [&] {
          for (const std::string& line : lines_of(read_file(out)))
            if (line == std::to_string(number)) return true;
          ended = child->wait_exit(std::chrono::milliseconds(0));
          return ended.has_value();
        },
        10s);
    if (!up || ended) {
      why = "Xvfb on :" + std::to_string(number) + " did not come up: " + read_file(out);
      continue;  // the child is ended with its owner
    }
    XDisplay display(std::move(*child), dir, number, width, height);
    if (display.run({"xdotool", "getdisplaygeometry"})) return display;
    why = "display :" + std::to_string(number) + " does not answer: " + display.last_error();
  }
  return std::nullopt;
}

std::optional<std::string> XDisplay::run(const std::vector<std::string>& argv,
                                         std::chrono::milliseconds bound) {
  static int calls = 0;
  const fs::path out = dir_ / ("tool-" + std::to_string(++calls) + ".txt");
  std::vector<std::string> args = argv;
  args[0] = find_program(argv[0]);
  auto child = Child::spawn(args, {env()}, dir_, out);
  if (!child) {
    last_error_ = argv[0] + " could not be started";
    return std::nullopt;
  }
  const auto code = child->wait_exit(bound);
  std::string text = read_file(out);
  fs::remove(out);
  if (code != 0) {
    last_error_ = argv[0] +
                  (code ? " failed with " + std::to_string(*code) : " did not finish in time") +
                  ": " + text;
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> XDisplay::find_window(const std::string& title_regex) {
  const auto out = run({"xdotool", "search", "--onlyvisible", "--name", title_regex});
  if (!out) return std::nullopt;
  for (const std::string& line : lines_of(*out))
    if (all_digits(line)) return line;
  last_error_ = "xdotool search printed no window id: " + *out;
  return std::nullopt;
}

// No --sync on the moves: it waits for the pointer to change place, which takes many seconds
// when it already is there. The server takes the fake events in order anyway.
bool XDisplay::click(int x, int y) {
  return run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.3",
              "mousedown", "1", "sleep", "0.4", "mouseup", "1", "sleep", "0.2"})
      .has_value();
}

bool XDisplay::move(int x, int y) {
  return run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1"})
      .has_value();
}

bool XDisplay::park_pointer() {
  return move(width_ - 1, height_ - 1);
}

bool XDisplay::type(const std::string& text) {
  // A pause between keys lets a slow frame take each one; the client reads them in order anyway.
  return run({"xdotool", "type", "--delay", "80", "--", text}, 60s).has_value();
}

bool XDisplay::key(const std::string& name, int times) {
  return run({"xdotool", "key", "--delay", "80", "--repeat", std::to_string(times), name}, 60s)
      .has_value();
}

std::optional<Image> XDisplay::screenshot(const fs::path& png) {
  // The lightest compression: the default costs a second or more per picture on a loaded
  // machine, time in which the client's screen moves on unseen.
  if (!run({"import", "-window", "root", "-quality", "10", png.string()})) return std::nullopt;
  auto img = Image::load_png(png);
  if (!img) last_error_ = "screenshot " + png.string() + " could not be read";
  return img;
}

}  // namespace testsupport
