/*
 * Runs a private Xvfb server and drives the windows on it with command-line tools, so that tests
 * can click, type and take screenshots. An XDisplay comes from start, which returns one only after
 * the server has reported its display number. The window, input and screenshot methods all go
 * through run, which launches one tool against that display and captures its output in a file.
 * Failures come back as an empty optional or false, with the reason left in last_error_; start
 * reports through why instead.
 */
#include "x_display.hpp"

#include <signal.h>

#include <sstream>

namespace quorvel::standin::support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool all_digits(const std::string& s) {
  // The empty check matters because find_first_not_of also returns npos for an empty string, so a
  // blank line would pass as a number.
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
  // With no match the bare name is returned, leaving the lookup to whoever uses it.
  return name;
}

std::optional<XDisplay> XDisplay::start(const fs::path& dir, int width, int height,
                                        std::string& why) {
  const std::string xvfb = find_program("Xvfb");
  if (!fs::exists(xvfb)) {
    why = "Xvfb is not installed (Debian package xvfb, see scripts/bootstrap)";
    return std::nullopt;
  }
  // -displayfd picks a free display number and writes it to our output once the server listens.
  const fs::path out = dir / "xvfb.txt";
  auto child = Child::spawn({xvfb, "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                             std::to_string(width) + "x" + std::to_string(height) + "x24"},
                            {}, dir, out);
  if (!child) {
    why = "Xvfb could not be started";
    return std::nullopt;
  }
  // -1 means no number seen yet, since 0 is a valid display.
  int number = -1;
  const bool up = eventually(
      [&] {
        for (const std::string& line : lines_of(read_file(out)))
          if (all_digits(line)) number = std::stoi(line);
        return number >= 0;
      },
      10s);
  if (!up) {
    why = "Xvfb did not report a display within 10 s: " + read_file(out);
    return std::nullopt;
  }
  return XDisplay(std::move(*child), dir, number, width, height);
}

std::optional<std::string> XDisplay::run(const std::vector<std::string>& argv,
                                         std::chrono::milliseconds bound) {
  static int calls = 0;
  // The counter gives each call its own file name, tool-1.txt, then tool-2.txt.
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
  // code is an optional, and an empty one also compares unequal to 0, so this branch takes both a
  // timeout and a non-zero exit.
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

bool XDisplay::click(int x, int y) {
  // One xdotool process runs the whole chain; its sleeps alone take 0.3 + 0.4 + 0.2 = 0.9 s of
  // run's time limit.
  return run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "sleep",
              "0.3", "mousedown", "1", "sleep", "0.4", "mouseup", "1", "sleep", "0.2"})
      .has_value();
}

bool XDisplay::park_pointer() {
  // Coordinates start at 0, so a 1280x720 screen has its last pixel at 1279,719.
  return run({"xdotool", "mousemove", "--sync", std::to_string(width_ - 1),
              std::to_string(height_ - 1)})
      .has_value();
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
  if (!run({"import", "-window", "root", png.string()})) return std::nullopt;
  auto img = Image::load_png(png);
  // Set only for a load failure; run has already recorded its own.
  if (!img) last_error_ = "screenshot " + png.string() + " could not be read";
  return img;
}

}  // namespace quorvel::standin::support
